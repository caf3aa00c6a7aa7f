#include "DMBuchungen.h"
#include "TelGebLink.h"
#include "ZimmerFrei.h"

#include "Cursors.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"

#include <QHash>

TDMBuchung* DMBuchung = nullptr;

const QString SBelegungszeitBelegt =
    QStringLiteral("Belegungszeit kann nicht geändert werden, da das Zimmer im neuen Zeitraum bereits belegt ist");
const QString SBelegungszeitUngueltig =
    QStringLiteral("Belegungszeit kann nicht geändert werden, da das Ende nicht nach dem Beginn liegt.");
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
        if (f->FieldKind() != TFieldKind::fkData || f->DataType() == TFieldType::ftAutoInc)
            continue;
        const auto it = s.values.constFind(f->FieldName());
        if (it != s.values.constEnd())
            f->SetValue(it.value());
    }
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

    tbBelegung->SetIndexFieldNames(QStringLiteral("Buch-Nr.;Knd-Nr."));
    tbBelegung->SetMasterSource(dsBuchung);
    tbBelegung->SetMasterFields(QStringLiteral("Nummer;Knd-Nr."));
    tbWohnt->SetIndexFieldNames(kBelegungKey);
    tbWohnt->SetMasterSource(dsBelegung);
    tbWohnt->SetMasterFields(kBelegungKey);
    for (TTable* lst : {tbLstStd, tbLstZus}) {
        lst->SetIndexName(QStringLiteral("Buch-Nr/Knd-Nr/Zimmer-Nr"));
        lst->SetMasterSource(dsBelegung);
        lst->SetMasterFields(kBelegungKey);
    }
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
    if (!OpenAllTables(this, errorText))
        throw EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(errorText));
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
    if (maxPers->IsNull() || tbWohnt->RecordCount() != maxPers->AsInteger())
        return;
    MessageDlg(QStringLiteral("Maximal ") + maxPers->AsString() + QStringLiteral(" Personen in diesem Zimmer!"),
               mtWarning, mbOK);
}

void TDMBuchung::deleteDetails(TTable* detail)
{
    while (!detail->IsEmpty()) {
        detail->First();
        detail->Delete();
    }
}

// The whole cascade and the row itself are one transaction: a failure anywhere leaves
// every row in place. The layer's own delete of the row afterwards finds it gone.
void TDMBuchung::tbBuchungBeforeDelete(TDataSet*)
{
    TWriteTransaction transaction(tbBuchung->Database(), {tbBuchung, tbBelegung, tbWohnt, tbLstStd, tbLstZus});
    tbBuchung->Edit(); // the record lock: a booking another workstation edits is not deleted
    deleteDetails(tbWohnt);
    deleteDetails(tbBelegung); // each runs the occupancy's cascade
    tbBuchung->Database()->ExecSQL(QStringLiteral("delete from \"BUCHUNG.DB\" where \"Nummer\" = :nummer"),
                                   {{QStringLiteral("nummer"), tbBuchung->FieldByName(QStringLiteral("Nummer"))->Value()}});
    transaction.Commit();
}

void TDMBuchung::tbBelegungBeforeDelete(TDataSet*)
{
    TWriteTransaction transaction(tbBelegung->Database(), {tbBelegung, tbWohnt, tbLstStd, tbLstZus});
    tbBelegung->Edit();
    deleteDetails(tbWohnt);
    deleteDetails(tbLstStd);
    deleteDetails(tbLstZus);
    tbBelegung->Database()->ExecSQL(
        QStringLiteral("delete from \"BELEGUNG.DB\" where \"Buch-Nr.\" = :buch and \"Knd-Nr.\" = :knd "
                       "and \"Zimmer-Nr.\" = :zimmer"),
        {{QStringLiteral("buch"), tbBelegung->FieldByName(kBuchNr)->Value()},
         {QStringLiteral("knd"), tbBelegung->FieldByName(kKndNr)->Value()},
         {QStringLiteral("zimmer"), tbBelegung->FieldByName(kZimmerNr)->Value()}});
    transaction.Commit();
}

// ---------------------------------------------------------------- move

bool TDMBuchung::MoveBelegung(int buchNr, int kndNr, int oldZimmerNr, int newZimmerNr, TDateTime newVon,
                              TDateTime newBis)
{
    TCursorGuard cursor(crHourGlass);
    const QString savedIndexName = tbBuchung->IndexName();
    const QString savedIndexFields = tbBuchung->IndexFieldNames();
    tbWohnt->DisableControls();
    m_moving = true;
    bool ok = false;
    QString message; // shown once the transaction has ended
    const QVariantList oldKey{buchNr, kndNr, oldZimmerNr};
    try {
        TWriteTransaction transaction(tbBelegung->Database(), {tbBuchung, tbBelegung, tbWohnt, tbLstStd, tbLstZus});
        tbBuchung->SetIndexName(QString());
        if (!tbBuchung->FindKey({buchNr}) || !tbBelegung->Locate(kBelegungKey, oldKey))
            throw EAbort(QString());
        if (!(DateTimeToMSecs(newBis) > DateTimeToMSecs(newVon))) {
            message = SBelegungszeitUngueltig;
            throw EAbort(QString());
        }

        tbBelegung->Edit(); // the record lock
        QList<Snapshot> snapshots{takeSnapshot(0, tbBelegung)};
        int kind = 1;
        for (TTable* detail : {tbWohnt, tbLstStd, tbLstZus}) {
            for (detail->First(); !detail->Eof(); detail->Next())
                snapshots << takeSnapshot(kind, detail);
            ++kind;
        }

        if (!IsZimmerFrei(newZimmerNr, newVon, newBis)) {
            message = QStringLiteral("Zimmer ") + QString::number(newZimmerNr) +
                      QStringLiteral(" ist gewünschten Zeitraum nicht mehr frei!");
            throw EAbort(QString());
        }

        tbBelegung->Insert();
        assignSnapshot(tbBelegung, snapshots.first());
        tbBelegung->FieldByName(kZimmerNr)->SetAsInteger(newZimmerNr);
        tbBelegung->FieldByName(kVon)->SetAsDateTime(newVon);
        tbBelegung->FieldByName(kBis)->SetAsDateTime(newBis);
        tbBelegung->Post();
        tbBelegung->Edit();

        // The copied guests get new numbers; their services must follow them.
        QHash<int, int> newPersonNr;
        for (const Snapshot& s : std::as_const(snapshots)) {
            if (s.kind == 0)
                continue;
            TTable* detail = s.kind == 1 ? tbWohnt : s.kind == 2 ? tbLstStd : tbLstZus;
            detail->Insert();
            assignSnapshot(detail, s);
            detail->FieldByName(kZimmerNr)->SetAsInteger(newZimmerNr);
            const QVariant person = s.values.value(kPersonNr);
            if (s.kind != 1 && !person.isNull() && newPersonNr.contains(person.toInt()))
                detail->FieldByName(kPersonNr)->SetAsInteger(newPersonNr.value(person.toInt()));
            detail->Post();
            if (s.kind == 1 && !person.isNull())
                newPersonNr.insert(person.toInt(), detail->FieldByName(kPersonNr)->AsInteger());
        }

        if (!tbBelegung->Locate(kBelegungKey, oldKey))
            throw EAbort(QString());
        tbBelegung->Delete();
        transaction.Commit();
        ok = true;
    } catch (const std::exception&) {
        // reported above where the user must know; an engine error such as the booking
        // holding the new room already only makes the move fail
    }
    m_moving = false;
    if (!message.isEmpty())
        MessageDlg(message, mtError, mbCancel);
    try {
        tbBelegung->Cancel();
        tbBelegung->Locate(kBelegungKey, ok ? QVariantList{buchNr, kndNr, newZimmerNr} : oldKey);
        if (!savedIndexFields.isEmpty())
            tbBuchung->SetIndexFieldNames(savedIndexFields);
        else
            tbBuchung->SetIndexName(savedIndexName);
    } catch (const std::exception&) {
        // the move itself is decided; only the position is lost
    }
    tbWohnt->EnableControls();
    TelGeb()->ExportBelegung();
    return ok;
}

// ---------------------------------------------------------------- confirmation

void TDMBuchung::CloseBuchungDruck()
{
    DruckPositionen.clear();
}

bool TDMBuchung::PrintBuchung()
{
    bool printed = false;
    if (BuchungDrucken)
        printed = BuchungDrucken(this);
    CloseBuchungDruck();
    return printed;
}

std::function<bool(TDMBuchung*)> TDMBuchung::BuchungDrucken;

// ---------------------------------------------------------------- routines

QObject* CreateDMBuchung(QObject* owner)
{
    auto* module = new TDMBuchung(owner);
    DMBuchung = module;
    return module;
}

void ChangeKunde(int oldKndNr, TTable* buchung, TTable* belegung)
{
    if (oldKndNr == 0)
        return;
    TField* knd = buchung->FieldByName(kKndNr);
    const QVariant neu = knd->Value();
    knd->SetAsInteger(oldKndNr); // the occupancies follow the old customer
    if (!belegung->IsEmpty()) {
        MessageDlg(SKundeNichtAenderbar, mtInformation, mbOK);
        return;
    }
    knd->SetValue(neu);
}

bool ChangeBelegungszeit(TTable* belegung, TDateTime newVon, TDateTime newBis)
{
    const qint64 von = DateTimeToMSecs(newVon);
    const qint64 bis = DateTimeToMSecs(newBis);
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
    if (bis > DateTimeToMSecs(oldVon) && von < DateTimeToMSecs(oldBis)) {
        // only the time added: the occupancy never conflicts with itself
        if (von < DateTimeToMSecs(oldVon))
            frei = IsZimmerFrei(zimmer, newVon, oldVon);
        if (frei && bis > DateTimeToMSecs(oldBis))
            frei = IsZimmerFrei(zimmer, oldBis, newBis);
    } else {
        frei = IsZimmerFrei(zimmer, newVon, newBis);
    }
    if (frei) {
        belegung->FieldByName(kVon)->SetAsDateTime(newVon);
        belegung->FieldByName(kBis)->SetAsDateTime(newBis);
        belegung->Post();
        transaction.Commit();
    } else {
        belegung->Cancel();
    }
    }
    if (!frei)
        MessageDlg(SBelegungszeitBelegt, mtError, mbCancel);
    return frei;
}
