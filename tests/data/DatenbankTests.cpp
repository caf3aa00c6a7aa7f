/*
 * Tests the central data module's opening against data directories made by the setup and then
 * changed directly through the fixture's exec, setVersion and readVersion helpers. Each test
 * builds a directory and replaces the global module through newDM. It scripts the answers to
 * message boxes with ScriptedMessages, calls OpenDatabase and checks OpenError, OpenErrorText, the
 * texts shown and what is left open. Other tests cover the German texts for engine errors, the
 * administrator password rule of the setup routine and its command-line tool, and the stepwise
 * version upgrades, where each step is asked for and confirmed by its own message.
 */
#include "DmFixture.h"
#include "SmallDisk.h"

#include "Dialogs.h"
#include "Exceptions.h"
#include "UserVerw.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPointer>

using testing_support::ScriptedMessages;

namespace {

// Expected text when the version row is missing or the version is below what the module accepts;
// both cases show it once and then fail with code 5.
const QString kTooOld = "Die Datenbank ist ungültig oder die Version ist zu alt. Bitte setzen Sie sich mit unserem "
                        "Kundensupport in Verbindung.";
// Shown for a version above the current one, together with code 6.
const QString kTooNew = "Die Datenbank ist von einer neueren Programmversion und kann nicht geöffnet werden. Bitte setzen "
                        "Sie sich mit unserem Kundensupport in Verbindung.";

// Builds the upgrade question for one step, labelled year.number; for example, accepting
// question("2010.03") leaves 201003 in the Version table, as the decline test reads back.
QString question(const char* label)
{
    return QString("Die Datenbank muss aufgrund der durchgeführten Programmaktualisierung auf Version %1 umgestellt "
                   "werden.\n\nJetzt starten?")
        .arg(label);
}

// Shown after each accepted step; the upgrade tests answer it with mrOk.
const QString kSuccess = "Die Datenbankaktualisierung war erfolgreich.";

} // namespace

using DatenbankTest = DmFixture;

// Each case spoils a fresh directory in one way and expects its own OpenError code, plus exactly
// the message texts the opening shows before it gives up.
TEST_F(DatenbankTest, OpeningCodes)
{
    struct Case {
        const char* name;
        // Runs after makeDataDir and before the module is created, so the module only ever sees
        // the damaged directory.
        std::function<void(DatenbankTest&, const QString& dir)> prepare;
        // Expected OpenError: 1 without the user file, 3 without the number-range table, 4 for
        // another missing table, 5 too old or without a version row, 6 too new.
        int code;
        QStringList messages; // shown by the opening itself
        QString text;         // OpenErrorText; empty: only "not empty" is checked
    } cases[] = {
        {"no user files", [](DatenbankTest&, const QString& dir) { QFile::remove(dir + "usr.usv"); }, 1, {}, "Operation abgebrochen"},
        {"no version row", [](DatenbankTest& t, const QString& dir) { t.exec(dir, [](TDatabase& db) { db.ExecSQL("delete from \"Version\""); }); },
         5, {kTooOld}, "Operation abgebrochen"},
        {"too old", [](DatenbankTest& t, const QString& dir) { t.setVersion(dir, 200912); }, 5, {kTooOld}, "Operation abgebrochen"},
        {"too new", [](DatenbankTest& t, const QString& dir) { t.setVersion(dir, 201301); }, 6, {kTooNew}, "Operation abgebrochen"},
        {"no number ranges", [](DatenbankTest& t, const QString& dir) { t.exec(dir, [](TDatabase& db) { db.DropTable("Nummern"); }); },
         3, {}, "Operation abgebrochen"},
        {"one table missing", [](DatenbankTest& t, const QString& dir) { t.exec(dir, [](TDatabase& db) { db.DropTable("LAND"); }); },
         4, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory per case, so one case's damage never reaches the next; makeDataDir also
        // makes it the configured DatabaseDir.
        const QString dir = makeDataDir();
        c.prepare(*this, dir);
        ScriptedMessages messages;
        // One mrOk per expected message; cases without messages script none, so a box nobody
        // expected would have no answer.
        for (int i = 0; i < c.messages.size(); ++i)
            messages.Answer(mrOk);
        // newDM deletes the previous case's module first, so only one TDM exists at a time.
        TDM* dm = newDM();
        EXPECT_FALSE(dm->OpenDatabase());
        EXPECT_EQ(dm->OpenError, c.code);
        EXPECT_EQ(messages.Texts(), c.messages);
        // The missing-table case checks only that there is some text, because that text names the
        // table, as the next test shows.
        if (!c.text.isEmpty())
            EXPECT_EQ(dm->OpenErrorText, c.text);
        else
            EXPECT_FALSE(dm->OpenErrorText.isEmpty());
        // A failed opening leaves a closed module.
        EXPECT_FALSE(dm->IsOpen);
        // The user and number-range managers stay null, and the first table and the connection
        // stay closed.
        EXPECT_EQ(dm->UserVerwaltung, nullptr);
        EXPECT_EQ(dm->NummernKreise, nullptr);
        EXPECT_FALSE(dm->tbAnrede->Active());
        EXPECT_FALSE(dm->DB->Connected());
    }
}

// tbAnrede is opened before the missing QVStatus is reached, so this shows both that the error
// names the table and that what was already opened gets closed.
TEST_F(DatenbankTest, MissingTableReportsItsNameAndClosesWhatWasOpened)
{
    const QString dir = makeDataDir();
    exec(dir, [](TDatabase& db) { db.DropTable("QVStatus"); });
    TDM* dm = newDM();
    EXPECT_FALSE(dm->OpenDatabase());
    EXPECT_EQ(dm->OpenError, 4);
    EXPECT_TRUE(dm->OpenErrorText.contains("QVStatus", Qt::CaseInsensitive)) << dm->OpenErrorText.toStdString();
    EXPECT_FALSE(dm->tbAnrede->Active()); // opened before the failure, closed again
}

namespace {

// The engine's own failure when the version of dir is read.
TDBError engineFailure(const QString& dir)
{
    // Opens the Version table with a bare TTable outside the module and returns the engine's code
    // and message; if the open succeeds, a default TDBError comes back.
    try {
        DatenbankTest::exec(dir, [](TDatabase& db) {
            TTable version;
            version.SetDatabase(&db);
            version.SetTableName("Version.DB");
            version.Open();
        });
    } catch (const EDBEngineError& e) {
        return {e.ErrorCode(), e.Message()};
    }
    return {};
}

} // namespace

// A data directory that cannot be read or written is reported as what happened:
// code 2 with the engine's text, never the version message.
TEST_F(DatenbankTest, UnusableDataDirectoryIsReportedAsWhatHappened)
{
    // The cases overwrite the database file and fill or lock the disk, so they run only when
    // dbtest::OnServer is false.
    if (dbtest::OnServer()) GTEST_SKIP() << "spoils the embedded database file and its disk";
    struct Case {
        const char* name;
        bool ownDisk; // needs a file system of its own
        // Returns false when the damage could not be done; the ASSERT_TRUE below then stops the
        // test instead of checking an undamaged directory.
        std::function<bool(SmallDisk&, const QString& dir)> spoil;
        int code; // the engine's
    } cases[] = {
        {"damaged database file", false,
         [](SmallDisk&, const QString& dir) {
             QFile f(TDatabase::DatabaseFile(dir));
             // Overwrites the start of the file with 8192 bytes of 'x'; a failed open, a short
             // write or a failed flush makes the whole chain false.
             return f.open(QIODevice::WriteOnly) && f.write(QByteArray(8192, 'x')) == 8192 && f.flush();
         },
         DBIERR_OPENFAILED},
        {"read-only data directory", true, [](SmallDisk& disk, const QString&) { return disk.SetReadOnly(true); },
         DBIERR_READONLY},
        {"full disk", true, [](SmallDisk& disk, const QString&) { return disk.Fill(); }, DBIERR_DISKFULL},
    };
    // Set when a case that needs its own disk gets none mounted; the other cases still run, and
    // the skip at the end reports this.
    bool mountRefused = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A SmallDisk per iteration; cases with ownDisk false never pass its Dir on, so their
        // directory is made without a base.
        SmallDisk disk;
        if (c.ownDisk && !disk.Mounted()) {
            mountRefused = true;
            continue;
        }
        // CfgStatus is set by hand because makeDataDir takes no base directory.
        const QString dir = testing_support::NewDataDir(TDM::CurrentDBVersion, c.ownDisk ? disk.Dir() : QString());
        ASSERT_FALSE(dir.isEmpty());
        CfgStatus->DatabaseDir = dir;
        // The damage comes after the setup made the directory, so the setup itself ran on a usable
        // disk.
        ASSERT_TRUE(c.spoil(disk, dir));

        ScriptedMessages messages; // the opening itself shows nothing
        TDM* dm = newDM();
        EXPECT_FALSE(dm->OpenDatabase());
        // Each of these cases gives code 2, whatever the engine's own code was.
        EXPECT_EQ(dm->OpenError, 2) << dm->OpenErrorText.toStdString();
        EXPECT_TRUE(messages.Shown().isEmpty()) << messages.Texts().join("|").toStdString();
        // Reads the same failure again outside the module; the module's OpenErrorText must equal
        // the engine's message word for word.
        const TDBError failure = engineFailure(dir);
        EXPECT_EQ(failure.ErrorCode, c.code);
        EXPECT_EQ(dm->OpenErrorText.toStdString(), failure.Message.toStdString());
        EXPECT_FALSE(dm->IsOpen);
        // The module is deleted inside the iteration, before this case's SmallDisk leaves scope;
        // DM is reset so newDM and TearDown do not delete it again.
        delete DM;
        DM = nullptr;
    }
    if (mountRefused)
        GTEST_SKIP() << "no right to mount a small file system: read-only and full disk not tried";
}

// A later part's data module that cannot be made ends the opening like a table that
// cannot be opened; what was made before it is freed again.
TEST_F(DatenbankTest, DataModuleThatCannotBeCreatedEndsTheOpeningWithCode4)
{
    makeDataDir();
    // Puts the global factory list back when the scope ends, even if an assertion returns early,
    // so later tests get the normal modules.
    struct Restore {
        QList<TDataModuleFactory> saved = TDM::DataModuleFactories();
        ~Restore() { TDM::DataModuleFactories() = saved; }
    } restore;
    // QPointer becomes null once the object made by the first factory is deleted, which the check
    // below relies on.
    QPointer<QObject> first;
    // Two factories: the first makes a plain QObject under the owner it is given, the second
    // throws, so the opening fails after one module was already made.
    TDM::DataModuleFactories() = {
        {"DMErster", [&first](QObject* owner) { return first = new QObject(owner); }, true},
        {"DMZweiter", [](QObject*) -> QObject* { throw EDatabaseError("Modul konnte nicht erzeugt werden"); }, true},
    };
    ScriptedMessages messages;
    TDM* dm = newDM();
    EXPECT_FALSE(dm->OpenDatabase());
    EXPECT_EQ(dm->OpenError, 4);
    EXPECT_EQ(dm->OpenErrorText, "Modul konnte nicht erzeugt werden");
    EXPECT_FALSE(dm->IsOpen);
    // The first module was freed again when the second could not be made.
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(dm->tbAnrede->Active());
    EXPECT_TRUE(messages.Shown().isEmpty());
}

// The setup takes an administrator password of 4 to 20 characters, in the routine
// and in the setup tool; a refused one leaves nothing behind.
TEST_F(DatenbankTest, InitialAdministratorPasswordHasFourToTwentyCharacters)
{
    // Lengths 3, 4, 20, 21 and 0; only 4 and 20 are inside the 4-to-20 rule.
    const struct {
        QString password;
        bool accepted;
    } cases[] = {
        {"ab1", false}, {"ab12", true}, {QString(20, 'x'), true}, {QString(21, 'x'), false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.size());
        // A path under a fresh temporary directory that does not exist yet, so a refused password
        // can be shown to leave no directory behind.
        const QString dir = testing_support::NewTempDir("pw") + "/Daten/";
        QString error;
        EXPECT_EQ(testing_support::CreateTestDataDirectory(dir, c.password, TDM::CurrentDBVersion, &error), c.accepted)
            << error.toStdString();
        if (!c.accepted) {
            EXPECT_TRUE(error.contains("mindestens 4 und darf höchstens 20 Zeichen")) << error.toStdString();
            EXPECT_FALSE(QFileInfo::exists(dir));
            continue;
        }
        CfgStatus->DatabaseDir = dir;
        TDM* dm = newDM();
        ASSERT_TRUE(dm->OpenDatabase()) << dm->OpenErrorText.toStdString();
        const TUser* admin = dm->UserVerwaltung->Users.FindUser("ADMIN");
        ASSERT_NE(admin, nullptr);
        EXPECT_TRUE(admin->CheckPassword(c.password.toUpper())); // as the login edit types it
    }

    // The setup tool judged by exit code: "ab1" (3 characters) must end with 1 and write no user
    // file, "ab12" with 0.
    for (const auto& c : {std::pair<const char*, int>{"ab1", 1}, {"ab12", 0}}) {
        SCOPED_TRACE(c.first);
        const QString dir = testing_support::NewTempDir("pw-tool") + "/Daten";
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable is removed so the run depends only on the password given on the command
        // line, not on one inherited from the test's environment.
        env.remove("HOTEL_ADMIN_PASSWORD");
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(HOTEL_MKDATADIR), QStringList{dir, "--admin-password", c.first} + dbtest::ServerWordsWhenOnServer());
        // Waits for at most 120 seconds.
        ASSERT_TRUE(tool.waitForFinished(120000));
        EXPECT_EQ(tool.exitCode(), c.second) << tool.readAllStandardError().toStdString();
        // usr.usv is the user file whose absence gives code 1 in OpeningCodes; here it shows
        // whether the tool made the directory at all.
        EXPECT_EQ(QFileInfo::exists(dir + "/usr.usv"), c.second == 0);
    }
}

// A second OpenDatabase on an open module succeeds and keeps the same user manager; after
// CloseDatabase the module reports no users, and it can be opened again.
TEST_F(DatenbankTest, SuccessfulOpeningAndSecondCall)
{
    makeDataDir();
    TDM* dm = newDM();
    ASSERT_TRUE(dm->OpenDatabase()) << dm->OpenErrorText.toStdString();
    EXPECT_EQ(dm->OpenError, 0);
    EXPECT_TRUE(dm->OpenErrorText.isEmpty());
    // 201201 is the version the fully upgraded directory reaches in the upgrade tests, so the
    // setup makes a directory at this version.
    EXPECT_EQ(dm->DBVersion, 201201);
    EXPECT_TRUE(dm->IsOpen);
    ASSERT_NE(dm->UserVerwaltung, nullptr);
    EXPECT_NE(dm->UserVerwaltung->Users.FindUser("ADMIN"), nullptr);
    // Every TTable child of the module is active after a successful opening.
    for (TTable* t : dm->findChildren<TTable*>())
        EXPECT_TRUE(t->Active()) << t->objectName().toStdString();
    // Persistent fields only.
    EXPECT_EQ(dm->tbBuchung->FieldCount(), 9);
    EXPECT_EQ(dm->tbZimmer->FieldByName("Typ")->DisplayLabel(), "Kategorie");
    EXPECT_EQ(dm->tbZimmer->FindField("QVAktiv"), nullptr);

    // Raw pointer kept only to show that the second call does not replace the user manager.
    TUserVerw* users = dm->UserVerwaltung.get();
    EXPECT_TRUE(dm->OpenDatabase());
    EXPECT_EQ(dm->UserVerwaltung.get(), users);

    EXPECT_EQ(dm->GetActiveUserCount(), 1);
    QStringList names;
    dm->GetActiveUserNames(names, true);
    EXPECT_EQ(names.size(), 1);

    dm->CloseDatabase();
    EXPECT_FALSE(dm->IsOpen);
    EXPECT_EQ(dm->UserVerwaltung, nullptr);
    // A closed module answers -1 rather than 0.
    EXPECT_EQ(dm->GetActiveUserCount(), -1);
    EXPECT_TRUE(dm->OpenDatabase()); // and once more after closing
}

// LoadHotelSettings is a replaceable hook; an exception from it gives code 4 with the exception's
// message. TearDown sets the hook back to nullptr.
TEST_F(DatenbankTest, FailingHotelSettingsEndTheOpeningWithCode4)
{
    makeDataDir();
    TDM::LoadHotelSettings = [](TDM*) { throw EDatabaseError("Hoteldaten nicht lesbar"); };
    TDM* dm = newDM();
    EXPECT_FALSE(dm->OpenDatabase());
    EXPECT_EQ(dm->OpenError, 4);
    EXPECT_EQ(dm->OpenErrorText, "Hoteldaten nicht lesbar");
    EXPECT_FALSE(dm->IsOpen);
}

TEST_F(DatenbankTest, QuorvelStatusRowIsAddedOnce)
{
    makeDataDir();
    TDM* dm = newDM();
    ASSERT_TRUE(dm->OpenDatabase());
    const int before = dm->tbQVStatus->RecordCount();
    dm->CheckQuorvelStatus();
    dm->CheckQuorvelStatus();
    // Called twice, CheckQuorvelStatus adds at most one row: an empty table ends with 1, a filled
    // one keeps its count.
    EXPECT_EQ(dm->tbQVStatus->RecordCount(), before == 0 ? 1 : before);
    // The row it relies on has Key 1 and QVZimmer false.
    ASSERT_TRUE(dm->tbQVStatus->Locate("Key", 1));
    EXPECT_FALSE(dm->tbQVStatus->FieldByName("QVZimmer")->AsBoolean());
}

// The German text depends only on the error code: every case passes the same engine message, so
// the text cannot come from it, and the box is of type mtError.
TEST_F(DatenbankTest, EngineErrorsInGerman)
{
    struct Case {
        int code;
        QString text;
    } cases[] = {
        {DBIERR_KEYVIOL, "Datensatz mit dieser Nummer, Kürzel oder Namen existiert bereits! Bitte ändern Sie Ihre Eingabe."},
        {DBIERR_DETAILRECORDSEXIST, "Löschen oder ändern nicht möglich, da noch Verweise auf diesen Datensatz existieren."},
        {DBIERR_FOREIGNKEYERR, "Angaben für Auswahlfeld unvollständig. Bitte Angaben ergänzen."},
        {DBIERR_LOCKED, "Datensatz ist gesperrt."},
    };
    for (const Case& c : cases) {
        ScriptedMessages messages;
        // One mrOk answers the single error box.
        messages.Answer(mrOk);
        HandleDBEngineError(EDBEngineError(c.code, "Datensatz ist gesperrt"));
        EXPECT_EQ(messages.Texts(), QStringList({c.text})) << c.code;
        EXPECT_EQ(messages.Shown().value(0).type, mtError);
    }
}

// A real key violation: appending a Land row with an existing Kuerzel must make Post throw
// EDBEngineError, and the handler must then show the duplicate-entry text.
TEST_F(DatenbankTest, KeyViolationOnARealPost)
{
    makeDataDir();
    TDM* dm = newDM();
    ASSERT_TRUE(dm->OpenDatabase());
    dm->tbLand->First();
    const QString existing = dm->tbLand->FieldByName("Kuerzel")->AsString();
    dm->tbLand->Append();
    dm->tbLand->FieldByName("Kuerzel")->SetAsString(existing);
    try {
        dm->tbLand->Post();
        FAIL() << "no key violation";
    } catch (const EDBEngineError& e) {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        HandleDBEngineError(e);
        EXPECT_TRUE(messages.Texts().value(0).startsWith("Datensatz mit dieser Nummer"));
    }
    // Cancel drops the appended row so tbLand leaves insert state before TearDown deletes the
    // module.
    dm->tbLand->Cancel();
}

// ---------------------------------------------------------------- upgrades

namespace {

// An occupancy with two guests, one without guests and a guest without occupancy.
void fillOccupancies(DatenbankTest& t, const QString& dir)
{
    // Room 101 with occupancy 1 (Personenzahl 5) and occupancy 2 (3), two guest rows for occupancy
    // 1 and one for booking 9, which has no occupancy.
    t.exec(dir, [](TDatabase& db) {
        db.ExecSQL("insert into \"ZIMMER\" (\"Nummer\", \"Typ\") values (101, 'EZ')");
        db.ExecSQL("insert into \"BELEGUNG\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\", \"Personenzahl\") values (1, 7, 101, '2012-05-01T14:00:00.000', '2012-05-03T10:00:00.000', 5)");
        db.ExecSQL("insert into \"BELEGUNG\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\", \"Personenzahl\") values (2, 7, 101, '2012-05-03T14:00:00.000', '2012-05-04T10:00:00.000', 3)");
        for (int i = 0; i < 2; ++i)
            db.ExecSQL("insert into \"WOHNT\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Name\") values (1, 7, 101, 'Gast')");
        db.ExecSQL("insert into \"WOHNT\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Name\") values (9, 7, 101, 'Ohne')");
    });
}

// Reads Personenzahl of every BELEGUNG row in the table's order.
QList<int> personCounts(DatenbankTest& t, const QString& dir)
{
    QList<int> counts;
    t.exec(dir, [&](TDatabase& db) {
        TTable b;
        b.SetDatabase(&db);
        b.SetTableName("BELEGUNG.DB");
        b.Open();
        for (b.First(); !b.Eof(); b.Next())
            counts << b.FieldByName("Personenzahl")->AsInteger();
    });
    return counts;
}

// True when BELEGUNG's table definition has an EqStatus column; a step below 201003 adds it.
bool hasEqStatus(DatenbankTest& t, const QString& dir)
{
    bool found = false;
    t.exec(dir, [&](TDatabase& db) {
        for (const FieldDef& f : db.GetTableDef("BELEGUNG").fields)
            found = found || f.name == "EqStatus";
    });
    return found;
}

} // namespace

// From 201000 three steps run (2010.02, 2010.03, 2012.01); each asks a yes/no/cancel information
// question and then reports success, so six answers are scripted in that order.
TEST_F(DatenbankTest, UpgradeFrom201000RunsEveryStep)
{
    const QString dir = makeDataDir(201000);
    fillOccupancies(*this, dir);
    ScriptedMessages messages;
    messages.Answer(mrYes).Answer(mrOk).Answer(mrYes).Answer(mrOk).Answer(mrYes).Answer(mrOk);
    TDM* dm = newDM();
    ASSERT_TRUE(dm->OpenDatabase()) << messages.Texts().join("|").toStdString();
    EXPECT_EQ(messages.Texts(), QStringList({question("2010.02"), kSuccess, question("2010.03"), kSuccess, question("2012.01"), kSuccess}));
    EXPECT_EQ(messages.Shown()[0].buttons, mbYesNoCancel);
    EXPECT_EQ(messages.Shown()[0].type, mtInformation);
    EXPECT_EQ(dm->DBVersion, 201201);
    dm->CloseDatabase();
    // The Version table holds 201201 after closing, so the last step's version was written.
    EXPECT_EQ(readVersion(dir), 201201);
    // Personenzahl is recounted from the guest rows: 5 becomes 2 and 3 becomes 0; the guest of
    // booking 9 counts for nothing.
    EXPECT_EQ(personCounts(*this, dir), QList<int>({2, 0}));
    EXPECT_TRUE(hasEqStatus(*this, dir));
}

// From 201002, step 2010.03 is accepted and 2012.01 is declined, first with No and then with
// Cancel; both give code 99, and both keep 201003 and the EqStatus column.
TEST_F(DatenbankTest, DeclinedStepKeepsEarlierStepsAndIsAskedAgain)
{
    const QString dir = makeDataDir(201002);
    struct Case {
        int answer;
    } answers[] = {{mrNo}, {mrCancel}};
    for (const Case& c : answers) {
        ScriptedMessages messages;
        messages.Answer(mrYes).Answer(mrOk).Answer(c.answer);
        TDM* dm = newDM();
        EXPECT_FALSE(dm->OpenDatabase());
        EXPECT_EQ(dm->OpenError, 99);
        EXPECT_EQ(dm->OpenErrorText, "Operation abgebrochen");
        EXPECT_EQ(messages.Texts(), QStringList({question("2010.03"), kSuccess, question("2012.01")}));
        EXPECT_EQ(readVersion(dir), 201003);
        EXPECT_TRUE(hasEqStatus(*this, dir));
        setVersion(dir, 201002); // as if the next start came from 201002 again: EqStatus exists already
    }
    // The column exists while the version names the step before: the step only records its version.
    ScriptedMessages messages;
    // Setting the version back means both steps are asked again; accepting both reaches 201201
    // even though EqStatus already exists.
    messages.Answer(mrYes).Answer(mrOk).Answer(mrYes).Answer(mrOk);
    TDM* dm = newDM();
    EXPECT_TRUE(dm->OpenDatabase()) << dm->OpenErrorText.toStdString();
    EXPECT_EQ(readVersion(dir), 201201);
}

TEST_F(DatenbankTest, CurrentVersionRunsNoUpgrade)
{
    makeDataDir();
    ScriptedMessages messages; // any question would fail the test
    TDM* dm = newDM();
    EXPECT_TRUE(dm->OpenDatabase());
    EXPECT_TRUE(messages.Shown().isEmpty());
}
