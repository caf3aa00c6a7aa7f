/*
 * Runs group check-ins and check-outs over a list of occupancy keys using the booking module's
 * shared tables. positioniere first places tbBuchung and tbBelegung on each key. SammelZeile reads
 * that row for the list, and SammelCheck hands it to bearbeite. bearbeite checks the room and
 * writes the guest date and flags in one transaction. It tells the telephone system only
 * afterwards. Keys that cannot be located are skipped without a message.
 */
#include "SammelCheckDaten.h"

#include "CheckInOut.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "TelGebLink.h"
#include "ZimmerFrei.h"

const QString SFruehereBelegung =
    QStringLiteral("Bitte checken Sie zuerst die früheren Belegungen von Zimmer %1 aus, bevor\rSie neu einchecken. "
                   "Der Check-In für dieses Zimmer wird übergangen.");
const QString SNichtEingecheckt =
    QStringLiteral("Zimmer %1 wurde nicht eingecheckt. Der Check-Out für dieses Zimmer wird übergangen.");

namespace {

const QString kVon = QStringLiteral("Belegt von");
const QString kBis = QStringLiteral("Belegt bis");
const QString kCheckedIn = QStringLiteral("Checked_In");
const QString kCheckedOut = QStringLiteral("Checked_Out");

bool positioniere(const TBelegungsKey& key)
{
    // Both locates must succeed: the booking by number and customer, the occupancy by its full
    // key, leaving both tables on those rows for the caller.
    return DMBuchung->tbBuchung->Locate(QStringLiteral("Nummer;Knd-Nr."), QVariantList{key.BuchNr, key.KndNr}) &&
           DMBuchung->tbBelegung->Locate(QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."),
                                         QVariantList{key.BuchNr, key.KndNr, key.ZimmerNr});
}

// Whether the room's occupancy that starts just before this one is still in the house.
bool vorherNichtAusgecheckt(int zimmerNr, TDateTime von)
{
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    // The latest earlier start comes first, so only that occupancy is tested.
    q.SQL().SetText(QStringLiteral("select \"Checked_Out\" from \"BELEGUNG.DB\" where \"Zimmer-Nr.\" = :z and "
                                   "\"Belegt von\" < :von order by \"Belegt von\" desc"));
    q.ParamByName(QStringLiteral("z")).Value = zimmerNr;
    q.ParamByName(QStringLiteral("von")).Value = DateTimeToIso(von);
    q.Open();
    // True only when an earlier occupancy exists and is not checked out; a room with none before
    // is never blocked.
    return !q.Eof() && !q.Fields(0)->AsBoolean();
}

QString jaNein(TField* f)
{
    return f->AsBoolean() ? QStringLiteral("Ja") : QStringLiteral("Nein");
}

// One room, unless it is skipped.
void bearbeite(TSammelModus modus, const TBelegungsKey& key)
{
    const TCheckTables t{DMBuchung->tbBuchung, DMBuchung->tbBelegung, DMBuchung->tbWohnt};
    TDataSet* belegung = t.Belegung;
    const bool checkIn = modus == TSammelModus::CheckIn;
    // This runs before the flag test, so a room already checked in that has an open earlier
    // occupancy still gets the message.
    if (checkIn && vorherNichtAusgecheckt(key.ZimmerNr, belegung->FieldByName(kVon)->AsDateTime())) {
        MessageDlg(SFruehereBelegung.arg(key.ZimmerNr), mtInformation, mbOK);
        return;
    }
    // A room already done in this mode is skipped without a message.
    if (belegung->FieldByName(checkIn ? kCheckedIn : kCheckedOut)->AsBoolean())
        return;
    if (!checkIn && !belegung->FieldByName(kCheckedIn)->AsBoolean()) {
        MessageDlg(SNichtEingecheckt.arg(key.ZimmerNr), mtInformation, mbOK);
        return;
    }
    // Only a check-in takes the device flags; a check-out stores 0 in EqStatus.
    const int flags = checkIn ? GeraeteFlags() : 0;
    {
        // Guest date, occupancy flags and booking are written together; the braces close the
        // transaction before the telephone system is called.
        TWriteTransaction transaction(belegung->Database(), {t.Buchung, t.Belegung, t.Wohnt});
        SetzeGastDatum(t.Wohnt, checkIn ? QStringLiteral("Anreisedatum") : QStringLiteral("Abreisedatum"),
                       belegung->FieldByName(checkIn ? kVon : kBis)->AsDateTime());
        belegung->Edit();
        belegung->FieldByName(QStringLiteral("EqStatus"))->SetAsInteger(flags);
        belegung->FieldByName(checkIn ? kCheckedIn : kCheckedOut)->SetAsBoolean(true);
        belegung->Post();
        if (checkIn)
            UpdateCheckInFlags(t, false);
        else
            UpdateCheckOutFlags(t, false);
        t.Buchung->Post();
        transaction.Commit();
    }
    // the telephone system hears only of stored rooms; its answer changes nothing here
    if (checkIn)
        TelGeb()->CheckIn(key.ZimmerNr, t.Buchung->FieldByName(QStringLiteral("Kundenname"))->AsString(), flags);
    else
        TelGeb()->CheckOut(key.ZimmerNr);
}

} // namespace

QStringList SammelZeile(const TBelegungsKey& key)
{
    if (!positioniere(key))
        return {};
    TDataSet* b = DMBuchung->tbBelegung;
    // Room, start and end in the short date format, then check-in and check-out as Ja or Nein; an
    // empty list when the key is not found.
    return {QString::number(key.ZimmerNr), FormatDateTime(QStringLiteral("ddddd"), b->FieldByName(kVon)->AsDateTime()),
            FormatDateTime(QStringLiteral("ddddd"), b->FieldByName(kBis)->AsDateTime()),
            jaNein(b->FieldByName(kCheckedIn)), jaNein(b->FieldByName(kCheckedOut))};
}

void SammelCheck(TSammelModus modus, const QList<TBelegungsKey>& keys)
{
    // Keys are handled in list order; a skipped room does not stop the rest.
    for (const TBelegungsKey& key : keys)
        if (positioniere(key))
            bearbeite(modus, key);
}
