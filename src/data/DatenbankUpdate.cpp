// Version check of the data directory and the upgrade chain to the current version.
#include "ConfigStatus.h"
#include "Cursors.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "SysUtils.h"

namespace {

// Shown by an upgrade step whose data change failed, before the error travels on.
const QString kUpdateFailed = QStringLiteral(
    "Fehler bei der Datenbankaktualisierung! Bitte setzen Sie sich mit unserem Kundensupport in Verbindung.");

void showSuccess()
{
    MessageDlg(QStringLiteral("Die Datenbankaktualisierung war erfolgreich."), mtInformation, mbOK);
}

} // namespace

namespace {

// What the version check may call "invalid or too old": a missing database or
// version table, a version row that cannot be read. A data directory that cannot
// be read or written (read-only, full, damaged file) is reported as what it is.
bool isVersionFault(const std::exception& e)
{
    // Any non-engine exception counts as a version fault; of engine errors, only a missing table
    // or field does, and every other one is rethrown.
    const auto* engine = dynamic_cast<const EDBEngineError*>(&e);
    return !engine || engine->ErrorCode() == DBIERR_NOSUCHTABLE || engine->ErrorCode() == DBIERR_FIELDNOTFOUND;
}

} // namespace

int TDM::CheckDBVersion()
{
    int result = 0;
    try {
        // A temporary connection of its own on the configured directory, so the check runs before
        // DB is opened.
        TDatabase check;
        check.SetDatabaseName(QStringLiteral("VS_Check"));
        check.SetDirectory(CfgStatus ? CfgStatus->DatabaseDir : ActiveDatabaseDir);
        check.Open();
        {
            TTable version;
            version.SetDatabase(&check);
            version.SetTableName(QStringLiteral("Version.DB"));
            version.Open();
            // An empty version table leaves DBVersion unchanged; OpenDatabase has set it to 0, so
            // the result is -1.
            if (!version.IsEmpty()) {
                version.First();
                DBVersion = version.FieldByName(QStringLiteral("DBVersion"))->AsInteger();
            }
            version.Close();
        }
        check.Close();
        // For example, 200912 gives -1, 201300 gives 1 and 201003 gives 0, with the upgrade
        // following in OpenDatabase.
        if (DBVersion < 201000)
            result = -1;
        else if (DBVersion > CurrentDBVersion)
            result = 1;
    } catch (const std::exception& e) {
        if (!isVersionFault(e))
            throw;
        result = -1;
    }
    return result;
}

int TDM::SetDBVersion(TTable* table, int version)
{
    try {
        table->Open();
        table->First();
        table->Edit();
        table->FieldByName(QStringLiteral("DBVersion"))->SetAsInteger(version);
        table->Post();
        table->Close();
    } catch (...) {
        // A failure cancels any pending edit and closes the table before rethrowing, so the table
        // is never left in edit.
        if (table->Active() && table->State() != dsBrowse)
            table->Cancel();
        table->Close();
        throw;
    }
    return version;
}

void TDM::UpdateDatabase()
{
    bool failed = false;
    {
        TTable table(this);
        table.SetDatabase(DB.get());
        table.SetTableName(QStringLiteral("Version.db"));
        try {
            // Versions below 201001 only get the version written; no data step belongs to them.
            if (DBVersion < 201001) {
                try {
                    DBVersion = SetDBVersion(&table, 201001);
                } catch (const std::exception&) {
                    failed = true;
                }
            }
            // A step runs only while no earlier one failed and DBVersion is below its target;
            // starting at 201002, the 201003 and 201201 steps run in that order.
            const struct {
                int target;
                void (TDM::*step)();
            } steps[] = {{201002, &TDM::UpdateDB201002}, {201003, &TDM::UpdateDB201003}, {201201, &TDM::UpdateDB201201}};
            for (const auto& s : steps) {
                if (failed || DBVersion >= s.target)
                    continue;
                try {
                    (this->*s.step)();
                    // The version is written after each step, so a later failure keeps the
                    // versions already reached.
                    DBVersion = SetDBVersion(&table, s.target);
                } catch (const std::exception&) {
                    failed = true;
                }
            }
        } catch (...) {
        }
    }
    // Any failed step or version write ends the upgrade with the silent abort, after the version
    // table has been destroyed.
    if (failed)
        Abort();
}

bool TDM::askUpdateStep(const QString& label)
{
    // Only Yes continues; No and Cancel both make the step abort.
    return MessageDlg(Format(QStringLiteral("Die Datenbank muss aufgrund der durchgeführten Programmaktualisierung auf "
                                            "Version %s umgestellt werden.\r\rJetzt starten?"),
                             {label}),
                      mtInformation, mbYesNoCancel) == mrYes;
}

void TDM::UpdateDB201002()
{
    if (!askUpdateStep(QStringLiteral("2010.02")))
        Abort();
    TCursorGuard cursor(crHourGlass);
    // The reset and the recount belong together: either every occupancy has its
    // count afterwards or none was touched.
    DB->StartTransaction();
    try {
        // After the reset, each Wohnt row whose booking, customer and room key finds an occupancy
        // adds one, so two residents give a count of 2; rows without a match are skipped.
        DB->ExecSQL(QStringLiteral("update \"BELEGUNG\" set \"Personenzahl\"=0"));
        TTable wohnt(this);
        wohnt.SetDatabase(DB.get());
        wohnt.SetTableName(QStringLiteral("Wohnt.db"));
        TTable belegung(this);
        belegung.SetDatabase(DB.get());
        belegung.SetTableName(QStringLiteral("Belegung.db"));
        wohnt.Open();
        belegung.Open();
        try {
            TField* buchNr = wohnt.FieldByName(QStringLiteral("Buch-Nr."));
            TField* kndNr = wohnt.FieldByName(QStringLiteral("Knd-Nr."));
            TField* zimmerNr = wohnt.FieldByName(QStringLiteral("Zimmer-Nr."));
            TField* personen = belegung.FieldByName(QStringLiteral("Personenzahl"));
            for (wohnt.First(); !wohnt.Eof(); wohnt.Next()) {
                if (belegung.FindKey({buchNr->AsInteger(), kndNr->AsInteger(), zimmerNr->AsInteger()})) {
                    belegung.Edit();
                    personen->SetAsInteger(personen->AsInteger() + 1);
                    belegung.Post();
                }
            }
        } catch (...) {
            MessageDlg(kUpdateFailed, mtError, mbOK);
            throw;
        }
        DB->Commit();
    } catch (...) {
        // A rollback happens only while the transaction is still running.
        if (DB->InTransaction())
            DB->Rollback();
        throw;
    }
    showSuccess();
}

void TDM::UpdateDB201003()
{
    if (!askUpdateStep(QStringLiteral("2010.03")))
        Abort();
    TCursorGuard cursor(crHourGlass);
    try {
        // A column added by an earlier run whose version write failed: only the version is missing.
        const TableDef def = DB->GetTableDef(QStringLiteral("BELEGUNG"));
        bool exists = false;
        // Column names are compared without regard to case.
        for (const FieldDef& f : def.fields)
            exists = exists || f.name.compare(QStringLiteral("EqStatus"), Qt::CaseInsensitive) == 0;
        if (!exists)
            DB->AddField(QStringLiteral("BELEGUNG"), FieldDef{QStringLiteral("EqStatus"), TFieldType::ftInteger, 0, false, {}});
    } catch (...) {
        MessageDlg(kUpdateFailed, mtError, mbOK);
        throw;
    }
    showSuccess();
}

void TDM::UpdateDB201201()
{
    // The 2012.01 step changes no data; it only asks for confirmation, and UpdateDatabase writes
    // the version.
    if (!askUpdateStep(QStringLiteral("2012.01")))
        Abort();
    showSuccess();
}
