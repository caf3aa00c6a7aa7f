/*
 * Keeps the process-wide hotel settings in step with the record of the hotel table.
 * LoadHotelSettings reads the first record, inserting defaults when the table is empty. When asked
 * to propagate, it pushes a changed net-price setting into the flag columns of the room and
 * service tables through SetNettoFlags, and only then applies the record to HotelSettings and the
 * currency symbol. SaveHotelData posts the edited record and reloads with propagation inside one
 * transaction, restoring the previous settings and the user's entries on failure. SetNettoFlags
 * joins a running transaction or runs its own, and refreshes the shared tables only after its own
 * commit.
 */
#include "HotelSettings.h"

#include "DBTables.h"
#include "Datenbank.h"
#include "SysUtils.h"

#include <QVector>

THotelSettings HotelSettings;

const QString SDefaultHotelName = QStringLiteral("Bitte Hotelnamen eintragen.");

namespace {

TField* F(TDataSet* ds, const char* name)
{
    return ds->FieldByName(QString::fromUtf8(name));
}

void InsertDefaultRecord(TTable* firma)
{
    firma->Insert();
    F(firma, "Name1")->SetAsString(SDefaultHotelName);
    F(firma, "Land")->SetAsString(QStringLiteral("DE"));
    // Defaults: check-in at 11:00, check-out at 10:00, tax codes 1 and 2, gross prices.
    F(firma, "CheckInZeit")->SetAsDateTime(EncodeTime(11, 0, 0, 0));
    F(firma, "CheckOutZeit")->SetAsDateTime(EncodeTime(10, 0, 0, 0));
    F(firma, "Preisangleichung")->SetAsBoolean(true);
    F(firma, "VorgabeStKZ")->SetAsInteger(1);
    F(firma, "VorgabeStKZLogis")->SetAsInteger(2);
    F(firma, "Nettopreise")->SetAsBoolean(false);
    // The current currency symbol is used, so applying the new record leaves money formats as they
    // were.
    F(firma, "WaehrungKZ")->SetAsString(FormatSettings().CurrencyString);
    firma->Post();
}

THotelSettings ReadRecord(TTable* firma)
{
    THotelSettings s;
    s.Saison1Von = F(firma, "Saison1 von")->AsDateTime();
    s.Saison1Bis = F(firma, "Saison1 bis")->AsDateTime();
    s.Saison2Von = F(firma, "Saison2 von")->AsDateTime();
    s.Saison2Bis = F(firma, "Saison2 bis")->AsDateTime();
    s.CheckInZeit = F(firma, "CheckInZeit")->AsDateTime();
    s.CheckOutZeit = F(firma, "CheckOutZeit")->AsDateTime();
    s.Preisangleichung = F(firma, "Preisangleichung")->AsBoolean();
    s.VorgabeStKZ = F(firma, "VorgabeStKZ")->AsInteger();
    s.VorgabeStKZLogis = F(firma, "VorgabeStKZLogis")->AsInteger();
    s.WaehrungKZ = F(firma, "WaehrungKZ")->AsString();
    s.ZweitWKurs = F(firma, "ZweitWKurs")->AsFloat();
    s.ZweitWKZ = F(firma, "ZweitWKZ")->AsString();
    s.Land = F(firma, "Land")->AsString();
    s.NettoPreise = F(firma, "Nettopreise")->AsBoolean();
    s.DruckName1 = F(firma, "Druckname1")->AsString();
    s.DruckName2 = F(firma, "Druckname2")->AsString();
    return s;
}

void Apply(const THotelSettings& s)
{
    HotelSettings = s;
    // HotelSettings and the currency symbol change together, and only here.
    FormatSettings().CurrencyString = s.WaehrungKZ;
}

// One table on dm's database whose rows get the flag, row by row, each through
// edit and post so that a row locked by another workstation stops the rewrite.
void RewriteTable(TDM* dm, const char* tableName, bool unbilledOnly, bool netto)
{
    // A table of its own on dm's database, so the cursors of the shared tables are not moved.
    TTable table;
    table.setObjectName(QStringLiteral("tbNetto"));
    table.SetDatabase(dm->DB.get());
    table.SetTableName(QString::fromUtf8(tableName));
    table.Open();
    TField* flag = F(&table, "Netto");
    // The billed check applies only to the booked-service tables; billed rows keep their flag.
    TField* billed = unbilledOnly ? F(&table, "Abgerechnet") : nullptr;
    for (table.First(); !table.Eof(); table.Next()) {
        if (billed && billed->AsBoolean())
            continue;
        table.Edit();
        try {
            flag->SetAsBoolean(netto);
            table.Post();
        } catch (...) {
            // The edit is cancelled before rethrowing, so the table is not destroyed while still
            // in edit.
            table.Cancel();
            throw;
        }
    }
    table.Close();
}

// The shared tables show the flags as written once the change is committed.
void RefreshSharedTables(TDM* dm)
{
    for (TTable* table : {dm->tbZimmer, dm->tbStdLeist, dm->tbZusLeist, dm->tbLstZus, dm->tbLstStd})
        if (table)
            table->RefreshWhileBrowsing();
}

} // namespace

void SetNettoFlags(TDM* dm, bool netto)
{
    TDatabase* db = dm->DB.get();
    // Called from SaveHotelData inside its transaction, this is false: no commit and no refresh
    // here, as the caller handles both.
    const bool ownTransaction = !db->InTransaction();
    if (ownTransaction)
        db->StartTransaction();
    try {
        RewriteTable(dm, "ZIMMER.DB", false, netto);
        RewriteTable(dm, "Stdleist.DB", false, netto);
        RewriteTable(dm, "Zusleist.db", false, netto);
        RewriteTable(dm, "LstZus.DB", true, netto);
        RewriteTable(dm, "LstStd.DB", true, netto);
        if (ownTransaction)
            db->Commit();
    } catch (...) {
        if (ownTransaction)
            db->Rollback();
        throw;
    }
    if (ownTransaction)
        RefreshSharedTables(dm);
}

void LoadHotelSettings(TDM* dm, bool propagate)
{
    TTable* firma = dm->tbFirma;
    firma->First();
    if (firma->IsEmpty())
        InsertDefaultRecord(firma);
    const THotelSettings loaded = ReadRecord(firma);
    // Compared with the last loaded value, so that only a change made here is propagated.
    const bool nettoChanged = loaded.NettoPreise != HotelSettings.NettoPreise;
    if (propagate && nettoChanged)
        SetNettoFlags(dm, loaded.NettoPreise);
    Apply(loaded);
}

void LoadHotelSettings(bool propagate)
{
    LoadHotelSettings(DM, propagate);
}

void SaveHotelData(TDM* dm)
{
    TTable* firma = dm->tbFirma;
    TDatabase* db = dm->DB.get();
    const THotelSettings before = HotelSettings;
    const QString currencyBefore = FormatSettings().CurrencyString;
    const bool inserting = firma->State() == dsInsert;
    // The user's entries are captured before the post, because the rollback and refresh would
    // replace them.
    QVector<QVariant> entered;
    for (int i = 0; i < firma->FieldCount(); ++i)
        entered << firma->Fields(i)->Value();

    db->StartTransaction();
    try {
        firma->Post();
        LoadHotelSettings(dm, true);
        db->Commit();
    } catch (...) {
        db->Rollback();
        HotelSettings = before;
        FormatSettings().CurrencyString = currencyBefore;
        // Only when the post itself went through; a failed post leaves the record in edit with the
        // entries still in place.
        if (firma->State() == dsBrowse) {
            // The post was undone with the rest: back to the stored record, in edit
            // with what the user entered.
            try {
                firma->Refresh();
                // A new record, or a table that is empty after the refresh, goes back into insert
                // rather than edit.
                if (inserting || firma->IsEmpty())
                    firma->Insert();
                else
                    firma->Edit();
                for (int i = 0; i < firma->FieldCount(); ++i) {
                    TField* f = firma->Fields(i);
                    // Only writable data fields are restored; calculated and lookup fields are
                    // left alone.
                    if (f->FieldKind() == TFieldKind::fkData && !f->ReadOnly())
                        f->SetValue(entered.value(i));
                }
            } catch (...) {
                // the first failure is the one to report
            }
        }
        throw;
    }
    // The refresh runs only after the commit, so the shared tables show the flags as stored.
    RefreshSharedTables(dm);
}
