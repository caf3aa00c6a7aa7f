/*
 * Builds the central data module and runs its opening and closing. The constructor creates the
 * database object and its tables, and hooks numbering onto inserts. OpenDatabase then works
 * through fixed steps: users, version check, connection, upgrade, VAT rates and number ranges, all
 * tables including those of the registered data modules, and hotel settings. Each step first sets
 * OpenError, so a failure leaves the code of the step it stopped in, and any exception closes
 * everything opened so far. Free functions show engine errors, probe a data directory and build
 * module tables.
 */
#include "Datenbank.h"
#include "ConfigStatus.h"
#include "DBTables.h"
#include "Dialogs.h"
#include "HotelSettings.h"
#include "Messages.h"
#include "Mwst.h"
#include "NumKreis.h"
#include "Paths.h"
#include "ServerConfig.h"
#include "Splash.h"
#include "SysUtils.h"
#include "UserVerw.h"

// Cleared by the destructor only when it points to the instance being destroyed.
TDM* DM = nullptr;
QPointer<QObject> BPWindowHandle;
const QString SAbortText = QStringLiteral("Operation abgebrochen");

// When left empty, OpenDatabase falls back to ::LoadHotelSettings(this, false).
std::function<void(TDM*)> TDM::LoadHotelSettings;

namespace {

// Raises the silent abort with its text, as the opening records it.
[[noreturn]] void abortOpening()
{
    throw EAbort(SAbortText);
}

} // namespace

QString ExceptionText(const std::exception& e)
{
    // Exceptions of the Exception hierarchy give their own Message(); any other std::exception
    // gives what(), decoded as local 8-bit text.
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

QList<TDataModuleFactory>& TDM::DataModuleFactories()
{
    // A function-local static is built on first use, so factories registered before the first
    // opening are never lost to static initialisation order.
    static QList<TDataModuleFactory> factories;
    return factories;
}

TTable* TDM::addTable(const char* component, const char* tableName)
{
    // The table is a direct child of this module; CloseDatabase and FlushTables find the tables
    // through exactly that parentage.
    auto* table = new TTable(this);
    table->setObjectName(QString::fromLatin1(component));
    table->SetDatabaseName(QStringLiteral("dbHotel"));
    table->SetTableName(QString::fromUtf8(tableName));
    return table;
}

TDM::TDM(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DM"));
    ConnectAllowed = false;
    DB = std::make_unique<TDatabase>();
    DB->setObjectName(QStringLiteral("DB"));
    DB->SetDatabaseName(QStringLiteral("dbHotel"));
    // The directory is chosen at connect time, so it depends on ConnectAllowed when the connection
    // is made rather than when the hook was set.
    DB->BeforeConnect = [this](TDatabase* db) { DBBeforeConnect(db); };

    tbAnrede = addTable("tbAnrede", "ANREDE.DB");
    tbBelegung = addTable("tbBelegung", "BELEGUNG.DB");
    tbBuchung = addTable("tbBuchung", "BUCHUNG.DB");
    tbFirma = addTable("tbFirma", "FIRMA.DB");
    tbKndAnsch = addTable("tbKndAnsch", "KNDANSCH.DB");
    tbKredBank = addTable("tbKredBank", "KREDBANK.DB");
    tbKunde = addTable("tbKunde", "KUNDE.DB");
    tbLand = addTable("tbLand", "LAND.DB");
    tbZusLeist = addTable("tbZusLeist", "Zusleist.db");
    tbLeistTyp = addTable("tbLeistTyp", "LEISTTYP.DB");
    tbRAnschr = addTable("tbRAnschr", "RANSCHR.DB");
    tbWohnt = addTable("tbWohnt", "WOHNT.DB");
    tbZimmer = addTable("tbZimmer", "ZIMMER.DB");
    tbZimmTyp = addTable("tbZimmTyp", "ZIMMTYP.DB");
    tbAusstatt = addTable("tbAusstatt", "Ausstatt.db");
    tbStdLeist = addTable("tbStdLeist", "Stdleist.DB");
    tbLstStd = addTable("tbLstStd", "LstStd.DB");
    tbLstZus = addTable("tbLstZus", "LstZus.DB");
    tbAbrArt = addTable("tbAbrArt", "AbrArt.DB");
    tbRechnung = addTable("tbRechnung", "Rechnung.DB");
    tbRechDet = addTable("tbRechDet", "RechDet.DB");
    tbQVStatus = addTable("tbQVStatus", "QVStatus.DB");
    setupFields();

    // Inserts into these eight tables receive their numbers from the number ranges just before
    // they are posted.
    for (TTable* numbered : {tbBuchung, tbKunde, tbRAnschr, tbWohnt, tbLstStd, tbLstZus, tbRechnung, tbRechDet})
        numbered->BeforePost = [this](TDataSet* ds) { SetTableNum(ds); };

    // DMCreate
    DBVersion = 0;
    OpenError = 0;
    OpenErrorText.clear();
    // Without a configuration status, the directory stays empty.
    ActiveDatabaseDir = CfgStatus ? CfgStatus->DatabaseDir : QString();
    IsOpen = false;
    // Decided once, at construction, by the file's presence in the program directory; only then
    // does an opening call CheckQuorvelStatus.
    QuorvelEnabled = FileExists(ProgramDir() + QStringLiteral("quorvel.dat"));
}

void TDM::setupFields()
{
    // Components with persistent fields expose only those.
    for (const char* name : {"Nummer", "Knd-Nr.", "Angetreten", "Abgereist", "Abgerechnet", "Abrech.-Datum", "Reserv.-Datum",
                             "Anzahlung", "Bemerkung"})
        tbBuchung->AddField(QString::fromUtf8(name));
    tbBuchung->FieldByName(QStringLiteral("Abgerechnet"))->SetDisplayValues(QStringLiteral("Ja;Nein"));
    tbBuchung->FieldByName(QStringLiteral("Reserv.-Datum"))->SetDisplayFormat(QStringLiteral("ddddd"));

    for (const char* name : {"Nummer", "Bezeichnung", "Typ", "Etage", "Personen", "Ausstattung", "Normalpreis", "Saisonpreis",
                             "Abrechnungsart", "Kosten pro Tag", "Aktiv", "Rechnungstext", "Bemerkung", "Normalpreis p.P.",
                             "Saisonpreis p.P.", "StKz", "Netto"})
        tbZimmer->AddField(QString::fromUtf8(name));
    // Nummer and Typ are marked required, and Typ is labelled "Kategorie".
    tbZimmer->FieldByName(QStringLiteral("Nummer"))->SetRequired(true);
    tbZimmer->FieldByName(QStringLiteral("Typ"))->SetRequired(true);
    tbZimmer->FieldByName(QStringLiteral("Typ"))->SetDisplayLabel(QStringLiteral("Kategorie"));
    tbZimmer->FieldByName(QStringLiteral("Aktiv"))->SetDisplayValues(QStringLiteral("Ja;Nein"));

    for (const char* name : {"Nummer", "Bezeichnung", "Intervall"})
        tbAbrArt->AddField(QString::fromUtf8(name));

    // Display formats of the tables that expose all their fields are set once they are open.
    tbKunde->AfterOpen = [](TDataSet* ds) {
        for (const char* name : {"Geb.-Datum", "Letzte Buchung"})
            if (TField* f = ds->FindField(QString::fromUtf8(name)))
                f->SetDisplayFormat(QStringLiteral("ddddd"));
        if (TField* f = ds->FindField(QStringLiteral("Serienbrief")))
            f->SetDisplayValues(QStringLiteral("Ja;Nein"));
    };
    // Every date field of the hotel data is shown with "dd/mm", and every time field with "t".
    tbFirma->AfterOpen = [](TDataSet* ds) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields(i);
            if (f->DataType() == TFieldType::ftDate)
                f->SetDisplayFormat(QStringLiteral("dd/mm"));
            else if (f->DataType() == TFieldType::ftTime)
                f->SetDisplayFormat(QStringLiteral("t"));
        }
    };
}

TDM::~TDM()
{
    // Closing first releases the modules, number ranges and connection before the members are
    // destroyed.
    CloseDatabase();
    if (DM == this)
        DM = nullptr;
}

void TDM::DBBeforeConnect(TDatabase* db)
{
    // Until an opening allows it, a connect gets an empty directory instead of the data directory.
    if (!ConnectAllowed) {
        db->SetDirectory(QString());
        return;
    }
    db->SetDirectory(ActiveDatabaseDir);
}

bool TDM::OpenDatabase()
{
    // A second call on an open module returns true without checking anything again.
    if (IsOpen)
        return true;
    DBVersion = 0;
    OpenError = 0;
    OpenErrorText.clear();
    ConnectAllowed = true;
    bool tableTextSet = false;
    const QString dataDir = CfgStatus ? CfgStatus->DatabaseDir : ActiveDatabaseDir;
    try {
        // Step codes: 1 users, 2 version check and connection, 5 too old, 6 newer, 99 upgrade, 3
        // VAT rates and number ranges, 4 tables, modules and settings, 0 success.
        OpenError = 1;
        UserVerwaltung = std::make_unique<TUserVerw>();
        if (!UserVerwaltung->Load(dataDir))
            abortOpening();

        // A failure of the data directory itself raises from the check: the engine's message, code 2.
        OpenError = 2;
        // The check also fills DBVersion, which decides below whether an upgrade runs.
        const int check = CheckDBVersion();
        if (check == -1) {
            OpenError = 5;
            CloseSplash();
            MessageDlg(QStringLiteral("Die Datenbank ist ungültig oder die Version ist zu alt. Bitte setzen Sie sich mit "
                                      "unserem Kundensupport in Verbindung."),
                       mtError, mbOK);
            abortOpening();
        }
        if (check == 1) {
            OpenError = 6;
            CloseSplash();
            MessageDlg(QStringLiteral("Die Datenbank ist von einer neueren Programmversion und kann nicht geöffnet werden. "
                                      "Bitte setzen Sie sich mit unserem Kundensupport in Verbindung."),
                       mtError, mbOK);
            abortOpening();
        }

        OpenError = 2;
        DB->Open();

        OpenError = 99;
        // For example, a version of 201002 against 201201 runs the 2010.03 and 2012.01 steps; the
        // splash is closed before their dialogs appear.
        if (DBVersion != CurrentDBVersion) {
            CloseSplash();
            UpdateDatabase();
        }

        OpenError = 3;
        MwstSaetze = std::make_unique<TMwst>(QStringLiteral("dbHotel"));
        NummernKreise = std::make_unique<TNummernKreise>(QStringLiteral("dbHotel"), QStringLiteral("Nummern.db"));
        if (!NummernKreise->Open())
            abortOpening();

        OpenError = 4;
        QString errorText;
        // The table error text is kept, and tableTextSet stops the catch from replacing it with
        // the abort text.
        if (!OpenAllTables(this, errorText)) {
            OpenErrorText = errorText;
            tableTextSet = true;
            abortOpening();
        }
        // A module that cannot be created ends the opening: later parts rely on every
        // one of them, and an opening that reported success without it would fail later.
        for (const TDataModuleFactory& factory : DataModuleFactories())
            m_dataModules.append(factory.create(this));
        for (int i = 0; i < m_dataModules.size(); ++i) {
            // A module that was already deleted reads as null through its QPointer and is skipped.
            if (!m_dataModules[i] || !DataModuleFactories().value(i).openTables)
                continue;
            if (!OpenAllTables(m_dataModules[i], errorText)) {
                OpenErrorText = errorText;
                tableTextSet = true;
                abortOpening();
            }
        }

        // A failure here must not leave a closed module that reports success.
        OpenError = 4;
        // The fallback loads without propagation, so an opening never rewrites the "Netto" flags.
        if (LoadHotelSettings)
            LoadHotelSettings(this);
        else
            ::LoadHotelSettings(this, false);
        if (QuorvelEnabled)
            CheckQuorvelStatus();

        OpenError = 0;
        // IsOpen becomes true only after every step has succeeded.
        IsOpen = true;
        return true;
    } catch (const std::exception& e) {
        if (!tableTextSet)
            OpenErrorText = ExceptionText(e);
        // The partial opening is undone, while OpenError keeps the failing step's code.
        CloseDatabase();
        return false;
    }
}

void TDM::CloseDatabase()
{
    // Data modules in reverse order of creation.
    for (int i = static_cast<int>(m_dataModules.size()) - 1; i >= 0; --i)
        delete m_dataModules[i].data();
    m_dataModules.clear();
    NummernKreise.reset();
    MwstSaetze.reset();
    UserVerwaltung.reset();
    // Only DM's own tables are closed here, and DB stays allocated so that a later opening can
    // reconnect.
    for (TTable* table : findChildren<TTable*>(QString(), Qt::FindDirectChildrenOnly))
        table->Close();
    DB->Close();
    IsOpen = false;
}

void TDM::SetTableNum(TDataSet* dataSet)
{
    auto* table = qobject_cast<TTable*>(dataSet);
    // Only a TTable in insert state gets numbers; editing an existing row keeps its number.
    if (!table || dataSet->State() != dsInsert)
        return;
    // A refused assignment aborts the post; while the number ranges are closed, the post goes
    // ahead without one.
    if (NummernKreise && !NummernKreise->AssignNumbers(dataSet))
        Abort();
}

void TDM::FlushTables()
{
    // Every post is written at once; the call stays for the idle handler's contract.
    if (!DB || !DB->Connected())
        return;
    for (TTable* table : findChildren<TTable*>(QString(), Qt::FindDirectChildrenOnly))
        if (table->Active())
            table->FlushBuffers();
}

int TDM::GetActiveUserCount()
{
    try {
        // -1 separates "cannot tell" (no connection or an engine error) from zero sessions.
        if (!DB->Connected())
            return -1;
        return static_cast<int>(DB->ActiveSessions().size());
    } catch (const std::exception&) {
        return -1;
    }
}

void TDM::GetActiveUserNames(QStringList& list, bool unique)
{
    list.clear();
    for (const TSessionInfo& session : DB->ActiveSessions()) {
        // With unique, the sessions A, B, A give [A, B]; without it they give all three.
        if (unique && list.contains(session.UserName))
            continue;
        list << session.UserName;
    }
}

void TDM::CheckQuorvelStatus()
{
    // Only a missing row 1 is created: every flag false, and the complete-update time set to Now()
    // minus 10.
    if (tbQVStatus->Locate(QStringLiteral("Key"), 1))
        return;
    tbQVStatus->Insert();
    tbQVStatus->FieldByName(QStringLiteral("Key"))->SetAsInteger(1);
    for (const char* flag : {"QVTitel", "QVZimmer", "QVBuchung", "QVBuchungDel"})
        tbQVStatus->FieldByName(QString::fromLatin1(flag))->SetAsBoolean(false);
    tbQVStatus->FieldByName(QStringLiteral("QVKomplettUpdate"))->SetAsDateTime(Now() - 10);
    tbQVStatus->Post();
}

QString TDM::HotelName() const
{
    // Closed, inactive or empty hotel data, and a missing "Name1" column, all give an empty name.
    if (!IsOpen || !tbFirma->Active() || tbFirma->IsEmpty())
        return QString();
    TField* name = tbFirma->FindField(QStringLiteral("Name1"));
    return name ? name->AsString().trimmed() : QString();
}

void PostBPRefresh()
{
    // The QPointer turns null once the window is destroyed, so no message goes to a dead window.
    if (BPWindowHandle)
        PostMessage(BPWindowHandle, WM_BPREFRESH, 0, 0);
}

void HandleDBEngineError(const std::exception& e)
{
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(&e)) {
        // Three engine codes get their own texts; every other error, engine or not, goes to
        // ShowExceptionMessage.
        switch (engine->ErrorCode()) {
        case DBIERR_KEYVIOL:
            MessageDlg(QStringLiteral("Datensatz mit dieser Nummer, Kürzel oder Namen existiert bereits! Bitte ändern Sie "
                                      "Ihre Eingabe."),
                       mtError, mbOK);
            return;
        case DBIERR_DETAILRECORDSEXIST:
            MessageDlg(QStringLiteral("Löschen oder ändern nicht möglich, da noch Verweise auf diesen Datensatz existieren."),
                       mtError, mbOK);
            return;
        case DBIERR_FOREIGNKEYERR:
            MessageDlg(QStringLiteral("Angaben für Auswahlfeld unvollständig. Bitte Angaben ergänzen."), mtError, mbOK);
            return;
        default:
            break;
        }
    }
    ShowExceptionMessage(e);
}

bool DataDirectoryHasDatabase(const QString& dir, QString* cannotOpen)
{
    // Cleared first, so an empty text afterwards means no open failure was seen.
    if (cannotOpen)
        cannotOpen->clear();
    // A folder naming a server holds that server's database also while it cannot be reached:
    // only the opening tells, and why not.
    if (!HasServerConfig(dir) && !TDatabase::DatabaseExists(dir))
        return false;
    try {
        // A separate probe connection leaves DM's own connection untouched.
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("VS_Probe"));
        db.SetDirectory(dir);
        db.Open();
        const bool ok = db.TableExists(QStringLiteral("Version.DB"));
        db.Close();
        return ok;
    } catch (const std::exception& e) {
        if (cannotOpen)
            *cannotOpen = ExceptionText(e);
        return false;
    }
}

TTable* NewModuleTable(QObject* owner, const char* component, const char* tableName)
{
    // Like addTable, but owned by the given module, so deleting the module in CloseDatabase
    // destroys its tables too.
    auto* table = new TTable(owner);
    table->setObjectName(QString::fromLatin1(component));
    table->SetDatabaseName(QStringLiteral("dbHotel"));
    table->SetTableName(QString::fromUtf8(tableName));
    return table;
}

TDataSource* NewModuleSource(QObject* owner, const char* component, TDataSet* dataSet)
{
    auto* source = new TDataSource(owner);
    source->setObjectName(QString::fromLatin1(component));
    source->SetDataSet(dataSet);
    return source;
}
