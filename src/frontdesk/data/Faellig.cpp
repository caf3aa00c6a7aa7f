/*
 * Decides for one occupancy row whether it belongs in a due list for arrival or departure by
 * testing its check flags, then its day, then its customer, stopping at the first test that fails.
 */
#include "Faellig.h"

#include "DBTables.h"

bool IstFaellig(bool checkOut, const TDataSet* belegung, TDateTime tag, int kndNr)
{
    const bool in = belegung->FieldByName(QStringLiteral("Checked_In"))->AsBoolean();
    const bool out = belegung->FieldByName(QStringLiteral("Checked_Out"))->AsBoolean();
    // The flags decide first: a checked-out row is never due, a check-in list wants Checked_In
    // false and a check-out list wants it true.
    if (out || in != checkOut)
        return false;
    if (tag != 0) {
        const TField* f = belegung->FieldByName(checkOut ? QStringLiteral("Belegt bis") : QStringLiteral("Belegt von"));
        // Only the stored value loses its time of day; tag is compared whole, millisecond for
        // millisecond.
        if (DateTimeToMSecs(DateOf(f->AsDateTime())) != DateTimeToMSecs(tag))
            return false;
    }
    return kndNr == 0 || belegung->FieldByName(QStringLiteral("Knd-Nr."))->AsInteger() == kndNr;
}
