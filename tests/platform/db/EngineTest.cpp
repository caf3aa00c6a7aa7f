// Engine errors, local SQL, the layout kept in the database, record locks and
// sessions seen by a second process.
#include "DbTestSchema.h"
#include "SqlEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>

using dbtest::Fixture;

namespace {

int EngineCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDBEngineError& e) {
        return e.Errors(0).ErrorCode;
    } catch (const Exception& e) {
        ADD_FAILURE() << "not an engine error: " << e.what();
        return -1;
    }
    return 0;
}

// The second workstation: a separate process on the same data directory.
class SecondProcess {
public:
    explicit SecondProcess(const QStringList& args)
    {
        m_proc.setProgram(QStringLiteral(DB_SECOND_PROCESS));
        m_proc.setArguments(args);
        m_proc.start();
        EXPECT_TRUE(m_proc.waitForStarted(10000));
        firstLine = ReadLine();
    }
    QString firstLine; // "READY", or "ERROR <code> <message>"
    ~SecondProcess()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
    }
    QString ReadLine()
    {
        while (!m_proc.canReadLine())
            if (!m_proc.waitForReadyRead(20000)) return QStringLiteral("<timeout>");
        return QString::fromUtf8(m_proc.readLine()).trimmed();
    }
    QString Command(const char* cmd)
    {
        m_proc.write(QByteArray(cmd) + '\n');
        m_proc.waitForBytesWritten(5000);
        return ReadLine();
    }
    void KillHard()
    {
        ::kill(static_cast<pid_t>(m_proc.processId()), SIGKILL);
        m_proc.waitForFinished(10000);
    }

private:
    QProcess m_proc;
};

} // namespace

TEST(Engine, ErrorCodesOfIntegrityRules)
{
    Fixture fx;
    auto kunde = fx.Table("KUNDE");
    auto buchung = fx.Table("BUCHUNG");
    auto anrede = fx.Table("ANREDE");
    struct Case {
        const char* what;
        int code;
        std::function<void()> action;
    } cases[] = {
        {"duplicate primary key", DBIERR_KEYVIOL, [&] {
             kunde->Insert();
             kunde->FieldByName("Nummer")->SetAsInteger(2);
             kunde->Post();
         }},
        {"re-key onto an existing key", DBIERR_KEYVIOL, [&] {
             kunde->Cancel();
             kunde->FindKey({9});
             kunde->Edit();
             kunde->FieldByName("Nummer")->SetAsInteger(3);
             kunde->Post();
         }},
        {"delete a customer with bookings", DBIERR_DETAILRECORDSEXIST, [&] {
             kunde->Cancel();
             kunde->FindKey({1});
             kunde->Delete();
         }},
        {"re-key a customer with bookings", DBIERR_DETAILRECORDSEXIST, [&] {
             kunde->FindKey({2});
             kunde->Edit();
             kunde->FieldByName("Nummer")->SetAsInteger(20);
             kunde->Post();
         }},
        {"booking for a missing customer", DBIERR_FOREIGNKEYERR, [&] {
             kunde->Cancel();
             buchung->Insert();
             buchung->FieldByName("Knd-Nr.")->SetAsInteger(999);
             buchung->Post();
         }},
        {"salutation outside its table", DBIERR_FOREIGNKEYERR, [&] {
             buchung->Cancel();
             kunde->FindKey({3});
             kunde->Edit();
             kunde->FieldByName("Anrede")->SetAsString("XY");
             kunde->Post();
         }},
        {"empty value is allowed", 0, [&] {
             kunde->FieldByName("Anrede")->Clear();
             kunde->Post();
             buchung->Insert();
             buchung->Post();
         }},
        {"a salutation nobody restricts may go", 0, [&] {
             anrede->FindKey({"HR"});
             anrede->Delete();
         }},
        {"a customer without bookings may go", 0, [&] {
             kunde->FindKey({9});
             kunde->Delete();
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(EngineCode(c.action), c.code) << c.what;
    EXPECT_EQ(kunde->State(), dsBrowse);
    EXPECT_EQ(kunde->RecordCount(), 8);
}

TEST(Engine, MissingTableAndFieldHaveGermanMessages)
{
    Fixture fx;
    auto t = fx.Table("WOHNT.DB", false);
    try {
        t->Open();
        FAIL() << "opened a missing table";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_NOSUCHTABLE);
        EXPECT_TRUE(e.Message().contains("WOHNT.DB")) << e.what();
        EXPECT_TRUE(e.Message().contains("existiert nicht")) << e.what();
    }
    EXPECT_FALSE(t->Active());
    auto k = fx.Table("kunde.db", false);
    k->AddField("Gibtsnicht");
    try {
        k->Open();
        FAIL() << "opened with a missing field";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("Feld 'Gibtsnicht' nicht gefunden")) << e.what();
    }
    auto ok = fx.Table("kunde.db");
    EXPECT_THROW(ok->FieldByName("Gibtsnicht"), EDatabaseError);
    EXPECT_EQ(ok->CanonicalTableName(), "KUNDE.DB");

    TDatabase none;
    none.SetDatabaseName("VS_Check");
    none.SetDirectory(testing_support::NewTempDir("empty"));
    EXPECT_EQ(EngineCode([&] { none.Open(); }), DBIERR_NOSUCHTABLE);
    EXPECT_THROW(TDatabase::CreateDatabase(fx.dir, dbtest::Schema()), EDatabaseError);
}

TEST(Engine, LayoutLivesInTheDatabase)
{
    Fixture fx;
    TDatabase second;
    second.SetDatabaseName("VS_Check");
    second.SetDirectory(fx.dir);
    second.Open();
    const TableDef def = second.GetTableDef("belegung.db");
    EXPECT_EQ(def.name, "BELEGUNG");
    EXPECT_EQ(def.paradoxName, "BELEGUNG.DB");
    EXPECT_EQ(def.primaryKey, QStringList({"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."}));
    ASSERT_EQ(def.indexes.size(), 2);
    EXPECT_TRUE(def.indexes.at(1).descending);
    ASSERT_EQ(def.references.size(), 1);
    EXPECT_EQ(def.references.at(0).masterTable, "BUCHUNG.DB");
    EXPECT_TRUE(second.TableExists("Kunde"));
    EXPECT_FALSE(second.TableExists("Wohnt"));
    EXPECT_EQ(second.GetTableNames(), QStringList({"ANREDE", "BELEGUNG", "BUCHUNG", "KUNDE", "Nummern"}));

    TTable t;
    t.SetDatabase(&second);
    t.SetTableName("Kunde.DB");
    t.Open();
    QStringList names;
    t.GetIndexNames(names);
    EXPECT_EQ(names, QStringList({"Namen"}));
    EXPECT_EQ(t.FieldByName("Name")->Size(), 30);
    EXPECT_TRUE(t.FieldByName("Nummer")->Required());
    EXPECT_EQ(t.FieldByName("Geb.-Datum")->DataType(), TFieldType::ftDate);
}

TEST(Engine, LocalSqlWithParametersAndUpgrade)
{
    Fixture fx;
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().Add("SELECT *");
    q.SQL().Add("FROM \"Belegung.DB\" Belegung");
    q.SQL().Add("WHERE (Belegung.\"Buch-Nr.\" = :BuchNr) and \"Belegt bis\" >= :Ab");
    q.ParamByName("BuchNr").SetAsInteger(2);
    q.ParamByName("ab").SetAsDateTime(EncodeDate(2012, 5, 9));
    EXPECT_THROW(q.ParamByName("Fehlt"), EDatabaseError);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("Belegt bis")->DataType(), TFieldType::ftDateTime);
    EXPECT_EQ(q.FieldByName("Belegt bis")->AsDateTime(), EncodeDate(2012, 5, 9));
    EXPECT_THROW(q.Edit(), EDatabaseError); // results are read-only
    q.Close();

    TQuery rooms;
    rooms.SetDatabaseName("dbHotel");
    rooms.SQL().Add("select max(\"Zimmer-Nr.\") as Nummer, count(*) as Anzahl from Belegung");
    rooms.Open();
    EXPECT_EQ(rooms.FieldByName("Nummer")->AsInteger(), 103);
    EXPECT_EQ(rooms.FieldByName("Anzahl")->AsInteger(), 4);

    TQuery upd;
    upd.SetDatabaseName("dbHotel");
    upd.SQL().Add("update \"Belegung.db\" set Personenzahl=0");
    upd.ExecSQL();
    EXPECT_EQ(upd.RowsAffected(), 4);
    upd.SQL().Clear();
    upd.SQL().Add("update Nummern set Public=True where AktValue = :v");
    upd.ParamByName("v").SetAsInteger(0);
    upd.ExecSQL();
    EXPECT_EQ(upd.RowsAffected(), 1);

    // the upgrade's new field is part of the layout at once, also for other connections
    TDatabase other;
    other.SetDatabaseName("VS_Check");
    other.SetDirectory(fx.dir);
    other.Open();
    fx.db->ExecSQL("alter table \"Belegung.db\" add EqStatus Integer");
    auto b = fx.Table("BELEGUNG");
    ASSERT_NE(b->FindField("EqStatus"), nullptr);
    EXPECT_EQ(b->FieldByName("EqStatus")->DataType(), TFieldType::ftInteger);
    EXPECT_EQ(b->FieldByName("Personenzahl")->AsInteger(), 0);
    TTable viaOther;
    viaOther.SetDatabase(&other);
    viaOther.SetTableName("belegung");
    viaOther.Open();
    EXPECT_NE(viaOther.FindField("eqstatus"), nullptr);
    EXPECT_THROW(fx.db->ExecSQL("alter table \"Belegung.db\" add EqStatus Integer"), EDatabaseError);
    EXPECT_EQ(EngineCode([&] { fx.db->ExecSQL("update Gibtsnicht set a=1"); }), DBIERR_NOSUCHTABLE);

    // a transaction spans several posts
    fx.db->StartTransaction();
    b->Edit();
    b->FieldByName("EqStatus")->SetAsInteger(7);
    b->Post();
    fx.db->Rollback();
    b->Refresh();
    EXPECT_TRUE(b->FieldByName("EqStatus")->IsNull());
}

TEST(Engine, RecordLockSeenByASecondProcess)
{
    Fixture fx;
    auto k = fx.Table("KUNDE");
    ASSERT_TRUE(k->FindKey({2}));
    const QStringList args = {"lock", fx.dir, "KUNDE", "2"};
    struct Release {
        const char* how;
        QString newName;
    } releases[] = {{"post", "Zweiter Platz"}, {"cancel", "Mahler"}, {"kill", "Mahler"}};
    for (const Release& r : releases) {
        {
            SecondProcess other(args);
            ASSERT_EQ(other.firstLine, "READY");
            EXPECT_EQ(EngineCode([&] { k->Edit(); }), DBIERR_LOCKED) << r.how;
            EXPECT_EQ(k->State(), dsBrowse);
            EXPECT_EQ(EngineCode([&] { k->Delete(); }), DBIERR_LOCKED) << r.how;
            if (QByteArray(r.how) == "kill") other.KillHard();
            else EXPECT_EQ(other.Command(r.how), "DONE");
            k->Edit(); // free again, and the record is read anew
            EXPECT_EQ(k->FieldByName("Name")->AsString(), r.newName) << r.how;
            k->FieldByName("Name")->SetAsString("Mahler");
            k->Post();
        }
    }
    // another row is not affected by a lock
    SecondProcess other(args);
    ASSERT_EQ(other.firstLine, "READY");
    ASSERT_TRUE(k->FindKey({3}));
    k->Edit();
    k->Cancel();
    // our own lock is seen by the other process
    ASSERT_TRUE(k->FindKey({1}));
    k->Edit();
    SecondProcess blocked({"lock", fx.dir, "KUNDE", "1"});
    EXPECT_TRUE(blocked.firstLine.startsWith("ERROR 10241")) << blocked.firstLine.toStdString();
    k->Cancel();
}

TEST(Engine, LoggedOnWorkstations)
{
    Fixture fx;
    EXPECT_EQ(fx.db->ActiveSessions().size(), 1);
    {
        SecondProcess other({"session", fx.dir});
        ASSERT_EQ(other.firstLine, "READY");
        const auto sessions = fx.db->ActiveSessions();
        ASSERT_EQ(sessions.size(), 2);
        EXPECT_FALSE(sessions.at(0).UserName.isEmpty());
        TUserList users;
        users.SetDatabase(fx.db.get());
        users.Open();
        EXPECT_EQ(users.RecordCount(), 2);
        EXPECT_EQ(users.FieldByName("UserName")->AsString(), sessions.at(0).UserName);
        users.Close();
        other.KillHard();
        EXPECT_EQ(fx.db->ActiveSessions().size(), 1);
        const QStringList left = QDir(fx.dir + "/hotel.sessions").entryList({"*.ses"}, QDir::Files);
        EXPECT_EQ(left.size(), 1); // the dead one's entry is gone
    }
    TDatabase second;
    second.SetDatabaseName("VS_Check");
    second.SetDirectory(fx.dir);
    second.Open();
    EXPECT_EQ(fx.db->ActiveSessions().size(), 2);
    second.Close();
    EXPECT_EQ(fx.db->ActiveSessions().size(), 1);
}

TEST(Engine, GermanCollationCompares)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"müller", "MÜLLER", 0}, {"Muller", "Müller", -1}, {"Ärger", "Bauer", -1}, {"Öser", "Otto", -1},
        {"Strauß", "Strauss", 1}, {"Strauß", "Straut", -1}, {"abc", "ABCD", -1}, {"", "a", -1},
    };
    for (const Case& c : cases) {
        const int r = GermanCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
}
