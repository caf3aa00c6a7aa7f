/*
 * Checks occupancies and their guests in and out against the booking tables and the telephone
 * system reached through TelGeb. The single-step functions edit and post the occupancy themselves
 * and report the telephone result as a bool, which the caller hands to MeldeTelefonFehler.
 * UpdateCheckInFlags and UpdateCheckOutFlags use scan to derive an occupancy's flags from its
 * guests and the booking's flag from its occupancies. They leave the booking row in edit,
 * unposted. SofortCheckIn handles the whole current booking in one write transaction and only then
 * talks to the telephone system.
 */
#include "CheckInOut.h"

#include "ConfigStatus.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "Dialogs.h"
#include "TelGebLink.h"
#include "ZimmerFrei.h"

#include <QList>

// %1 takes the telephone system's last error text.
const QString STelefonNichtErreicht =
    QStringLiteral("Die Telefonanlage konnte nicht benachrichtigt werden:\r%1");

namespace {

const QString kCheckedIn = QStringLiteral("Checked_In");
const QString kCheckedOut = QStringLiteral("Checked_Out");
const QString kEqStatus = QStringLiteral("EqStatus");
const QString kZimmerNr = QStringLiteral("Zimmer-Nr.");

QString kundenname(TDataSet* buchung)
{
    // The result is empty when the booking data set has no Kundenname lookup field, and the room
    // is then announced with an empty name.
    TField* f = buchung->FindField(QStringLiteral("Kundenname"));
    return f ? f->AsString() : QString();
}

bool announce(const TCheckTables& t, int flags)
{
    return TelGeb()->CheckIn(t.Belegung->FieldByName(kZimmerNr)->AsInteger(), kundenname(t.Buchung), flags);
}

// Whether pred holds for some (any) or every (!any) row of ds; the cursor is kept.
template <typename Pred>
bool scan(TDataSet* ds, bool any, Pred pred)
{
    const bool hadRow = !ds->IsEmpty();
    const TBookmark mark = ds->GetBookmark();
    // With any set, the result is true as soon as one row passes; otherwise it is true unless one
    // row fails. An empty data set gives false for any and true for every.
    bool result = !any;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        if (pred(ds) == any) {
            result = any;
            break;
        }
    }
    // Nothing is restored on an empty set, and a bookmark whose row is gone is skipped as well.
    if (hadRow && ds->BookmarkValid(mark))
        ds->GotoBookmark(mark);
    return result;
}

void setBookingFlag(TDataSet* buchung, const QString& field, bool value)
{
    // An edit or insert already running is kept as it is, and nothing is posted here.
    if (buchung->State() != dsEdit && buchung->State() != dsInsert)
        buchung->Edit();
    buchung->FieldByName(field)->SetAsBoolean(value);
}

} // namespace

bool TelefonInBetrieb()
{
    if (VantrioMode)
        return true;
    // The settings table is read only outside the device mode. An empty settings table counts as
    // off.
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    q.SQL().SetText(QStringLiteral("select \"Eingeschaltet\" from \"TelConf.DB\""));
    q.Open();
    return !q.Eof() && q.Fields(0)->AsBoolean(); // the first row holds the settings
}

void MeldeTelefonFehler(bool ok)
{
    // The settings are read only after a failure. A failure while the telephone system is not in
    // use shows nothing.
    if (ok || !TelefonInBetrieb())
        return;
    MessageDlg(STelefonNichtErreicht.arg(TelGeb()->LastError()), mtWarning, mbOK);
}

int GeraeteFlags()
{
    return VantrioMode ? TelGeb()->GetVantrioDefaults() : 0;
}

void SetzeGastDatum(TDataSet* wohnt, const QString& field, TDateTime d)
{
    for (wohnt->First(); !wohnt->Eof(); wohnt->Next()) {
        wohnt->Edit();
        wohnt->FieldByName(field)->SetAsDateTime(d);
        wohnt->Post();
    }
}

bool CheckInBelegung(const TCheckTables& t)
{
    t.Belegung->Edit();
    const int flags = GeraeteFlags();
    // The announcement runs while the row is in edit, and its result does not stop the post. So
    // the room is checked in even when the telephone system was not reached.
    const bool ok = announce(t, flags);
    t.Belegung->FieldByName(kEqStatus)->SetAsInteger(flags);
    t.Belegung->FieldByName(kCheckedIn)->SetAsBoolean(true);
    t.Belegung->Post();
    return ok;
}

bool CheckOutBelegung(const TCheckTables& t)
{
    t.Belegung->Edit();
    t.Belegung->FieldByName(kCheckedOut)->SetAsBoolean(true);
    t.Belegung->FieldByName(kEqStatus)->SetAsInteger(0);
    t.Belegung->Post();
    // The withdrawal comes after the post, so the stored checkout stands whatever the telephone
    // system answers.
    return TelGeb()->CheckOut(t.Belegung->FieldByName(kZimmerNr)->AsInteger());
}

bool UpdateCheckInFlags(const TCheckTables& t, bool guestLevel)
{
    bool ok = true;
    bool arrived = true;
    if (guestLevel) {
        // Arrived means that some guest has an arrival date. An occupancy without guests counts as
        // not arrived.
        arrived = scan(t.Wohnt, true, [](TDataSet* w) { return !w->FieldByName(QStringLiteral("Anreisedatum"))->IsNull(); });
        const bool wasIn = t.Belegung->FieldByName(kCheckedIn)->AsBoolean();
        t.Belegung->Edit();
        int flags = 0;
        if (arrived) {
            flags = GeraeteFlags();
            // A room that was already checked in and still has arrivals is announced again, with
            // fresh device switches.
            ok = announce(t, flags);
        }
        t.Belegung->FieldByName(kEqStatus)->SetAsInteger(flags);
        t.Belegung->FieldByName(kCheckedIn)->SetAsBoolean(arrived);
        t.Belegung->Post();
        // the last arrival removed: the room is no longer occupied for the telephone system
        if (wasIn && !arrived)
            ok = TelGeb()->CheckOut(t.Belegung->FieldByName(kZimmerNr)->AsInteger());
    }
    // also when the last arrival went: a booking with no room in the house is not "Angetreten"
    const bool angetreten = scan(t.Belegung, true, [](TDataSet* b) { return b->FieldByName(kCheckedIn)->AsBoolean(); });
    setBookingFlag(t.Buchung, QStringLiteral("Angetreten"), angetreten);
    return ok;
}

bool UpdateCheckOutFlags(const TCheckTables& t, bool guestLevel)
{
    bool ok = true;
    bool departed = true;
    if (guestLevel) {
        // Departed means that every guest has a departure date. An occupancy without guests
        // therefore counts as departed.
        departed = scan(t.Wohnt, false, [](TDataSet* w) { return !w->FieldByName(QStringLiteral("Abreisedatum"))->IsNull(); });
        const bool wasOut = t.Belegung->FieldByName(kCheckedOut)->AsBoolean();
        t.Belegung->Edit();
        t.Belegung->FieldByName(kCheckedOut)->SetAsBoolean(departed);
        if (departed)
            t.Belegung->FieldByName(kEqStatus)->SetAsInteger(0);
        t.Belegung->Post();
        // The room is withdrawn only when it changes to checked out, not on every recount.
        if (wasOut != departed && departed)
            ok = TelGeb()->CheckOut(t.Belegung->FieldByName(kZimmerNr)->AsInteger());
    }
    // When a guest-level recount leaves the room not departed, the booking's Abgereist keeps its
    // value.
    if (!guestLevel || departed) {
        const bool abgereist = scan(t.Belegung, false, [](TDataSet* b) { return b->FieldByName(kCheckedOut)->AsBoolean(); });
        setBookingFlag(t.Buchung, QStringLiteral("Abgereist"), abgereist);
    }
    return ok;
}

void SofortCheckIn()
{
    const TCheckTables t{DMBuchung->tbBuchung, DMBuchung->tbBelegung, DMBuchung->tbWohnt};
    QList<int> zimmer;
    {
        TWriteTransaction transaction(t.Buchung->Database(), {t.Buchung, t.Belegung, t.Wohnt});
        // The booking goes into edit inside the transaction, so its lock is held for the whole
        // pass.
        if (t.Buchung->State() != dsEdit && t.Buchung->State() != dsInsert)
            t.Buchung->Edit();
        const int flags = GeraeteFlags();
        for (t.Belegung->First(); !t.Belegung->Eof(); t.Belegung->Next()) {
            t.Belegung->Edit();
            t.Belegung->FieldByName(kEqStatus)->SetAsInteger(flags);
            t.Belegung->FieldByName(kCheckedIn)->SetAsBoolean(true);
            t.Belegung->Post();
            // The guests are those of the occupancy just posted, because wohnt follows it. Each
            // guest gets that occupancy's start as arrival date.
            SetzeGastDatum(t.Wohnt, QStringLiteral("Anreisedatum"),
                           t.Belegung->FieldByName(QStringLiteral("Belegt von"))->AsDateTime());
            zimmer << t.Belegung->FieldByName(kZimmerNr)->AsInteger();
        }
        // A booking without occupancies is posted with Angetreten false.
        t.Buchung->FieldByName(QStringLiteral("Angetreten"))->SetAsBoolean(!zimmer.isEmpty());
        t.Buchung->Post();
        transaction.Commit();
    }
    // This point is reached only after the commit. An exception inside the block leaves it before
    // Commit and announces nothing.
    bool ok = true;
    const int flags = GeraeteFlags();
    for (int nr : zimmer)
        ok = TelGeb()->CheckIn(nr, kundenname(t.Buchung), flags) && ok;
    MeldeTelefonFehler(ok);
}
