// A new data directory holds every table of the catalogue with its exact
// fields, indexes and delivered rows, the user files with ADMIN, and the
// catalogue's rules are in force in it.
#include "DataDirSetup.h"

#include "DBTables.h"
#include "DataDirFixture.h"
#include "TestSupport.h"
#include "UserVerw.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

using namespace hotel_catalogue;

namespace {

// One password serves both for making every directory and for the log-on check.
const QString kPassword = QStringLiteral("GEHEIM42");

// Converts UTF-8 literals, so that texts such as "nicht leer" are compared as Unicode.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Opens a database on a given directory under a fixed database name. Tables from Table() keep a
// raw pointer to db, so they must not outlive this object.
class Opened {
public:
    explicit Opened(const QString& dir)
    {
        db.SetDatabaseName(QStringLiteral("dbCatalogueTest"));
        db.SetDirectory(dir);
        db.Open();
    }
    std::unique_ptr<TTable> Table(const QString& name)
    {
        auto t = std::make_unique<TTable>();
        t->SetDatabase(&db);
        t->SetTableName(name);
        t->Open();
        return t;
    }
    TDatabase db;
};

// The delivered value as the field holds it.
void ExpectFieldValue(TField* field, const QVariant& expected, const std::string& where)
{
    // The expected value's type decides how to compare. Dates go through FromQDate against the
    // field's date-time. Doubles use EXPECT_DOUBLE_EQ, so rounding differences in the last bits
    // pass. Every other type, including ones not listed here, is compared as text.
    switch (expected.typeId()) {
    case QMetaType::QDate:
        EXPECT_EQ(field->AsDateTime(), FromQDate(expected.toDate())) << where;
        break;
    case QMetaType::Double:
        EXPECT_DOUBLE_EQ(field->AsFloat(), expected.toDouble()) << where;
        break;
    case QMetaType::Bool:
        EXPECT_EQ(field->AsBoolean(), expected.toBool()) << where;
        break;
    case QMetaType::Int:
        EXPECT_EQ(field->AsInteger(), expected.toInt()) << where;
        break;
    default:
        EXPECT_EQ(field->AsString(), expected.toString()) << where;
    }
}

// Returns the engine's error code when the action throws EDBEngineError, and 0 when it returns
// normally. Any other exception passes through to the test.
int EngineCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDBEngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}

} // namespace

class DataDirSetupTest : public ::testing::Test {
protected:
    // Every test gets its own new directory, made with kPassword for the given version.
    static QString NewDataDir(int version = CurrentDBVersion)
    {
        return testing_support::NewDataDir(version, QString(), kPassword);
    }
};

TEST_F(DataDirSetupTest, EveryTableHasItsFieldsIndexesAndDeliveredRows)
{
    const QString dir = NewDataDir();
    // The two user files have to exist before the tables are checked.
    EXPECT_TRUE(QFileInfo::exists(dir + "/usr.usv"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/uri.usv"));

    Opened o(dir);
    const QList<TableDef> cat = Catalogue();
    // The stored names are lower-cased, but only their count is compared with the catalogue's.
    QStringList stored = o.db.GetTableNames();
    for (QString& n : stored)
        n = n.toLower();
    EXPECT_EQ(stored.size(), cat.size());

    for (const TableDef& def : cat) {
        const std::string tn = def.name.toStdString();
        // Existence is checked under the stored file name, but the table is opened as name plus
        // ".DB".
        ASSERT_TRUE(o.db.TableExists(def.paradoxName)) << tn;
        auto t = o.Table(def.name + ".DB");

        QStringList names;
        for (int i = 0; i < t->FieldCount(); ++i)
            names << t->Fields(i)->FieldName();
        QStringList expected;
        for (const FieldDef& f : def.fields)
            expected << f.name;
        // Field names must match in number and in order.
        EXPECT_EQ(names, expected) << tn;
        for (const FieldDef& f : def.fields) {
            TField* field = t->FieldByName(f.name);
            if (f.type == TFieldType::ftString) {
                // Width is checked only for string fields; other kinds have no width of their own
                // here.
                EXPECT_EQ(field->Size(), f.size) << tn << "." << f.name.toStdString();
            }
        }

        QStringList indexNames;
        t->GetIndexNames(indexNames);
        for (const IndexDef& ix : def.indexes)
            EXPECT_TRUE(indexNames.contains(ix.name)) << tn << " " << ix.name.toStdString();

        EXPECT_EQ(t->RecordCount(), def.rows.size()) << tn;
        for (const QVariantMap& row : def.rows) {
            // Keyed tables are positioned on each delivered row through its key values. A keyless
            // table is always read from its first row, so this holds only where such a table
            // delivers at most one row.
            if (!def.primaryKey.isEmpty()) {
                QVariantList key;
                for (const QString& k : def.primaryKey)
                    key << row.value(k);
                ASSERT_TRUE(t->FindKey(key)) << tn;
            } else {
                t->First();
            }
            for (auto it = row.begin(); it != row.end(); ++it)
                ExpectFieldValue(t->FieldByName(it.key()), it.value(), tn + "." + it.key().toStdString());
        }
    }
}

TEST_F(DataDirSetupTest, AdminCanLogOnWithTheGivenPassword)
{
    const QString dir = NewDataDir();
    TUserVerw users;
    // A new directory has exactly one user, ADMIN. It accepts the given password, refuses another,
    // and holds right "307".
    ASSERT_TRUE(users.Load(dir));
    ASSERT_EQ(users.Users.Count(), 1);
    TUser* admin = users.Users.FindUser("ADMIN");
    ASSERT_NE(admin, nullptr);
    EXPECT_TRUE(admin->CheckPassword(kPassword));
    EXPECT_FALSE(admin->CheckPassword("ANDERES"));
    EXPECT_TRUE(admin->HasRight("307"));
}

TEST_F(DataDirSetupTest, OlderVersionsHaveTheirStructureAndVersionRow)
{
    // "EqStatus" exists only from version 201003 on, while "Personenzahl" exists in every listed
    // version. The version row must carry the version asked for.
    for (int version : {201000, 201001, 201002, 201003}) {
        const QString dir = NewDataDir(version);
        Opened o(dir);
        auto belegung = o.Table("BELEGUNG.DB");
        EXPECT_EQ(belegung->FindField("EqStatus") != nullptr, version >= 201003) << version;
        EXPECT_NE(belegung->FindField("Personenzahl"), nullptr);
        auto v = o.Table("Version.DB");
        v->First();
        ASSERT_FALSE(v->Eof());
        EXPECT_EQ(v->FieldByName("DBVersion")->AsInteger(), version);
    }
}

TEST_F(DataDirSetupTest, RulesOfTheCatalogueAreInForce)
{
    const QString dir = NewDataDir();
    Opened o(dir);
    auto kunde = o.Table("KUNDE.DB");
    auto land = o.Table("LAND.DB");
    auto zimmer = o.Table("ZIMMER.DB");
    auto buchung = o.Table("BUCHUNG.DB");
    auto belegung = o.Table("BELEGUNG.DB");

    // A code outside its lookup table is refused; an empty one is allowed.
    kunde->Append();
    // The post fails and EngineCode does not cancel, so the same row stays in insert. It is then
    // posted again with "Land" cleared and an empty "Anrede".
    kunde->FieldByName("Name")->SetAsString("Muster");
    kunde->FieldByName("Land")->SetAsString("XX");
    EXPECT_EQ(EngineCode([&] { kunde->Post(); }), DBIERR_FOREIGNKEYERR);
    kunde->FieldByName("Land")->Clear();
    kunde->FieldByName("Anrede")->SetAsString("");
    ASSERT_EQ(EngineCode([&] { kunde->Post(); }), 0);
    // "Nummer" is an autoincrement and is read only after the post, once it has been assigned.
    const int kndNr = kunde->FieldByName("Nummer")->AsInteger();
    kunde->Edit();
    // "DE" and "FR" must be delivered codes for this edit to be written.
    kunde->FieldByName("Land")->SetAsString("DE");
    kunde->FieldByName("Anrede")->SetAsString("FR");
    ASSERT_EQ(EngineCode([&] { kunde->Post(); }), 0);

    zimmer->Append();
    zimmer->FieldByName("Nummer")->SetAsInteger(101);
    // "KEIN" fits the code width but is no room type, so the post is refused and the row stays in
    // insert for the retry with "DZ".
    zimmer->FieldByName("Typ")->SetAsString("KEIN");
    EXPECT_EQ(EngineCode([&] { zimmer->Post(); }), DBIERR_FOREIGNKEYERR);
    zimmer->FieldByName("Typ")->SetAsString("DZ");
    zimmer->FieldByName("Abrechnungsart")->SetAsInteger(1);
    ASSERT_EQ(EngineCode([&] { zimmer->Post(); }), 0);

    buchung->Append();
    // Adding 1000 to the customer number points at a customer that does not exist.
    buchung->FieldByName("Knd-Nr.")->SetAsInteger(kndNr + 1000);
    EXPECT_EQ(EngineCode([&] { buchung->Post(); }), DBIERR_FOREIGNKEYERR);
    buchung->FieldByName("Knd-Nr.")->SetAsInteger(kndNr);
    ASSERT_EQ(EngineCode([&] { buchung->Post(); }), 0);
    const int buchNr = buchung->FieldByName("Nummer")->AsInteger();

    // The occupancy ties booking, customer and room together. It is what later blocks deleting the
    // room and the customer.
    belegung->Append();
    belegung->FieldByName("Buch-Nr.")->SetAsInteger(buchNr);
    belegung->FieldByName("Knd-Nr.")->SetAsInteger(kndNr);
    belegung->FieldByName("Zimmer-Nr.")->SetAsInteger(101);
    belegung->FieldByName("Belegt von")->SetAsDateTime(EncodeDateTime(2024, 5, 1, 14, 0, 0, 0));
    belegung->FieldByName("Belegt bis")->SetAsDateTime(EncodeDateTime(2024, 5, 3, 10, 0, 0, 0));
    ASSERT_EQ(EngineCode([&] { belegung->Post(); }), 0);

    // Referred master rows and codes cannot be deleted; unreferred ones can.
    ASSERT_TRUE(zimmer->FindKey({101}));
    // The room, the customer and the used country code each have detail rows and must not go.
    EXPECT_EQ(EngineCode([&] { zimmer->Delete(); }), DBIERR_DETAILRECORDSEXIST);
    ASSERT_TRUE(kunde->FindKey({kndNr}));
    EXPECT_EQ(EngineCode([&] { kunde->Delete(); }), DBIERR_DETAILRECORDSEXIST);
    ASSERT_TRUE(land->FindKey({"DE"}));
    EXPECT_EQ(EngineCode([&] { land->Delete(); }), DBIERR_DETAILRECORDSEXIST);
    // "IS" is a delivered code that nothing refers to, so its delete succeeds.
    ASSERT_TRUE(land->FindKey({"IS"}));
    EXPECT_EQ(EngineCode([&] { land->Delete(); }), 0);

    // Once the booking's details and the booking are gone, the room and customer may go.
    ASSERT_TRUE(belegung->FindKey({buchNr, kndNr, 101}));
    // The order matters. The occupancy must go before the room, and the booking before the
    // customer. Otherwise the detail-records refusal above would recur.
    belegung->Delete();
    ASSERT_TRUE(zimmer->FindKey({101}));
    EXPECT_EQ(EngineCode([&] { zimmer->Delete(); }), 0);
    ASSERT_TRUE(buchung->FindKey({buchNr}));
    buchung->Delete();
    ASSERT_TRUE(kunde->FindKey({kndNr}));
    EXPECT_EQ(EngineCode([&] { kunde->Delete(); }), 0);
}

TEST_F(DataDirSetupTest, RefusesWhatCannotBecomeADataDirectory)
{
    // A directory that already holds something stays untouched.
    const QString full = testing_support::NewTempDir("full");
    {
        // Any file in the target directory is enough to refuse setup. The file must remain the
        // only one afterwards.
        QFile f(full + "/notiz.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QString error;
    EXPECT_FALSE(testing_support::CreateTestDataDirectory(full, kPassword, CurrentDBVersion, &error));
    EXPECT_TRUE(error.contains(U("nicht leer"))) << error.toStdString();
    EXPECT_EQ(QDir(full).entryList(QDir::Files), QStringList{"notiz.txt"});

    // A password the user files cannot take: nothing is left behind.
    const QString fresh = testing_support::NewTempDir("fresh") + "/neu";
    error.clear();
    // After this refusal the directory that was asked for must not exist at all.
    EXPECT_FALSE(testing_support::CreateTestDataDirectory(fresh, "ab", CurrentDBVersion, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(fresh));

    // An existing empty directory is fine, and stays empty after a refusal.
    const QString empty = testing_support::NewTempDir("empty");
    // An empty password is refused too. error is not checked or cleared here. The existing
    // directory must survive and still count as new or empty.
    EXPECT_FALSE(testing_support::CreateTestDataDirectory(empty, "", CurrentDBVersion, &error));
    EXPECT_TRUE(QFileInfo(empty).isDir());
    EXPECT_TRUE(IsNewOrEmptyDirectory(empty));
    EXPECT_TRUE(testing_support::CreateTestDataDirectory(empty, kPassword, CurrentDBVersion, &error)) << error.toStdString();
    // After a successful setup the directory no longer counts as empty, which is why a second
    // setup into it is refused.
    EXPECT_FALSE(IsNewOrEmptyDirectory(empty));

    // A second setup into the same directory is refused.
    EXPECT_FALSE(testing_support::CreateTestDataDirectory(empty, kPassword, CurrentDBVersion, &error));
}

TEST_F(DataDirSetupTest, NewBookingIsDatedTheDayOfInsertion)
{
    const QString dir = NewDataDir();
    Opened o(dir);
    auto kunde = o.Table("KUNDE.DB");
    kunde->Append();
    kunde->FieldByName("Name")->SetAsString("Muster");
    kunde->Post();
    auto buchung = o.Table("BUCHUNG.DB");
    buchung->Append();
    buchung->FieldByName("Knd-Nr.")->SetAsInteger(kunde->FieldByName("Nummer")->AsInteger());
    buchung->Post();
    // "Reserv.-Datum" was never set, yet it must hold the day of the insert.
    EXPECT_EQ(buchung->FieldByName("Reserv.-Datum")->AsDateTime(), Date());
}

// The reads of a period that the planning board and the statistics make are
// searches in an index, not walks through the table.
TEST_F(DataDirSetupTest, PeriodReadsAreIndexSearches)
{
    const QString dir = NewDataDir();
    Opened o(dir);
    // The two back ends report plans in different forms, so the checks below branch on which one
    // is used.
    const bool server = dbtest::OnServer();
    // the server plans a walk through a table this small anyway unless told not to
    if (server) o.db.ExecSQL(QStringLiteral("set enable_seqscan = off"));
    const char* queries[] = {
        // occupancies of a period over all rooms, arrivals at most a year before its start
        "select * from BELEGUNG where \"Belegt von\" between :frueh and :bis and \"Belegt bis\" >= :von",
        // occupancies of a year
        "select * from BELEGUNG where \"Belegt von\" >= :von and \"Belegt von\" < :bis",
        // booked services of a year
        "select * from LstStd where \"Datum/Zeit\" >= :von and \"Datum/Zeit\" < :bis",
        "select * from LstZus where \"Datum/Zeit\" >= :von and \"Datum/Zeit\" < :bis",
    };
    for (const char* sql : queries) {
        TQuery plan;
        plan.SetDatabase(&o.db);
        // Each query is only explained, never run. The server and the file database take different
        // explain prefixes.
        plan.SQL().SetText((server ? QStringLiteral("explain ") : QStringLiteral("explain query plan ")) + U(sql));
        // Only the parameters a query contains are bound, and all get the same date. The values do
        // not matter for the plan.
        for (const char* p : {"frueh", "von", "bis"})
            if (U(sql).contains(QLatin1Char(':') + U(p))) plan.ParamByName(U(p)).SetAsString("2012-01-01");
        plan.Open();
        QStringList steps;
        // The server's plan text is in its first column, while the file database reports each step
        // in "detail".
        for (; !plan.Eof(); plan.Next()) steps << (server ? plan.Fields(0) : plan.FieldByName("detail"))->AsString();
        if (server) {
            const QString whole = steps.join('\n');
            // The server plan must use some index and contain no sequential scan.
            EXPECT_TRUE(whole.contains("Index") && !whole.contains("Seq Scan")) << sql << "\n" << whole.toStdString();
            continue;
        }
        // The file database must answer in a single step that searches through an index. A
        // full-table scan would start with "SCAN" instead and fail.
        ASSERT_EQ(steps.size(), 1) << sql;
        EXPECT_TRUE(steps.first().startsWith("SEARCH") && steps.first().contains("INDEX")) << steps.first().toStdString();
    }
}
