/*
 * Manages one booking at a time: the booking row, its occupancies, their guests and their standard
 * and additional services. These are chained as master and details, so each detail shows the rows
 * of its current master. Before-post hooks number rows through the central module. Before-delete
 * hooks turn a delete into one write transaction that cascades, refuses anything billed and
 * withdraws rooms in the house from the telephone system after the commit. MoveBelegung copies an
 * occupancy with its details to another room and deletes the original. ChangeBelegungszeit changes
 * a period after testing only the time added.
 */
#include "DMBuchungen.h"
#include "CheckInOut.h"
#include "TelGebLink.h"
#include "ZimmerFrei.h"

#include "Cursors.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "SysUtils.h"

#include <QHash>
#include <QScopeGuard>

// Set by CreateDMBuchung. The destructor resets it only while it still points at the instance
// being destroyed.
TDMBuchung* DMBuchung = nullptr;

const QString SBelegungszeitBelegt =
    QStringLiteral("Belegungszeit kann nicht geändert werden, da das Zimmer im neuen Zeitraum bereits belegt ist");
const QString SBelegungszeitUngueltig =
    QStringLiteral("Belegungszeit kann nicht geändert werden, da das Ende nicht nach dem Beginn liegt.");
// %1 is the room being moved.
const QString SBuchungGesperrt = QStringLiteral(
    "Die Buchung wird gerade an einem anderen Arbeitsplatz bearbeitet. Zimmer %1 kann erst umgebucht werden, "
    "wenn die Buchung dort geschlossen wurde.");
// %1 is the old room, %2 the new one and %3 the cause.
const QString SUmbuchenFehler =
    QStringLiteral("Die Belegung von Zimmer %1 konnte nicht auf Zimmer %2 umgebucht werden:\n%3");
const QString SUmbuchenZimmerSchonGebucht = QStringLiteral("Die Buchung hat Zimmer %1 bereits.");
const QString SStornoAbgerechnet = QStringLiteral(
    "Die Buchung ist bereits abgerechnet und kann daher nicht storniert werden.\rBitte zuerst die Rechnung stornieren.");
const QString SStornoZimmerAbgerechnet = QStringLiteral(
    "Die Buchung kann nicht storniert werden, da Zimmer %1 bereits abgerechnet ist.\rBitte zuerst die Rechnung "
    "stornieren.");
const QString SStornoLeistungAbgerechnet = QStringLiteral(
    "Die Buchung kann nicht storniert werden, da Leistungen auf Zimmer %1 bereits abgerechnet sind.\rBitte zuerst die "
    "Rechnung stornieren.");
const QString SLoeschenZimmerAbgerechnet = QStringLiteral(
    "Die Reservierung von Zimmer %1 kann nicht gelöscht werden, da das Zimmer bereits abgerechnet ist.\rBitte zuerst "
    "die Rechnung stornieren.");
const QString SLoeschenLeistungAbgerechnet = QStringLiteral(
    "Die Reservierung von Zimmer %1 kann nicht gelöscht werden, da Leistungen auf dem Zimmer bereits abgerechnet "
    "sind.\rBitte zuerst die Rechnung stornieren.");
const QString SKundeNichtAenderbar =
    QStringLiteral("Kunde kann nicht geändert werden, da schon Zimmer auf Ihn reserviert wurden.");

namespace {

const QString kBuchNr = QStringLiteral("Buch-Nr.");
const QString kKndNr = QStringLiteral("Knd-Nr.");
const QString kZimmerNr = QStringLiteral("Zimmer-Nr.");
const QString kPersonNr = QStringLiteral("Person-Nr.");
const QString kVon = QStringLiteral("Belegt von");
const QString kBis = QStringLiteral("Belegt bis");
const QString kBelegungKey = QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr.");

void setField(TDataSet* ds, const char* name, const char* label, const char* format, const char* values = nullptr)
{
    // Fields missing from the data set are skipped, and a null argument leaves that property as it
    // is.
    TField* f = ds->FindField(QString::fromUtf8(name));
    if (!f)
        return;
    if (label)
        f->SetDisplayLabel(QString::fromUtf8(label));
    if (format)
        f->SetDisplayFormat(QString::fromUtf8(format));
    if (values)
        f->SetDisplayValues(QString::fromUtf8(values));
}

// One row of the occupancy being moved: 0 occupancy, 1 guest, 2 standard, 3 additional service.
struct Snapshot {
    int kind = 0;
    // Maps field names to values for data fields only. Lookup and other kinds of field are left
    // out, so a copy never writes them.
    QHash<QString, QVariant> values;
};

Snapshot takeSnapshot(int kind, TDataSet* ds)
{
    Snapshot s;
    s.kind = kind;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        if (f->FieldKind() == TFieldKind::fkData)
            s.values.insert(f->FieldName(), f->Value());
    }
    return s;
}

// Every data field of the snapshot but the running numbers: a copy gets its own from the
// number range, or from the table where the range has no row.
void assignSnapshot(TDataSet* ds, const Snapshot& s)
{
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        // Snapshot fields missing from the target are ignored. Target fields missing from the
        // snapshot keep the values the insert gave them.
        if (f->FieldKind() != TFieldKind::fkData || f->DataType() == TFieldType::ftAutoInc)
            continue;
        const auto it = s.values.constFind(f->FieldName());
        if (it != s.values.constEnd())
            f->SetValue(it.value());
    }
}

// A query on the booking tables with the key values as parameters, opened.
void openWithKey(TQuery& q, const QString& sql, const QVariantMap& params)
{
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    q.SQL().SetText(sql);
    // Every parameter is bound as an integer, and a value that does not convert becomes 0.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        q.ParamByName(it.key()).SetAsInteger(it.value().toInt());
    q.Open();
}

// Its first value; null when it gives no row.
QVariant firstValue(const QString& sql, const QVariantMap& params)
{
    TQuery q;
    openWithKey(q, sql, params);
    // A select of min gives one row even without matches, so null then comes from the value
    // itself; the callers read null as none found.
    return q.Eof() ? QVariant() : q.Fields(0)->Value();
}

// The occupancies of a booking, or of one of its rooms when the map holds "zimmer".
QString belegungWhere(const QVariantMap& key)
{
    // The parameter names match the keys that deleteKey puts into the map.
    return key.contains(QStringLiteral("zimmer"))
        ? QStringLiteral("\"Buch-Nr.\" = :buch and \"Knd-Nr.\" = :knd and \"Zimmer-Nr.\" = :zimmer")
        : QStringLiteral("\"Buch-Nr.\" = :buch and \"Knd-Nr.\" = :knd");
}

} // namespace

TDMBuchung::TDMBuchung(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DMBuchung"));
    tbBuchung = NewModuleTable(this, "tbBuchung", "BUCHUNG.DB");
    dsBuchung = NewModuleSource(this, "dsBuchung", tbBuchung);
    tbBelegung = NewModuleTable(this, "tbBelegung", "BELEGUNG.DB");
    dsBelegung = NewModuleSource(this, "dsBelegung", tbBelegung);
    tbWohnt = NewModuleTable(this, "tbWohnt", "WOHNT.DB");
    dsWohnt = NewModuleSource(this, "dsWohnt", tbWohnt);
    tbLstStd = NewModuleTable(this, "tbLstStd", "LstStd.DB");
    tbLstZus = NewModuleTable(this, "tbLstZus", "LstZus.DB");
    tbZimm = NewModuleTable(this, "tbZimm", "Zimmer.DB");

    // Occupancies follow the current booking: its Nummer and Knd-Nr. are matched against the index
    // fields Buch-Nr. and Knd-Nr., in that order.
    tbBelegung->SetIndexFieldNames(QStringLiteral("Buch-Nr.;Knd-Nr."));
    tbBelegung->SetMasterSource(dsBuchung);
    tbBelegung->SetMasterFields(QStringLiteral("Nummer;Knd-Nr."));
    // Guests and both service lists follow the current occupancy on its full key of booking,
    // customer and room.
    tbWohnt->SetIndexFieldNames(kBelegungKey);
    tbWohnt->SetMasterSource(dsBelegung);
    tbWohnt->SetMasterFields(kBelegungKey);
    for (TTable* lst : {tbLstStd, tbLstZus}) {
        lst->SetIndexName(QStringLiteral("Buch-Nr/Knd-Nr/Zimmer-Nr"));
        lst->SetMasterSource(dsBelegung);
        lst->SetMasterFields(kBelegungKey);
    }
    // The lookup fields and open handlers are set up, and the hooks wired, before the tables are
    // opened below.
    setupFields();

    tbBuchung->BeforePost = [this](TDataSet* ds) { tbBuchungBeforePost(ds); };
    tbBuchung->BeforeDelete = [this](TDataSet* ds) { tbBuchungBeforeDelete(ds); };
    tbBelegung->BeforeDelete = [this](TDataSet* ds) { tbBelegungBeforeDelete(ds); };
    tbWohnt->BeforeInsert = [this](TDataSet* ds) { tbWohntBeforeInsert(ds); };
    tbWohnt->BeforePost = [this](TDataSet* ds) { tbWohntBeforePost(ds); };
    tbLstStd->BeforePost = [this](TDataSet* ds) { tbLstStdBeforePost(ds); };
    tbLstZus->BeforePost = [this](TDataSet* ds) { tbLstZusBeforePost(ds); };

    // DMBuchungCreate
    QString errorText;
    // A failure to open ends the construction with the engine's error text, so no module is handed
    // out.
    if (!OpenAllTables(this, errorText))
        throw EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(errorText));
    // The module starts with no confirmation positions.
    CloseBuchungDruck();
}

TDMBuchung::~TDMBuchung()
{
    if (DMBuchung == this)
        DMBuchung = nullptr;
}

void TDMBuchung::setupFields()
{
    // Looked up in the central module's shared tables, which are open before this module is made.
    tbBuchung->AddLookupField(QStringLiteral("Kundenname"), TFieldType::ftString, 50, DM->tbKunde, kKndNr,
                              QStringLiteral("Nummer"), QStringLiteral("Name"));
    tbBuchung->AddLookupField(QStringLiteral("Kundenvorname"), TFieldType::ftString, 50, DM->tbKunde, kKndNr,
                              QStringLiteral("Nummer"), QStringLiteral("Vorname"));
    tbBelegung->AddLookupField(QStringLiteral("MaxPers"), TFieldType::ftInteger, 0, DM->tbZimmer, kZimmerNr,
                               QStringLiteral("Nummer"), QStringLiteral("Personen"));
    tbWohnt->AddLookupField(QStringLiteral("Anredetext"), TFieldType::ftString, 30, DM->tbAnrede,
                            QStringLiteral("Anrede"), QStringLiteral("Kuerzel"), QStringLiteral("Anredetext"));
    tbZimm->AddLookupField(QStringLiteral("AbrArtInt"), TFieldType::ftFloat, 0, DM->tbAbrArt,
                           QStringLiteral("Abrechnungsart"), QStringLiteral("Nummer"), QStringLiteral("Intervall"));

    // These handlers run on every open of their table. They set labels, formats and the Ja;Nein
    // texts for true and false on whichever of the fields exist.
    tbBuchung->AfterOpen = [](TDataSet* ds) {
        setField(ds, "Abgerechnet", nullptr, nullptr, "Ja;Nein");
        setField(ds, "Reserv.-Datum", nullptr, "ddddd");
        setField(ds, "Abrech.-Datum", nullptr, "ddddd");
    };
    tbBelegung->AfterOpen = [](TDataSet* ds) {
        setField(ds, "Belegt von", nullptr, "ddddd t");
        setField(ds, "Belegt bis", nullptr, "ddddd t");
        setField(ds, "Checked_In", "Check-In", nullptr, "Ja;Nein");
        setField(ds, "Checked_Out", "Check-Out", nullptr, "Ja;Nein");
        setField(ds, "Abgerechnet am", nullptr, "ddddd");
        // EqStatus, which the check-in rules fill with the device switches, stays in the data set
        // but is hidden from display.
        if (TField* f = ds->FindField(QStringLiteral("EqStatus")))
            f->SetVisible(false);
    };
    tbWohnt->AfterOpen = [](TDataSet* ds) {
        setField(ds, "Anreisedatum", "Angereist", "ddddd");
        setField(ds, "Abreisedatum", "Abgereist", "ddddd");
        if (TField* f = ds->FindField(QStringLiteral("Name")))
            f->SetDisplayWidth(18);
    };
}

TZimmerFreiTest& TDMBuchung::ZimmerFreiTest()
{
    // Made on first use on the occupancy table's database and kept for the life of the module.
    if (!m_freiTest)
        m_freiTest = std::make_unique<TZimmerFreiTest>(tbBelegung->Database());
    return *m_freiTest;
}

// ---------------------------------------------------------------- hooks

void TDMBuchung::tbBuchungBeforePost(TDataSet* dataSet) { DM->SetTableNum(dataSet); }
void TDMBuchung::tbWohntBeforePost(TDataSet* dataSet) { DM->SetTableNum(dataSet); }
void TDMBuchung::tbLstStdBeforePost(TDataSet* dataSet) { DM->SetTableNum(dataSet); }
void TDMBuchung::tbLstZusBeforePost(TDataSet* dataSet) { DM->SetTableNum(dataSet); }

void TDMBuchung::tbWohntBeforeInsert(TDataSet*)
{
    if (m_moving)
        return; // the copies of a move hold the room's guests already
    TField* maxPers = tbBelegung->FieldByName(QStringLiteral("MaxPers"));
    // The warning comes only when the guests already number exactly MaxPers, and no insert is
    // refused. With a limit of 2, the third insert warns and a fourth does not; a room without a
    // limit never warns.
    if (maxPers->IsNull() || tbWohnt->RecordCount() != maxPers->AsInteger())
        return;
    MessageDlg(QStringLiteral("Maximal ") + maxPers->AsString() + QStringLiteral(" Personen in diesem Zimmer!"),
               mtWarning, mbOK);
}

void TDMBuchung::deleteDetails(TTable* detail)
{
    // Always deletes the first row until none is left, so each Delete runs that table's own
    // before-delete hook. For occupancies, that hook is their whole cascade.
    while (!detail->IsEmpty()) {
        detail->First();
        detail->Delete();
    }
}

// The key of the current booking (whole) or of its current occupancy as query parameters.
namespace {
QVariantMap deleteKey(TDMBuchung* dm, bool ganzeBuchung)
{
    QVariantMap key{{QStringLiteral("buch"), dm->tbBuchung->FieldByName(QStringLiteral("Nummer"))->AsInteger()},
                    {QStringLiteral("knd"), dm->tbBuchung->FieldByName(kKndNr)->AsInteger()}};
    // For one occupancy, the key comes from the occupancy row itself and gains the room, so
    // belegungWhere picks the three-field condition.
    if (!ganzeBuchung) {
        key[QStringLiteral("buch")] = dm->tbBelegung->FieldByName(kBuchNr)->AsInteger();
        key[QStringLiteral("knd")] = dm->tbBelegung->FieldByName(kKndNr)->AsInteger();
        key.insert(QStringLiteral("zimmer"), dm->tbBelegung->FieldByName(kZimmerNr)->AsInteger());
    }
    return key;
}
} // namespace

QString TDMBuchung::LoeschSperre(bool ganzeBuchung)
{
    // With nothing to delete there is no obstacle, and the empty string allows the delete.
    if (ganzeBuchung ? tbBuchung->IsEmpty() : tbBelegung->IsEmpty())
        return QString();
    const QVariantMap key = deleteKey(this, ganzeBuchung);
    const QString where = belegungWhere(key);
    // Billed occupancies are checked first, and the lowest billed room number is named.
    const QVariant zimmer = firstValue(QStringLiteral("select min(\"Zimmer-Nr.\") from \"BELEGUNG.DB\" where ") + where +
                                           QStringLiteral(" and \"Abgerechnet\" = 1"),
                                       key);
    if (!zimmer.isNull())
        return (ganzeBuchung ? SStornoZimmerAbgerechnet : SLoeschenZimmerAbgerechnet).arg(zimmer.toInt());
    QVariant leistung;
    // Both service lists are asked and the lower room wins: a billed standard service on room 5
    // and a billed additional service on room 3 name room 3.
    for (const char* table : {"LstStd.DB", "LstZus.DB"}) {
        const QVariant z = firstValue(QStringLiteral("select min(\"Zimmer-Nr.\") from \"%1\" where ").arg(QLatin1String(table)) +
                                          where + QStringLiteral(" and \"Abgerechnet\" = 1"),
                                      key);
        if (!z.isNull() && (leistung.isNull() || z.toInt() < leistung.toInt()))
            leistung = z;
    }
    if (!leistung.isNull())
        return (ganzeBuchung ? SStornoLeistungAbgerechnet : SLoeschenLeistungAbgerechnet).arg(leistung.toInt());
    // The booking's own billed flag is asked only for a whole booking, and only after its rooms
    // and services. A missing booking row reads as 0, not billed.
    if (ganzeBuchung &&
        firstValue(QStringLiteral("select \"Abgerechnet\" from \"BUCHUNG.DB\" where \"Nummer\" = :buch"),
                   {{QStringLiteral("buch"), key.value(QStringLiteral("buch"))}})
                .toInt() == 1)
        return SStornoAbgerechnet;
    return QString();
}

QList<int> TDMBuchung::EingecheckteZimmer(bool ganzeBuchung)
{
    QList<int> zimmer;
    if (ganzeBuchung ? tbBuchung->IsEmpty() : tbBelegung->IsEmpty())
        return zimmer;
    const QVariantMap key = deleteKey(this, ganzeBuchung);
    TQuery q;
    // A room counts when it is checked in and not checked out, a null checkout counting as not
    // out. The rooms come in ascending order.
    openWithKey(q,
                QStringLiteral("select \"Zimmer-Nr.\" from \"BELEGUNG.DB\" where ") + belegungWhere(key) +
                    QStringLiteral(" and \"Checked_In\" = 1 and (\"Checked_Out\" is null or \"Checked_Out\" = 0) "
                                   "order by \"Zimmer-Nr.\""),
                key);
    for (; !q.Eof(); q.Next())
        zimmer << q.Fields(0)->AsInteger();
    return zimmer;
}

bool TDMBuchung::DarfLoeschen(bool ganzeBuchung, bool& generic)
{
    // generic stays true unless the question below is shown. A refusal returns false with generic
    // still true.
    generic = true;
    const QString sperre = LoeschSperre(ganzeBuchung);
    if (!sperre.isEmpty()) {
        MessageDlg(sperre, mtInformation, mbOK);
        return false;
    }
    const QList<int> zimmer = EingecheckteZimmer(ganzeBuchung);
    if (zimmer.isEmpty())
        return true;
    QStringList nummern;
    for (int nr : zimmer)
        nummern << QString::number(nr);
    QString frage;
    // There are three wordings: one occupancy, a booking with one room in the house, or several
    // rooms joined with commas.
    if (!ganzeBuchung)
        frage = QStringLiteral("Zimmer %1 ist eingecheckt! Möchten Sie die Reservierung trotzdem löschen?\r"
                               "Das Zimmer wird dabei an der Telefonanlage abgemeldet.");
    else if (zimmer.size() == 1)
        frage = QStringLiteral("Zimmer %1 dieser Buchung ist eingecheckt! Möchten Sie die Buchung trotzdem stornieren?\r"
                               "Das Zimmer wird dabei an der Telefonanlage abgemeldet.");
    else
        frage = QStringLiteral("Die Zimmer %1 dieser Buchung sind eingecheckt! Möchten Sie die Buchung trotzdem "
                               "stornieren?\rDie Zimmer werden dabei an der Telefonanlage abgemeldet.");
    generic = false;
    // No is the default button; only Yes allows the delete.
    return MessageDlg(frage.arg(nummern.join(QStringLiteral(", "))), mtWarning, mbYes | mbNo, 0, mbNo) == mrYes;
}

// Nothing billed is deleted: the invoice would point at rows that are gone. Asked again
// inside the delete's transaction, as another workstation may have billed meanwhile.
void TDMBuchung::refuseBilled(bool ganzeBuchung)
{
    const QString sperre = LoeschSperre(ganzeBuchung);
    // An exception thrown from a before-delete hook ends the delete, leaving the caller's
    // transaction block before its Commit.
    if (!sperre.isEmpty())
        throw EDatabaseError(sperre);
}

// Rooms in the house whose occupancy was deleted are withdrawn from the telephone system,
// each with a line in the telephone log.
void TDMBuchung::withdraw(const QList<int>& zimmer, int buchNr)
{
    bool ok = true;
    for (int nr : zimmer) {
        // Every room is withdrawn even after one has failed. The log line is written either way,
        // with the telephone error added on failure, and one warning follows at the end.
        const bool out = TelGeb()->CheckOut(nr);
        QString line = FormatDateTime(QStringLiteral("ddddd hh:nn:ss"), Now()) +
                       QStringLiteral(" Zimmer %1 abgemeldet: eingecheckte Belegung der Buchung %2 gelöscht").arg(nr).arg(buchNr);
        if (!out)
            line += QStringLiteral(" (nicht übermittelt: %1)").arg(TelGeb()->LastError());
        TelGeb()->Log(line);
        ok = ok && out;
    }
    MeldeTelefonFehler(ok);
}

// The whole cascade and the row itself are one transaction: a failure anywhere leaves
// every row in place. The layer's own delete of the row afterwards finds it gone.
void TDMBuchung::tbBuchungBeforeDelete(TDataSet*)
{
    const int buchNr = tbBuchung->FieldByName(QStringLiteral("Nummer"))->AsInteger();
    // Rooms collected by an earlier delete that failed are dropped here.
    m_withdrawn.clear();
    {
        TWriteTransaction transaction(tbBuchung->Database(), {tbBuchung, tbBelegung, tbWohnt, tbLstStd, tbLstZus});
        tbBuchung->Edit(); // the record lock: a booking another workstation edits is not deleted
        refuseBilled(true);
        // The flag makes each occupancy's hook skip its own billing check and collect its room
        // instead of withdrawing it. The scope guard resets the flag even when the cascade throws.
        m_deletingBuchung = true;
        const auto done = qScopeGuard([this] { m_deletingBuchung = false; });
        // This deletes the guests of the current occupancy; the guests of the other occupancies go
        // with their occupancy's cascade.
        deleteDetails(tbWohnt);
        deleteDetails(tbBelegung); // each runs the occupancy's cascade
        // The booking row itself is removed by SQL inside the same transaction.
        tbBuchung->Database()->ExecSQL(QStringLiteral("delete from \"BUCHUNG.DB\" where \"Nummer\" = :nummer"),
                                       {{QStringLiteral("nummer"), buchNr}});
        transaction.Commit();
    }
    // The list is read only after the commit, so a failed delete withdraws no room. The exchange
    // leaves the member empty.
    const QList<int> zimmer = std::exchange(m_withdrawn, {});
    withdraw(zimmer, buchNr);
}

void TDMBuchung::tbBelegungBeforeDelete(TDataSet*)
{
    const bool alone = !m_deletingBuchung && !m_moving; // not part of a booking's delete or a move
    const int buchNr = tbBelegung->FieldByName(kBuchNr)->AsInteger();
    const int kndNr = tbBelegung->FieldByName(kKndNr)->AsInteger();
    bool imHaus = false;
    int zimmer = 0;
    {
        TWriteTransaction transaction(tbBelegung->Database(), {tbBelegung, tbWohnt, tbLstStd, tbLstZus});
        // A booking's delete has already checked billing for all its rooms, and a move deletes the
        // original only after copying it.
        if (alone)
            refuseBilled(false);
        tbBelegung->Edit(); // the lock, and the flags as stored now
        // During a move the room stays in the house, and MoveBelegung tells the telephone system
        // itself.
        imHaus = !m_moving && tbBelegung->FieldByName(QStringLiteral("Checked_In"))->AsBoolean() &&
                 !tbBelegung->FieldByName(QStringLiteral("Checked_Out"))->AsBoolean();
        zimmer = tbBelegung->FieldByName(kZimmerNr)->AsInteger();
        // The details follow this occupancy as master, so only its own guests and services are
        // deleted.
        deleteDetails(tbWohnt);
        deleteDetails(tbLstStd);
        deleteDetails(tbLstZus);
        tbBelegung->Database()->ExecSQL(
            QStringLiteral("delete from \"BELEGUNG.DB\" where \"Buch-Nr.\" = :buch and \"Knd-Nr.\" = :knd "
                           "and \"Zimmer-Nr.\" = :zimmer"),
            {{QStringLiteral("buch"), buchNr}, {QStringLiteral("knd"), kndNr}, {QStringLiteral("zimmer"), zimmer}});
        if (alone) {
            // "Angetreten" follows the rooms still checked in; a booking row held in edit
            // (the booking dialog) gets the value too, so that its post keeps it
            const bool angetreten =
                firstValue(QStringLiteral("select count(*) from \"BELEGUNG.DB\" where \"Buch-Nr.\" = :buch and "
                                          "\"Knd-Nr.\" = :knd and \"Checked_In\" = 1"),
                           {{QStringLiteral("buch"), buchNr}, {QStringLiteral("knd"), kndNr}})
                    .toInt() > 0;
            tbBelegung->Database()->ExecSQL(
                QStringLiteral("update \"BUCHUNG.DB\" set \"Angetreten\" = :a where \"Nummer\" = :buch"),
                {{QStringLiteral("a"), angetreten ? 1 : 0}, {QStringLiteral("buch"), buchNr}});
            TField* flag = tbBuchung->FieldByName(QStringLiteral("Angetreten"));
            if ((tbBuchung->State() == dsEdit || tbBuchung->State() == dsInsert) &&
                tbBuchung->FieldByName(QStringLiteral("Nummer"))->AsInteger() == buchNr && flag->AsBoolean() != angetreten)
                flag->SetAsBoolean(angetreten);
        }
        transaction.Commit();
    }
    // The telephone system is told only after the commit, and only for a room that was in the
    // house.
    if (!imHaus)
        return;
    if (alone)
        withdraw({zimmer}, buchNr);
    else
        m_withdrawn << zimmer; // withdrawn once the booking's delete is committed
}

// ---------------------------------------------------------------- move

bool TDMBuchung::MoveBelegung(int buchNr, int kndNr, int oldZimmerNr, int newZimmerNr, TDateTime newVon,
                              TDateTime newBis)
{
    // The wait cursor stays until the guard leaves scope. The booking's index is saved so it can
    // be restored at the end, because the lookup below clears it.
    TCursorGuard cursor(crHourGlass);
    const QString savedIndexName = tbBuchung->IndexName();
    const QString savedIndexFields = tbBuchung->IndexFieldNames();
    // Controls on the guests do not follow the copying, and they come back at the end whatever the
    // outcome.
    tbWohnt->DisableControls();
    // m_moving stops the guest-limit warning for the copies. It also keeps the deletion of the
    // original from checking billing and from telling the telephone system.
    m_moving = true;
    bool ok = false;
    bool buchungLocked = false; // the booking's lock was taken here
    QString message; // shown once the transaction has ended
    const QVariantList oldKey{buchNr, kndNr, oldZimmerNr};
    // a room in the house changes its extension at the telephone system
    bool imHaus = false;
    int geraete = 0;
    QString kunde;
    try {
        TWriteTransaction transaction(tbBelegung->Database(), {tbBuchung, tbBelegung, tbWohnt, tbLstStd, tbLstZus});
        tbBuchung->SetIndexName(QString());
        // With the index name cleared, FindKey looks up buchNr. The occupancies then follow that
        // booking, and Locate finds the old room among them. If either is not found, the move ends
        // silently.
        if (!tbBuchung->FindKey({buchNr}) || !tbBelegung->Locate(kBelegungKey, oldKey))
            throw EAbort(QString());
        // Start and end are compared in milliseconds, and an end equal to the start is refused as
        // well.
        if (!(DateTimeToMSecs(newBis) > DateTimeToMSecs(newVon))) {
            message = SBelegungszeitUngueltig;
            throw EAbort(QString());
        }
        // The booking's lock: a booking dialog open elsewhere knows the booking's rooms and
        // books the automatic services of those it did not know; it must not find this
        // room moved under it.
        if (tbBuchung->State() == dsBrowse) {
            try {
                tbBuchung->Edit();
            } catch (const EDBEngineError& e) {
                if (e.ErrorCode() == DBIERR_LOCKED)
                    message = SBuchungGesperrt.arg(oldZimmerNr);
                throw;
            }
            buchungLocked = true;
        }

        tbBelegung->Edit(); // the record lock
        // The occupancy comes first, then the guests, the standard services and the additional
        // services. Copying the guests before the services fills the number map below before the
        // services need it.
        QList<Snapshot> snapshots{takeSnapshot(0, tbBelegung)};
        // These values are read as stored, under the lock, for the telephone step after the
        // commit.
        imHaus = tbBelegung->FieldByName(QStringLiteral("Checked_In"))->AsBoolean() &&
                 !tbBelegung->FieldByName(QStringLiteral("Checked_Out"))->AsBoolean();
        geraete = tbBelegung->FieldByName(QStringLiteral("EqStatus"))->AsInteger();
        if (TField* name = tbBuchung->FindField(QStringLiteral("Kundenname")))
            kunde = name->AsString();
        int kind = 1;
        for (TTable* detail : {tbWohnt, tbLstStd, tbLstZus}) {
            for (detail->First(); !detail->Eof(); detail->Next())
                snapshots << takeSnapshot(kind, detail);
            ++kind;
        }

        // The test runs while the original still exists, inside the transaction.
        if (!IsZimmerFrei(newZimmerNr, newVon, newBis)) {
            message = QStringLiteral("Zimmer ") + QString::number(newZimmerNr) +
                      QStringLiteral(" ist gewünschten Zeitraum nicht mehr frei!");
            throw EAbort(QString());
        }

        tbBelegung->Insert();
        // The copy takes all data of the original and then the new room and period.
        assignSnapshot(tbBelegung, snapshots.first());
        tbBelegung->FieldByName(kZimmerNr)->SetAsInteger(newZimmerNr);
        tbBelegung->FieldByName(kVon)->SetAsDateTime(newVon);
        tbBelegung->FieldByName(kBis)->SetAsDateTime(newBis);
        try {
            tbBelegung->Post();
        } catch (const EDBEngineError& e) {
            // the occupancy's key is the booking, its customer and the room
            if (e.ErrorCode() == DBIERR_KEYVIOL)
                message = SUmbuchenFehler.arg(oldZimmerNr).arg(newZimmerNr).arg(SUmbuchenZimmerSchonGebucht.arg(newZimmerNr));
            throw;
        }
        // After the post, the current occupancy is the copy, so the details inserted below follow
        // it as master.
        tbBelegung->Edit();

        // The copied guests get new numbers; their services must follow them.
        QHash<int, int> newPersonNr;
        for (const Snapshot& s : std::as_const(snapshots)) {
            if (s.kind == 0)
                continue;
            TTable* detail = s.kind == 1 ? tbWohnt : s.kind == 2 ? tbLstStd : tbLstZus;
            detail->Insert();
            assignSnapshot(detail, s);
            // Each copy moves to the new room, and its other key fields come from the snapshot.
            detail->FieldByName(kZimmerNr)->SetAsInteger(newZimmerNr);
            const QVariant person = s.values.value(kPersonNr);
            // A service of a copied guest gets the guest's new number: if guest 17 is posted as
            // 42, services of person 17 become person 42. Numbers without a copied guest stay as
            // they were.
            if (s.kind != 1 && !person.isNull() && newPersonNr.contains(person.toInt()))
                detail->FieldByName(kPersonNr)->SetAsInteger(newPersonNr.value(person.toInt()));
            detail->Post();
            // The new number is read after the post, which runs the numbering hook.
            if (s.kind == 1 && !person.isNull())
                newPersonNr.insert(person.toInt(), detail->FieldByName(kPersonNr)->AsInteger());
        }

        // This goes back to the original. Its delete runs the occupancy hook, which, with m_moving
        // set, deletes the original's details without the billing check.
        if (!tbBelegung->Locate(kBelegungKey, oldKey))
            throw EAbort(QString());
        tbBelegung->Delete();
        transaction.Commit();
        ok = true;
    } catch (const EAbort&) {
        // refused above, with its message where the user must know
    } catch (const std::exception& e) {
        // the user confirmed the move: a failure of the database is said, with its cause
        if (message.isEmpty())
            message = SUmbuchenFehler.arg(oldZimmerNr).arg(newZimmerNr).arg(ExceptionText(e));
    }
    m_moving = false;
    // The message is shown only after the transaction has ended and m_moving has been reset.
    if (!message.isEmpty())
        MessageDlg(message, mtError, mbCancel);
    try {
        // This cancels the edit of the copy, or whatever a failure left open. The booking's edit
        // is cancelled only when it was taken here, so an edit held by the booking dialog stays.
        tbBelegung->Cancel();
        if (buchungLocked)
            tbBuchung->Cancel();
        // The cursor goes to the copy on success and back to the original otherwise.
        tbBelegung->Locate(kBelegungKey, ok ? QVariantList{buchNr, kndNr, newZimmerNr} : oldKey);
        // Saved index fields, when there were any, are restored in place of the index name.
        if (!savedIndexFields.isEmpty())
            tbBuchung->SetIndexFieldNames(savedIndexFields);
        else
            tbBuchung->SetIndexName(savedIndexName);
    } catch (const std::exception&) {
        // the move itself is decided; only the position is lost
    }
    tbWohnt->EnableControls();
    if (ok && imHaus) {
        // the guest's calls are charged from the new extension; the old one is free again
        bool telefon = TelGeb()->CheckOut(oldZimmerNr);
        // CheckIn is called before the &&, so it runs even when CheckOut failed.
        telefon = TelGeb()->CheckIn(newZimmerNr, kunde, geraete) && telefon;
        MeldeTelefonFehler(telefon);
    }
    // The export runs after every attempt, including failed ones.
    TelGeb()->ExportBelegung();
    return ok;
}

// ---------------------------------------------------------------- confirmation

void TDMBuchung::CloseBuchungDruck()
{
    // Empties the positions of the confirmation print.
    DruckPositionen.clear();
}

bool TDMBuchung::PrintBuchung()
{
    bool printed = false;
    // Without a printing callback nothing is printed and false is returned. The positions are
    // cleared either way.
    if (BuchungDrucken)
        printed = BuchungDrucken(this);
    CloseBuchungDruck();
    return printed;
}

// Empty until it is set from outside; until then PrintBuchung prints nothing.
std::function<bool(TDMBuchung*)> TDMBuchung::BuchungDrucken;

// ---------------------------------------------------------------- routines

QObject* CreateDMBuchung(QObject* owner)
{
    // The global is set only when the constructor did not throw.
    auto* module = new TDMBuchung(owner);
    DMBuchung = module;
    return module;
}

void ChangeKunde(int oldKndNr, TTable* buchung, TTable* belegung)
{
    // A booking that had no customer yet takes the new one without a check.
    if (oldKndNr == 0)
        return;
    TField* knd = buchung->FieldByName(kKndNr);
    const QVariant neu = knd->Value();
    knd->SetAsInteger(oldKndNr); // the occupancies follow the old customer
    // Only with the old number in place do the occupancies show the old customer's rooms. If there
    // are any, the change is refused and the old number stays.
    if (!belegung->IsEmpty()) {
        MessageDlg(SKundeNichtAenderbar, mtInformation, mbOK);
        return;
    }
    // No rooms are reserved, so the new customer is put back.
    knd->SetValue(neu);
}

bool ChangeBelegungszeit(TTable* belegung, TDateTime newVon, TDateTime newBis)
{
    const qint64 von = DateTimeToMSecs(newVon);
    const qint64 bis = DateTimeToMSecs(newBis);
    // The period is checked in milliseconds, and an end equal to the start is refused too.
    if (bis <= von) {
        MessageDlg(SBelegungszeitUngueltig, mtError, mbCancel);
        return false;
    }
    // The test and the change in one write transaction; the message only after it ended,
    // so that no workstation waits while it is read.
    bool frei = true;
    {
    TWriteTransaction transaction(belegung->Database(), {belegung});
    belegung->Edit(); // the record lock, and the period as stored now
    const int zimmer = belegung->FieldByName(kZimmerNr)->AsInteger();
    const TDateTime oldVon = belegung->FieldByName(kVon)->AsDateTime();
    const TDateTime oldBis = belegung->FieldByName(kBis)->AsDateTime();
    // When the new period overlaps the stored one, only the time added on either side is tested.
    // Stored 10 to 15 with new 8 to 17 tests 8 to 10 and 15 to 17, while a shorter 11 to 14 needs
    // no test. A period apart from the stored one is tested whole.
    if (bis > DateTimeToMSecs(oldVon) && von < DateTimeToMSecs(oldBis)) {
        // only the time added: the occupancy never conflicts with itself
        if (von < DateTimeToMSecs(oldVon))
            frei = IsZimmerFrei(zimmer, newVon, oldVon);
        if (frei && bis > DateTimeToMSecs(oldBis))
            frei = IsZimmerFrei(zimmer, oldBis, newBis);
    } else {
        frei = IsZimmerFrei(zimmer, newVon, newBis);
    }
    // The change is posted and committed only when the room is free. Otherwise the edit is
    // cancelled and its lock given up.
    if (frei) {
        belegung->FieldByName(kVon)->SetAsDateTime(newVon);
        belegung->FieldByName(kBis)->SetAsDateTime(newBis);
        belegung->Post();
        transaction.Commit();
    } else {
        belegung->Cancel();
    }
    }
    // The message comes after the transaction block has ended.
    if (!frei)
        MessageDlg(SBelegungszeitBelegt, mtError, mbCancel);
    return frei;
}
