// Engine errors, local SQL, the layout kept in the database, record locks and
// sessions seen by a second process.
#include "DbTestSchema.h"
#include "SecondProcess.h"
#include "SmallDisk.h"
#include "SqlEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <libpq-fe.h>

#include <csignal>
#include <sys/types.h>


using dbtest::Fixture;

namespace {

// The code and the message of the engine error an action raises (0 and empty: none).
QPair<int, QString> EngineError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDBEngineError& e) {
        return {e.Errors(0).ErrorCode, e.Message()};
    }
    return {0, QString()};
}

// The first row of a query on a connection of its own, its fields joined by "|"; empty when
// there is none.
QString FirstRowOnAConnectionOfItsOwn(const QString& dir, const QString& sql, const QVariantMap& params = {})
{
    TDatabase other;
    other.SetDatabaseName("Nachsehen");
    other.SetDirectory(dir);
    other.Open();
    TQuery q;
    q.SetDatabase(&other);
    q.SQL().SetText(sql);
    for (auto p = params.cbegin(); p != params.cend(); ++p)
        q.ParamByName(p.key()).Value = p.value();
    q.Open();
    if (q.Eof())
        return QString();
    QStringList fields;
    for (int i = 0; i < q.FieldCount(); ++i)
        fields << q.Fields(i)->AsString();
    return fields.join(QLatin1Char('|'));
}

// "Name|Vorname" of a customer read on a connection of its own; empty when there is none.
QString NameOfCustomerOf(const QString& dir, int nummer)
{
    return FirstRowOnAConnectionOfItsOwn(dir, "select \"Name\", \"Vorname\" from KUNDE where \"Nummer\" = :n",
                                         {{"n", nummer}});
}

// The name of customer 2, read on a connection of its own.
QString NameOfCustomer2(const QString& dir)
{
    return NameOfCustomerOf(dir, 2).section(QLatin1Char('|'), 0, 0);
}

void RenameCustomer2(TTable& k, const QString& name)
{
    ASSERT_TRUE(k.FindKey({2}));
    k.Edit();
    k.FieldByName("Name")->SetAsString(name);
    k.Post();
}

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

// The second workstation: a separate process on the same data directory; its first line
// is "READY", "DONE n" or "ERROR <code> <message>".
class DbWorkstation : public testing_support::SecondProcess {
public:
    explicit DbWorkstation(const QStringList& args) : SecondProcess(QStringLiteral(DB_SECOND_PROCESS), args) {}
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
            DbWorkstation other(args);
            ASSERT_EQ(other.FirstLine(), "READY");
            EXPECT_EQ(EngineCode([&] { k->Edit(); }), DBIERR_LOCKED) << r.how;
            EXPECT_EQ(k->State(), dsBrowse);
            EXPECT_EQ(EngineCode([&] { k->Delete(); }), DBIERR_LOCKED) << r.how;
            if (QByteArray(r.how) == "kill")
                other.Kill();
            else
                EXPECT_EQ(other.Command(r.how), "DONE");
            // Free again within moments, and the record is read anew: a server notices a dead
            // connection, and a workstation sends its release without waiting for the answer.
            QDeadlineTimer deadline(5000);
            while (EngineCode([&] { k->Edit(); }) == DBIERR_LOCKED && !deadline.hasExpired())
                QThread::msleep(20);
            ASSERT_EQ(k->State(), dsEdit) << "the lock stayed after " << r.how;
            EXPECT_EQ(k->FieldByName("Name")->AsString(), r.newName) << r.how;
            k->FieldByName("Name")->SetAsString("Mahler");
            k->Post();
        }
    }
    // another row is not affected by a lock
    DbWorkstation other(args);
    ASSERT_EQ(other.FirstLine(), "READY");
    ASSERT_TRUE(k->FindKey({3}));
    k->Edit();
    k->Cancel();
    // our own lock is seen by the other process
    ASSERT_TRUE(k->FindKey({1}));
    k->Edit();
    DbWorkstation blocked({"lock", fx.dir, "KUNDE", "1"});
    EXPECT_TRUE(blocked.FirstLine().startsWith("ERROR 10241")) << blocked.FirstLine().toStdString();
    k->Cancel();
}

// A record lock belongs to the connection that took it: a second connection of the same
// process is refused like another workstation, tables sharing one connection share its locks.
TEST(Engine, RecordLockBelongsToItsConnection)
{
    Fixture fx;
    TDatabase second;
    second.SetDatabaseName("Zweite");
    second.SetDirectory(fx.dir);
    second.Open();
    const auto kundeOn = [](TDatabase& db) {
        auto t = std::make_unique<TTable>();
        t->SetDatabase(&db);
        t->SetTableName("KUNDE");
        t->Open();
        return t;
    };
    auto mine = kundeOn(*fx.db), alsoMine = kundeOn(*fx.db), other = kundeOn(second);
    for (TTable* t : {mine.get(), alsoMine.get(), other.get()}) ASSERT_TRUE(t->FindKey({2}));

    mine->Edit();
    EXPECT_EQ(EngineCode([&] { other->Edit(); }), DBIERR_LOCKED);
    EXPECT_EQ(EngineCode([&] { other->Delete(); }), DBIERR_LOCKED);
    EXPECT_EQ(EngineCode([&] { alsoMine->Edit(); }), 0) << "a table of the same connection";
    alsoMine->Cancel();
    EXPECT_EQ(EngineCode([&] { other->Edit(); }), DBIERR_LOCKED) << "the first table still holds it";
    mine->Cancel();

    other->Edit();
    EXPECT_EQ(EngineCode([&] { mine->Edit(); }), DBIERR_LOCKED) << "the other way round";
    ASSERT_TRUE(mine->FindKey({3}));
    EXPECT_EQ(EngineCode([&] { mine->Edit(); }), 0) << "another row";
    mine->Cancel();

    // the end of a connection ends its locks
    second.Close();
    ASSERT_TRUE(mine->FindKey({2}));
    EXPECT_EQ(EngineCode([&] { mine->Edit(); }), 0);
    mine->Cancel();
}

// A closed database leaves its server connection to the next one of the process; when the
// server ended that connection meanwhile (an administrator, a restart), the next opening
// makes a new one instead of failing.
TEST(Engine, OpeningAfterTheServerEndedAnIdleConnection)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "a server's connections";
    Fixture fx;
    {
        TDatabase closed;
        closed.SetDatabaseName("Zweite");
        closed.SetDirectory(fx.dir);
        closed.Open();
        closed.Close();
    }
    TQuery end;
    end.SetDatabaseName("dbHotel");
    // The connections of this test's database only, chosen before any is ended: the server may
    // weigh the conditions of one WHERE in any order, and the other tests share its cluster.
    end.SQL().Add("select count(*) from (select pid from pg_stat_activity where datname = current_database() "
                  "and pid <> pg_backend_pid() and backend_type = 'client backend' offset 0) mine "
                  "where pg_terminate_backend(mine.pid, 5000)");
    end.Open();
    ASSERT_EQ(end.Fields(0)->AsInteger(), 1) << "the closed database's connection was not kept";
    end.Close();

    TDatabase again;
    again.SetDatabaseName("Zweite");
    again.SetDirectory(fx.dir);
    again.Open();
    TTable kunde;
    kunde.SetDatabase(&again);
    kunde.SetTableName("KUNDE");
    kunde.Open();
    EXPECT_TRUE(kunde.FindKey({2}));
}

// A server process that stops answering (stopped by a signal, as by a hung machine): the action
// ends with the German message instead of waiting for ever, nothing committed is lost, and the
// next action works on a new connection.
TEST(Engine, AServerThatStopsAnsweringIsReportedAndLeftBehind)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "a server's process";
    struct Case {
        const char* what;
        bool editFirst; // the record is in editing when the server stops: the post is cut off
        QString message;
    };
    const Case cases[] = {
        {"edit", false, "Der Datenbankserver antwortet nicht. Der Vorgang wurde abgebrochen."},
        {"post", true, "Der Datenbankserver antwortet nicht. Der Vorgang wurde abgebrochen. Die Änderung wurde nicht gespeichert."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fx;
        auto k = fx.Table("KUNDE");
        RenameCustomer2(*k, "Vor dem Halt");
        ASSERT_TRUE(k->FindKey({2}));
        if (c.editFirst) k->Edit();
        const qint64 pid = dbtest::ServerProcessOf(*fx.db);
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
        const auto error = EngineError([&] {
            if (!c.editFirst) k->Edit();
            k->FieldByName("Name")->SetAsString("Im Halt");
            k->Post();
        });
        // let go, the stopped process would still run what it was sent before it saw the
        // connection closed, its locks held meanwhile: it is ended as the server's administrator would
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        dbtest::EndServerProcess(pid);
        EXPECT_EQ(error.first, DBIERR_DBGONE);
        EXPECT_EQ(error.second, c.message);
        if (k->State() != dsBrowse) k->Cancel();
        // the window goes on: the next action reads and writes on a new connection
        ASSERT_TRUE(k->FindKey({2}));
        EXPECT_EQ(k->FieldByName("Name")->AsString(), "Vor dem Halt");
        RenameCustomer2(*k, "Nach dem Halt");
        EXPECT_EQ(NameOfCustomer2(fx.dir), "Nach dem Halt");
        EXPECT_EQ(fx.db->ActiveSessions().size(), 1);
    }
}

// The server ends the workstation's connection (an administrator, a restart): with no
// transaction open the next action works on a new connection, with the session and the
// record lock of the edit taken again; a record another workstation took meanwhile is named.
TEST(Engine, ActionAfterTheServerEndedTheConnectionReconnects)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "a server's connections";
    Fixture fx;
    auto k = fx.Table("KUNDE");
    ASSERT_TRUE(k->FindKey({2}));
    k->Edit();
    dbtest::EndServerProcess(dbtest::ServerProcessOf(*fx.db));
    k->FieldByName("Name")->SetAsString("Nach dem Ende");
    k->Post();
    EXPECT_EQ(NameOfCustomer2(fx.dir), "Nach dem Ende");
    EXPECT_EQ(fx.db->ActiveSessions().size(), 1);

    // the lock of an edit is taken again: another workstation is still refused
    ASSERT_TRUE(k->FindKey({2}));
    k->Edit();
    dbtest::EndServerProcess(dbtest::ServerProcessOf(*fx.db));
    dbtest::ServerProcessOf(*fx.db); // the next action, a reading
    {
        DbWorkstation blocked({"lock", fx.dir, "KUNDE", "2"});
        EXPECT_TRUE(blocked.FirstLine().startsWith("ERROR 10241")) << blocked.FirstLine().toStdString();
    }
    k->Cancel();

    // taken by another workstation while the connection was gone: the edit is to be repeated
    ASSERT_TRUE(k->FindKey({2}));
    k->Edit();
    dbtest::EndServerProcess(dbtest::ServerProcessOf(*fx.db));
    DbWorkstation other({"lock", fx.dir, "KUNDE", "2"});
    ASSERT_EQ(other.FirstLine(), "READY");
    k->FieldByName("Name")->SetAsString("Überschrieben");
    const auto error = EngineError([&] { k->Post(); });
    EXPECT_EQ(error.first, DBIERR_LOCKED);
    EXPECT_TRUE(error.second.contains("\"KUNDE.DB\"")) << error.second.toStdString();
    if (k->State() != dsBrowse) k->Cancel();
    EXPECT_EQ(NameOfCustomer2(fx.dir), "Nach dem Ende");
}

// The server ends the connection in the middle of the user's transaction: what follows fails with
// the German message instead of going on silently on a new connection, and nothing of the
// transaction stays; the next action works on a new connection.
TEST(Engine, ServerProcessEndedWithinAWriteFailsItWhole)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "a server's process";
    struct Case {
        const char* what;
        bool editing; // customer 2 in editing (its record lock taken) when the server process ends
        std::function<void(Fixture&, TTable&)> rest;
    };
    const Case cases[] = {
        {"a statement", false, [](Fixture& fx, TTable&) {
             fx.db->ExecSQL(QString::fromUtf8("update KUNDE set \"Name\" = 'Zweite Hälfte' where \"Nummer\" = 2"));
             fx.db->Commit();
         }},
        {"a read, then a statement", false, [](Fixture& fx, TTable& k) {
             EXPECT_TRUE(k.FindKey({3}));
             fx.db->ExecSQL(QString::fromUtf8("update KUNDE set \"Name\" = 'Zweite Hälfte' where \"Nummer\" = 2"));
             fx.db->Commit();
         }},
        {"a statement while a record is in editing", true, [](Fixture& fx, TTable&) {
             fx.db->ExecSQL(QString::fromUtf8("update KUNDE set \"Name\" = 'Zweite Hälfte' where \"Nummer\" = 2"));
             fx.db->Commit();
         }},
        {"a post", true, [](Fixture& fx, TTable& k) {
             k.FieldByName("Name")->SetAsString(QString::fromUtf8("Zweite Hälfte"));
             k.Post();
             fx.db->Commit();
         }},
        {"a new row", false, [](Fixture& fx, TTable& k) {
             k.Insert();
             k.FieldByName("Nummer")->SetAsInteger(20);
             k.FieldByName("Name")->SetAsString(QString::fromUtf8("Zweite Hälfte"));
             k.Post();
             fx.db->Commit();
         }},
        {"the commit", false, [](Fixture& fx, TTable&) { fx.db->Commit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fx;
        auto k = fx.Table("KUNDE");
        const int count = k->RecordCount();
        fx.db->StartTransaction();
        fx.db->ExecSQL(QString::fromUtf8("update KUNDE set \"Name\" = 'Erste Hälfte' where \"Nummer\" = 1"));
        if (c.editing) {
            ASSERT_TRUE(k->FindKey({2}));
            k->Edit();
        }
        dbtest::EndServerProcess(dbtest::ServerProcessOf(*fx.db));
        EXPECT_EQ(EngineCode([&] { c.rest(fx, *k); }), DBIERR_DBGONE);
        // as the program ends a transaction that failed
        if (fx.db->InTransaction()) fx.db->Rollback();
        if (k->State() != dsBrowse) k->Cancel();
        EXPECT_EQ(NameOfCustomerOf(fx.dir, 1), QString::fromUtf8("Müller|Anna"));
        EXPECT_EQ(NameOfCustomer2(fx.dir), "Mahler");
        EXPECT_EQ(NameOfCustomerOf(fx.dir, 20), "");
        // the next action works on a new connection
        RenameCustomer2(*k, "Danach");
        EXPECT_EQ(NameOfCustomer2(fx.dir), "Danach");
        k->Refresh();
        EXPECT_EQ(k->RecordCount(), count);
    }
}

// The server process ends between two exchanges of a single post outside any transaction: a
// reading the post needs was answered, the row not yet written. The post fails whole with the
// German message instead of writing the rest on a new connection, the input stays, and posted
// again it is written on a new connection.
TEST(Engine, ServerProcessEndedWithinAPostFailsItWhole)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "a server's process";
    struct Case {
        const char* what;
        const char* table;
        std::function<void(TTable&)> change; // the input, not posted yet
        QString row;                         // the query of the row's number, run on a connection of its own
        QString before, after;
    };
    const Case cases[] = {
        {"a new booking, its number read first", "BUCHUNG", [](TTable& t) {
             t.Insert();
             // no customer: the row goes without a check sent ahead of it
             t.FieldByName("Bemerkung")->SetAsString("Abgeschnitten");
         }, "select Nummer from BUCHUNG where Bemerkung = 'Abgeschnitten'", "", "3"},
        {"a customer's new number, first looked for among the bookings", "KUNDE", [](TTable& t) {
             ASSERT_TRUE(t.FindKey({9}));
             t.Edit();
             t.FieldByName("Nummer")->SetAsInteger(19);
         }, "select Nummer from KUNDE where Name = 'Stratmann'", "9", "19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fx;
        auto t = fx.Table(c.table);
        c.change(*t);
        const TDataSetState state = t->State();
        const qint64 pid = dbtest::ServerProcessOf(*fx.db);
        // the post's reading waits for the bookings; this process is held while the server
        // process answers it and ends, so that the end lies between that exchange and the next
        DbWorkstation cut({"cut", fx.dir, "BUCHUNG", QString::number(pid), QString::number(QCoreApplication::applicationPid())});
        ASSERT_EQ(cut.FirstLine(), "READY");
        const auto error = EngineError([&] { t->Post(); });
        ASSERT_EQ(cut.ReadLine(30000), "DONE");
        EXPECT_EQ(error.first, DBIERR_DBGONE);
        EXPECT_EQ(error.second, QString::fromUtf8("Die Verbindung zum Datenbankserver ist abgebrochen. Die begonnenen "
                                                  "Änderungen wurden nicht gespeichert und müssen wiederholt werden."));
        EXPECT_EQ(FirstRowOnAConnectionOfItsOwn(fx.dir, c.row), c.before);
        // the next action works on a new connection
        EXPECT_EQ(t->State(), state) << "the input is kept";
        if (t->State() != dsBrowse) t->Post();
        EXPECT_EQ(FirstRowOnAConnectionOfItsOwn(fx.dir, c.row), c.after);
        EXPECT_NE(dbtest::ServerProcessOf(*fx.db), pid);
    }
}

// A real restart of the server (one of the test's own, the shared one serves other tests):
// the next action works.
TEST(Engine, ActionAfterAServerRestartWorks)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "a server's restart";
    dbtest::PrivateServer server;
    Fixture fx;
    auto k = fx.Table("KUNDE");
    RenameCustomer2(*k, "Vor dem Neustart");
    ASSERT_TRUE(k->FindKey({2}));
    k->Edit();
    server.Restart();
    k->FieldByName("Name")->SetAsString("Nach dem Neustart");
    k->Post();
    EXPECT_EQ(NameOfCustomer2(fx.dir), "Nach dem Neustart");
    EXPECT_EQ(fx.db->ActiveSessions().size(), 1);
}

// On the server a single write waits while another connection holds a write transaction,
// as the embedded engine's write lock makes it: what that transaction read still holds. A
// transaction held longer than the server's answers may take is waited for all the same.
TEST(Engine, SingleWriteWaitsForAnotherConnectionsTransaction)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "the server's writer lock";
    // how long the transaction is held once the write waits for it: not at all, and longer than
    // an answer of the server may take otherwise (5 s), within the wait a lock is given (10 s)
    const unsigned long holds[] = {0, 7000};
    for (const unsigned long hold : holds) {
        SCOPED_TRACE(hold);
        Fixture fx;
        TDatabase watch;
        watch.SetDatabaseName("Zuschauen");
        watch.SetDirectory(fx.dir);
        watch.Open();
        fx.db->StartTransaction();
        fx.db->ExecSQL("update KUNDE set \"Name\" = 'In der Transaktion' where \"Nummer\" = 2");
        // another table, another row: only the transaction's writer lock stands in the way
        testing_support::SecondProcess single(QStringLiteral(DB_SECOND_PROCESS),
                                              {"sql", fx.dir, "update ANREDE set \"Anredetext\" = 'Herr Dr.' where \"Kuerzel\" = 'HR'"}, "");
        bool waiting = false;
        for (QDeadlineTimer deadline(30000); !waiting && !deadline.hasExpired(); QThread::msleep(20)) {
            TQuery q;
            q.SetDatabase(&watch);
            q.SQL().SetText("select count(*) from pg_stat_activity where datname = current_database() and wait_event_type = 'Lock'");
            q.Open();
            waiting = q.Fields(0)->AsInteger() == 1;
        }
        EXPECT_TRUE(waiting) << "the single write did not wait";
        QThread::msleep(hold);
        fx.db->Commit();
        EXPECT_EQ(single.ReadLine(30000), "DONE 1");
        TQuery q;
        q.SetDatabase(&watch);
        q.SQL().SetText("select \"Anredetext\" from ANREDE where \"Kuerzel\" = 'HR'");
        q.Open();
        EXPECT_EQ(q.Fields(0)->AsString(), "Herr Dr.");
        EXPECT_EQ(NameOfCustomer2(fx.dir), "In der Transaktion");
    }
}

TEST(Engine, NumbersDrawnByRacingWorkstationsHaveNoDuplicateOrGap)
{
    Fixture fx;
    const int kProcesses = 4, kEach = 40;
    std::vector<std::unique_ptr<DbWorkstation>> others;
    for (int i = 0; i < kProcesses; ++i) {
        others.push_back(std::make_unique<DbWorkstation>(QStringList{"number", fx.dir, QString::number(kEach)}));
        ASSERT_EQ(others.back()->FirstLine(), "READY");
    }
    for (auto& other : others) other->Write("go");
    for (auto& other : others) EXPECT_EQ(other->ReadLine(30000), QStringLiteral("DONE %1").arg(kEach));
    auto b = fx.Table("BUCHUNG");
    QList<int> numbers;
    for (b->First(); !b->Eof(); b->Next()) numbers << b->FieldByName("Nummer")->AsInteger();
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers.size(), 2 + kProcesses * kEach);
    for (int i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers.at(i), i + 1) << "duplicate or gap at " << i;
}

namespace {

// Every row of a table in key order, each field as text.
QStringList Rows(const QString& alias, const QString& table)
{
    TTable t;
    t.SetDatabaseName(alias);
    t.SetTableName(table);
    t.Open();
    QStringList out;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList values;
        for (int i = 0; i < t.FieldCount(); ++i) values << t.Fields(i)->FieldName() + "=" + t.Fields(i)->AsString();
        out << values.join("|");
    }
    return out;
}

// An embedded data directory with the test tables, more rows and a table of its own.
std::unique_ptr<TDatabase> EmbeddedSource(const QString& dir)
{
    TDatabase::CreateDatabase(dir, dbtest::Schema());
    auto db = std::make_unique<TDatabase>();
    db->SetDatabaseName("Quelle");
    db->SetDirectory(dir);
    db->Open();
    db->ExecSQL(QString::fromUtf8("insert into Kunde (Nummer, Name, Vorname, \"Geb.-Datum\") values (10, 'Öztürk', 'Ärzte', '1970-03-04')"));
    db->ExecSQL("insert into Buchung (Nummer, \"Knd-Nr.\", Abgerechnet, \"Reserv.-Datum\", Bemerkung) values (3, 10, 1, '2013-02-03', 'zwanzig Zeichen lang')");
    TableDef extra;
    extra.name = "Extra";
    extra.fields = {schema::F("Nummer", TFieldType::ftInteger), schema::F("Wert", TFieldType::ftFloat), schema::F("Notiz", TFieldType::ftMemo)};
    extra.primaryKey = {"Nummer"};
    extra.rows = {schema::Row({{"Nummer", 1}, {"Wert", 2.5}, {"Notiz", "eins"}}), schema::Row({{"Nummer", 2}, {"Wert", 2.5}})};
    db->CreateTable(extra);
    return db;
}

} // namespace

TEST(Engine, CopyToAnotherDatabaseCarriesEveryRow)
{
    auto source = EmbeddedSource(testing_support::NewTempDir("quelle"));
    Fixture fx; // the target, on the engine under test, with its delivered rows
    fx.db->ExecSQL("delete from Anrede");
    const QMap<QString, qint64> counts = CopyDatabaseRows(*source, *fx.db);
    const QStringList tables = source->GetTableNames();
    EXPECT_EQ(fx.db->GetTableNames(), tables);
    EXPECT_EQ(counts.keys(), tables);
    for (const QString& table : tables) {
        const QStringList rows = Rows("Quelle", table);
        EXPECT_EQ(Rows("dbHotel", table), rows) << table.toStdString();
        EXPECT_EQ(counts.value(table), rows.size()) << table.toStdString();
    }
    EXPECT_EQ(counts.value("KUNDE"), 10);
    if (dbtest::OnServer()) {
        // the server plans queries on the copied rows from what they are, not from guesses
        TQuery known;
        known.SetDatabaseName("dbHotel");
        known.SQL().SetText("select reltuples from pg_class where relname = 'KUNDE' and relkind = 'r'");
        known.Open();
        EXPECT_EQ(known.Fields(0)->AsInteger(), 10);
    }
}

// The server's statistics of the copied rows are gathered once they are committed: where that
// fails, the rows are kept and the copy is not reported as failed.
TEST(Engine, CopiedRowsStayWhenTheServerCannotGatherTheirStatistics)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "a server's statistics";
    auto source = EmbeddedSource(testing_support::NewTempDir("quelle"));
    Fixture fx;
    fx.db->ExecSQL("delete from Anrede");
    SqlEngine* engine = fx.db->Engine();
    // an index over an expression that fails once the session is told so; the statistics of its
    // table evaluate it, the copied rows of the tables after it do not
    engine->Exec("create function hotel_test_fails(n bigint) returns bigint language sql immutable as "
                 "$body$ select case when current_setting('hotel_test.fail', true) = '1' then n / (n - n) else n end $body$");
    engine->Exec(QStringLiteral("create index hotel_test_fails_index on %1 (hotel_test_fails(%2))")
                     .arg(engine->Quote(engine->Table("KUNDE").def.name), engine->Quote("Nummer")));
    bool kundeCopied = false, failing = false;
    QMap<QString, qint64> counts;
    EXPECT_EQ(EngineCode([&] {
                  counts = CopyDatabaseRows(*source, *fx.db, [&](const QString& table, qint64) {
                      if (kundeCopied && !failing) {
                          engine->Exec("set hotel_test.fail = '1'");
                          failing = true;
                      }
                      kundeCopied = kundeCopied || table == "KUNDE";
                  });
              }),
              0);
    ASSERT_TRUE(failing) << "no table was copied after KUNDE";
    EXPECT_NE(EngineCode([&] { engine->Exec("analyze \"KUNDE\""); }), 0) << "the statistics did not fail";
    engine->Exec("reset hotel_test.fail");
    for (const QString& table : source->GetTableNames())
        EXPECT_EQ(Rows("dbHotel", table), Rows("Quelle", table)) << table.toStdString();
    EXPECT_EQ(counts.value("KUNDE"), 10);
}

TEST(Engine, FailedCopyLeavesTheTargetAsItWas)
{
    auto source = EmbeddedSource(testing_support::NewTempDir("quelle"));
    Fixture fx;
    // the target's own layout refuses the source's rows (two equal values under a unique index)
    TableDef extra = source->GetTableDef("Extra");
    extra.indexes = {IndexDef{"Wert", {"Wert"}, true, false, true}};
    fx.db->CreateTable(extra);
    const QStringList before = Rows("dbHotel", "KUNDE");
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(EngineCode([&] { CopyDatabaseRows(*source, *fx.db); }), DBIERR_KEYVIOL);
    EXPECT_FALSE(fx.db->InTransaction());
    EXPECT_EQ(Rows("dbHotel", "KUNDE"), before);
    EXPECT_TRUE(Rows("dbHotel", "Extra").isEmpty());
}

TEST(Engine, LoggedOnWorkstations)
{
    Fixture fx;
    EXPECT_EQ(fx.db->ActiveSessions().size(), 1);
    {
        DbWorkstation other({"session", fx.dir});
        ASSERT_EQ(other.FirstLine(), "READY");
        const auto sessions = fx.db->ActiveSessions();
        ASSERT_EQ(sessions.size(), 2);
        EXPECT_FALSE(sessions.at(0).UserName.isEmpty());
        TUserList users;
        users.SetDatabase(fx.db.get());
        users.Open();
        EXPECT_EQ(users.RecordCount(), 2);
        EXPECT_EQ(users.FieldByName("UserName")->AsString(), sessions.at(0).UserName);
        users.Close();
        other.Kill();
        // a server notices a dead connection within moments
        QDeadlineTimer deadline(5000);
        while (fx.db->ActiveSessions().size() > 1 && !deadline.hasExpired()) QThread::msleep(20);
        EXPECT_EQ(fx.db->ActiveSessions().size(), 1);
        if (!dbtest::OnServer()) {
            const QStringList left = QDir(fx.dir + "/hotel.sessions").entryList({"*.ses"}, QDir::Files);
            EXPECT_EQ(left.size(), 1); // the dead one's entry is gone
        }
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

namespace {

// The engine error an action raises: code and message.
struct EngineFailure {
    int code = 0;
    QString message;
};
EngineFailure FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDBEngineError& e) {
        return {e.ErrorCode(), e.Message()};
    }
    return {};
}

// Words of the database library's own English messages.
bool HasEnglish(const QString& message)
{
    for (const char* word : {"no such", "syntax error", "unable", "disk", "database", "file is", "readonly", "near "})
        if (message.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    return false;
}

} // namespace

TEST(Engine, MessagesAreGermanAndNameWhatIsMissing)
{
    Fixture fx;
    TQuery q;
    q.SetDatabaseName("dbHotel");
    struct Case {
        const char* sql;
        int code;
        const char* named;
    } cases[] = {
        {"select * from Gibtsnicht", DBIERR_NOSUCHTABLE, "\"Gibtsnicht\""},
        {"select Fehlt from Kunde", DBIERR_FIELDNOTFOUND, "\"Fehlt\""},
        {"select * from Kunde wehre Nummer = 1", DBIERR_SQL, "\"Nummer\""},
        {"selec 1", DBIERR_SQL, "\"selec\""},
    };
    for (const Case& c : cases) {
        q.SQL().SetText(c.sql);
        const EngineFailure f = FailureOf([&] { q.Open(); });
        EXPECT_EQ(f.code, c.code) << c.sql;
        EXPECT_TRUE(f.message.contains(c.named)) << f.message.toStdString();
        EXPECT_FALSE(HasEnglish(f.message)) << f.message.toStdString();
    }
}

TEST(Engine, WhyADatabaseCannotBeOpened)
{
    const QString garbage = testing_support::NewTempDir("garbage");
    {
        QFile f(TDatabase::DatabaseFile(garbage));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    const QString foreign = testing_support::NewTempDir("foreign");
    {
        TDatabase made;
        made.SetDirectory(foreign);
        TDatabase::CreateDatabase(foreign, {});
        made.Open();
        made.ExecSQL("drop table \"hotel$tables\"");
    }
    struct Case {
        const char* what;
        QString dir;
        int code;
    } cases[] = {
        {"no database file", testing_support::NewTempDir("empty"), DBIERR_NOSUCHTABLE},
        {"not a database", garbage, DBIERR_OPENFAILED},
        {"a database of another program", foreign, DBIERR_OPENFAILED},
    };
    for (const Case& c : cases) {
        TDatabase db;
        db.SetDirectory(c.dir);
        const EngineFailure f = FailureOf([&] { db.Open(); });
        EXPECT_EQ(f.code, c.code) << c.what;
        EXPECT_FALSE(HasEnglish(f.message)) << f.message.toStdString();
        EXPECT_FALSE(db.Connected());
    }
}

TEST(Engine, ReadOnlyAndFullDataDirectories)
{
    SmallDisk disk(QStringLiteral("1m"));
    if (!disk.Mounted()) GTEST_SKIP() << "no file system can be mounted here";
    const QString dir = disk.Dir() + "/daten";
    TDatabase::CreateDatabase(dir, dbtest::Schema());

    ASSERT_TRUE(disk.SetReadOnly(true));
    {
        TDatabase db;
        db.SetDirectory(dir);
        const EngineFailure f = FailureOf([&] { db.Open(); });
        EXPECT_EQ(f.code, DBIERR_READONLY);
        EXPECT_TRUE(f.message.contains("schreibgeschützt")) << f.message.toStdString();
    }
    ASSERT_TRUE(disk.SetReadOnly(false));

    TDatabase db;
    db.SetDatabaseName("dbHotel");
    db.SetDirectory(dir);
    db.Open();
    TTable t;
    t.SetDatabase(&db);
    t.SetTableName("KUNDE");
    t.Open();
    ASSERT_TRUE(disk.Fill());
    if (!dbtest::OnServer()) {
        // a workstation starting now cannot log its session on: it is told why
        TDatabase second;
        second.SetDirectory(dir);
        const EngineFailure s = FailureOf([&] { second.Open(); });
        EXPECT_EQ(s.code, DBIERR_DISKFULL);
        EXPECT_EQ(s.message.toStdString(), QString("Auf dem Datenträger des Datenverzeichnisses \"%1\" ist kein Platz "
                                                   "mehr frei. Die Sitzung kann nicht angemeldet werden.").arg(dir).toStdString());
        EXPECT_FALSE(second.Connected());
    }
    EngineFailure f;
    for (int n = 100; n < 400 && f.code == 0; ++n) {
        f = FailureOf([&] {
            t.Insert();
            t.FieldByName("Nummer")->SetAsInteger(n);
            t.FieldByName("Name")->SetAsString(QString(30, QLatin1Char('n')));
            t.Post();
        });
    }
    EXPECT_EQ(f.code, DBIERR_DISKFULL);
    EXPECT_FALSE(HasEnglish(QString(f.message).remove(disk.Dir()))) << f.message.toStdString();
    EXPECT_EQ(t.State(), dsInsert); // the input is kept
    t.Cancel();
    QFile::remove(disk.Dir() + "/filler");
    const int count = t.RecordCount();
    t.Insert();
    t.FieldByName("Nummer")->SetAsInteger(1000);
    t.Post();
    t.Refresh();
    EXPECT_EQ(t.RecordCount(), count + 1);
    EXPECT_TRUE(t.FindKey({1}));
    EXPECT_EQ(t.FieldByName("Name")->AsString(), QString::fromUtf8("Müller"));
}

TEST(Engine, WritingAfterTheDataDirectoryWasRemoved)
{
    if (dbtest::OnServer()) GTEST_SKIP() << "the server engine keeps no database file in the directory";
    Fixture fx;
    auto k = fx.Table("KUNDE");
    ASSERT_TRUE(k->FindKey({4}));
    ASSERT_TRUE(QDir(fx.dir).removeRecursively());
    struct Case {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"post of an edit", [&] {
             k->Edit();
             k->FieldByName("Name")->SetAsString("Verloren");
             k->Post();
         }},
        {"insert", [&] {
             k->Cancel();
             k->Insert();
             k->FieldByName("Nummer")->SetAsInteger(50);
             k->Post();
         }},
        {"local SQL", [&] {
             k->Cancel();
             fx.db->ExecSQL("update Kunde set Name = 'x'");
         }},
        {"transaction", [&] { fx.db->StartTransaction(); }},
    };
    for (const Case& c : cases) {
        const EngineFailure f = FailureOf(c.write);
        EXPECT_EQ(f.code, DBIERR_DBGONE) << c.what;
        EXPECT_TRUE(f.message.contains("nicht mehr vorhanden")) << f.message.toStdString();
    }
}

// Many rows at once, as a post of each would write them: their record locks are taken all or
// none against another workstation, a change refused for one row (gone meanwhile, a missing
// reference) changes none, and new rows kept in a batch are written at its end, a failure among
// them (sent to a server without waiting) reported there and leaving none, the user's
// transaction still usable.
TEST(Engine, ManyRowsAtOnceAsThePostOfEach)
{
    Fixture fx;
    auto k = fx.Table("KUNDE");
    const auto name = [&](int nummer) {
        EXPECT_TRUE(k->FindKey({nummer}));
        return k->FieldByName("Name")->AsString();
    };
    {
        DbWorkstation holder({"lock", fx.dir, "KUNDE", "2"});
        ASSERT_EQ(holder.FirstLine(), "READY");
        EXPECT_EQ(EngineCode([&] { k->LockRowsWhere("Nummer", {1, 2, 3}); }), DBIERR_LOCKED);
        DbWorkstation other({"lock", fx.dir, "KUNDE", "3"}); // none of the others is held
        EXPECT_EQ(other.FirstLine(), "READY");
    }
    const QList<TRowData> rows = k->LockRowsWhere("Nummer", {3, 1, 99});
    ASSERT_EQ(rows.size(), 2); // 99 is no row
    {
        DbWorkstation blocked({"lock", fx.dir, "KUNDE", "3"});
        EXPECT_TRUE(blocked.FirstLine().startsWith("ERROR 10241")) << blocked.FirstLine().toStdString();
    }

    struct Case {
        const char* what;
        std::function<void()> before;
        QStringList fields;
        QVariantList values;
        int code;
    } cases[] = {
        {"a salutation outside its table", [] {}, {"Anrede"}, {"XX"}, DBIERR_FOREIGNKEYERR},
        {"a text too long for its field", [] {}, {"Name"}, {QString(200, QLatin1Char('x'))}, -1},
        {"one row deleted by another workstation", [&] {
             DbWorkstation other({"sql", fx.dir, "delete from Kunde where Nummer = 3"});
             EXPECT_EQ(other.FirstLine(), "DONE 1");
         }, {"Name"}, {"Beide"}, DBIERR_RECDELETED},
    };
    for (const Case& c : cases) {
        c.before();
        int code = 0;
        try {
            k->UpdateRows(rows, c.fields, c.values);
        } catch (const EDBEngineError& e) {
            code = e.Errors(0).ErrorCode;
        } catch (const EDatabaseError&) {
            code = -1;
        }
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(name(1), QString::fromUtf8("Müller")) << c.what;
    }
    // inside the user's transaction as well: nothing of the refused change stays, and the
    // transaction goes on to its commit
    fx.db->StartTransaction();
    EXPECT_EQ(EngineCode([&] { k->UpdateRows(rows, {"Name"}, {"Beide"}); }), DBIERR_RECDELETED);
    EXPECT_EQ(name(1), QString::fromUtf8("Müller"));
    fx.db->Commit();
    EXPECT_EQ(name(1), QString::fromUtf8("Müller"));
    k->UnlockRows(rows);
    {
        DbWorkstation other({"lock", fx.dir, "KUNDE", "1"});
        EXPECT_EQ(other.FirstLine(), "READY");
    }
    const QList<TRowData> one = k->LockRowsWhere("Nummer", {1});
    k->UpdateRows(one, {"Name", "Vorname"}, {"Beide", "Zwei"});
    k->UnlockRows(one);
    EXPECT_EQ(NameOfCustomerOf(fx.dir, 1), "Beide|Zwei");

    // new rows kept until the end of the batch; one of them refused by its key
    const int count = k->RecordCount();
    fx.db->StartTransaction();
    k->BeginInsertBatch();
    for (int nummer : {50, 51, 2, 52}) {
        k->Insert();
        k->FieldByName("Nummer")->SetAsInteger(nummer);
        k->FieldByName("Name")->SetAsString("Neu");
        k->Post();
        EXPECT_EQ(k->State(), dsBrowse);
    }
    EXPECT_EQ(NameOfCustomerOf(fx.dir, 50), "");
    EXPECT_EQ(EngineCode([&] { k->EndInsertBatch(); }), DBIERR_KEYVIOL);
    k->Insert();
    k->FieldByName("Nummer")->SetAsInteger(60);
    k->Post();
    fx.db->Commit();
    k->Refresh();
    EXPECT_EQ(k->RecordCount(), count + 1);
    EXPECT_FALSE(k->FindKey({50}));
    EXPECT_TRUE(k->FindKey({60}));
    // and written whole
    k->BeginInsertBatch();
    for (int nummer : {70, 71}) {
        k->Insert();
        k->FieldByName("Nummer")->SetAsInteger(nummer);
        k->Post();
    }
    k->EndInsertBatch();
    EXPECT_EQ(k->RecordCount(), count + 3);
    EXPECT_EQ(k->FieldByName("Nummer")->AsInteger(), 71); // on the last row written
}

// A post refused by a reference (its value missing in the other table) leaves nothing of
// itself and names the field and the table, also inside the user's transaction, which then
// goes on to its commit. A server gets the check with the write and refuses it on the answer.
TEST(Engine, APostRefusedByAReferenceLeavesNothingOfItself)
{
    Fixture fx;
    auto kunde = fx.Table("KUNDE");
    auto buchung = fx.Table("BUCHUNG");
    TQuery bookings;
    bookings.SetDatabaseName("dbHotel");
    bookings.SQL().SetText("select count(*) from BUCHUNG");
    const auto bookingCount = [&] {
        bookings.Close();
        bookings.Open();
        return bookings.Fields(0)->AsInteger();
    };
    const int before = bookingCount();
    const auto newBooking = [&] {
        buchung->Insert();
        buchung->FieldByName("Knd-Nr.")->SetAsInteger(999);
        buchung->Post();
    };
    const auto renamedCustomer = [&] {
        ASSERT_TRUE(kunde->FindKey({2}));
        kunde->Edit();
        kunde->FieldByName("Name")->SetAsString("Geändert");
        kunde->FieldByName("Anrede")->SetAsString("XY");
        kunde->Post();
    };
    // many rows at once: checked together
    const auto renamedCustomers = [&] {
        const QList<TRowData> rows = kunde->LockRowsWhere("Nummer", {1, 2, 3});
        try {
            kunde->UpdateRows(rows, {"Name", "Anrede"}, {"Geändert", "XY"});
        } catch (...) {
            kunde->UnlockRows(rows);
            throw;
        }
    };
    const auto newBookings = [&] {
        buchung->BeginInsertBatch();
        for (int knd : {1, 999, 2}) {
            buchung->Insert();
            buchung->FieldByName("Knd-Nr.")->SetAsInteger(knd);
            buchung->Post();
        }
        try {
            buchung->EndInsertBatch();
        } catch (...) {
            buchung->CancelInsertBatch();
            throw;
        }
    };
    const QString customer = QStringLiteral("Der Wert von \"Knd-Nr.\" fehlt in der Tabelle \"KUNDE.DB\".");
    const QString salutation = QStringLiteral("Der Wert von \"Anrede\" fehlt in der Tabelle \"ANREDE.DB\".");
    struct Case {
        const char* what;
        bool inTransaction;
        std::function<void()> post;
        QString message;
    } cases[] = {
        {"a new booking for a missing customer", false, newBooking, customer},
        {"the same in a transaction", true, newBooking, customer},
        {"a customer changed to a missing salutation", false, renamedCustomer, salutation},
        {"the same in a transaction", true, renamedCustomer, salutation},
        {"customers changed together, one salutation missing", false, renamedCustomers, salutation},
        {"the same in a transaction", true, renamedCustomers, salutation},
        {"new bookings kept together, one customer missing", false, newBookings, customer},
        {"the same in a transaction", true, newBookings, customer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inTransaction) fx.db->StartTransaction();
        const QPair<int, QString> error = EngineError(c.post);
        EXPECT_EQ(error.first, DBIERR_FOREIGNKEYERR);
        EXPECT_EQ(error.second, c.message);
        buchung->Cancel();
        kunde->Cancel();
        if (c.inTransaction) {
            RenameCustomer2(*kunde, "In der Transaktion");
            fx.db->Commit();
            EXPECT_EQ(NameOfCustomerOf(fx.dir, 2), "In der Transaktion|Gustav");
            RenameCustomer2(*kunde, "Mahler");
        }
        EXPECT_EQ(NameOfCustomerOf(fx.dir, 2), "Mahler|Gustav");
        EXPECT_EQ(NameOfCustomerOf(fx.dir, 1), "Müller|Anna");
        EXPECT_EQ(bookingCount(), before);
        ASSERT_TRUE(kunde->FindKey({2}));
        EXPECT_EQ(kunde->FieldByName("Anrede")->AsString(), "HR");
    }
    // a change of many rows shows the current row as stored, whether it is one of them or not
    ASSERT_TRUE(kunde->FindKey({2}));
    for (const auto& [nummern, name] : {std::pair{QVariantList{1, 2, 3}, "Alle"}, {QVariantList{1, 3}, "Ohne"}}) {
        const QList<TRowData> rows = kunde->LockRowsWhere("Nummer", nummern);
        kunde->UpdateRows(rows, {"Vorname"}, {name});
        kunde->UnlockRows(rows);
        EXPECT_EQ(kunde->FieldByName("Nummer")->AsInteger(), 2);
        EXPECT_EQ(kunde->FieldByName("Name")->AsString(), "Mahler");
        EXPECT_EQ(kunde->FieldByName("Vorname")->AsString(), "Alle") << name;
        EXPECT_EQ(NameOfCustomerOf(fx.dir, 3), QStringLiteral("Ärger|") + name);
    }
}

// The embedded engine looks at its file when the user's transaction begins and at its
// commit, not at each write within it: a file gone meanwhile refuses the commit.
TEST(Engine, ATransactionWhoseDataDirectoryWentIsNotCommitted)
{
    if (dbtest::OnServer()) GTEST_SKIP() << "the server engine keeps no database file in the directory";
    Fixture fx;
    auto k = fx.Table("KUNDE");
    ASSERT_TRUE(k->FindKey({4}));
    k->Edit(); // the lock file opened
    k->Cancel();
    fx.db->StartTransaction();
    ASSERT_TRUE(QDir(fx.dir).removeRecursively());
    const EngineFailure f = FailureOf([&] {
        k->Edit();
        k->FieldByName("Name")->SetAsString("Verloren");
        k->Post();
        fx.db->Commit();
    });
    EXPECT_EQ(f.code, DBIERR_DBGONE);
    EXPECT_TRUE(f.message.contains("nicht mehr vorhanden")) << f.message.toStdString();
    EXPECT_FALSE(fx.db->InTransaction());
}

TEST(Engine, RowDeletedByAnotherWorkstation)
{
    Fixture fx;
    auto k = fx.Table("KUNDE");
    // a post of an edit whose row another workstation deleted meanwhile
    ASSERT_TRUE(k->FindKey({8}));
    k->Edit();
    {
        DbWorkstation other({"sql", fx.dir, "delete from Kunde where Nummer = 8"});
        EXPECT_EQ(other.FirstLine(), "DONE 1");
    }
    k->FieldByName("Name")->SetAsString("Geändert");
    const EngineFailure post = FailureOf([&] { k->Post(); });
    EXPECT_EQ(post.code, DBIERR_RECDELETED);
    EXPECT_TRUE(post.message.contains("gelöscht")) << post.message.toStdString();
    EXPECT_EQ(k->State(), dsEdit); // the input is not dropped without a word
    EXPECT_EQ(k->FieldByName("Name")->AsString(), QString::fromUtf8("Geändert"));
    k->Cancel();

    // an edit of a row deleted meanwhile raises and keeps no lock
    ASSERT_TRUE(k->FindKey({9}));
    {
        DbWorkstation other({"sql", fx.dir, "delete from Kunde where Nummer = 9"});
        EXPECT_EQ(other.FirstLine(), "DONE 1");
    }
    EXPECT_EQ(EngineCode([&] { k->Edit(); }), DBIERR_RECDELETED);
    EXPECT_EQ(k->State(), dsBrowse);
    auto other = fx.Table("KUNDE");
    other->Insert(); // takes the row id the deleted row had
    other->FieldByName("Nummer")->SetAsInteger(10);
    other->Post();
    DbWorkstation locker({"lock", fx.dir, "KUNDE", "10"});
    EXPECT_EQ(locker.FirstLine(), "READY");
}

// The table "Zahlen" of the numbers 1 to last with their halves.
void MakeNumbers(Fixture& fx, int last = 3000)
{
    TableDef zahlen;
    zahlen.name = "Zahlen";
    zahlen.fields = {schema::F("Nummer", TFieldType::ftInteger), schema::F("Wert", TFieldType::ftFloat)};
    zahlen.primaryKey = {"Nummer"};
    fx.db->CreateTable(zahlen);
    fx.db->ExecSQL(QStringLiteral("insert into Zahlen (Nummer, Wert) with recursive n(x) as (select 1 union all "
                                  "select x + 1 from n where x < %1) select x, x / 2.0 from n").arg(last));
}

// The numbers above 100 in order, opened.
void OpenNumbers(TQuery& q, bool descending = false)
{
    q.Close();
    q.SetDatabaseName("dbHotel");
    q.SQL().SetText(QStringLiteral("select Nummer, Wert from Zahlen where Nummer > 100 order by Nummer%1").arg(descending ? " desc" : ""));
    q.Open();
}

// The number a query of one row and column gives.
int NumberOf(const QString& sql)
{
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().Add(sql);
    q.Open();
    return q.Fields(0)->AsInteger();
}

// The number a query of one row and column gives on a connection of its own.
int NumberOnAConnectionOfItsOwn(const QString& dir, const QString& sql)
{
    return FirstRowOnAConnectionOfItsOwn(dir, sql).toInt();
}

// Reads on from the current row to the end; the rows that broke the sequence from 101 on.
int BrokenRowsToTheEnd(TQuery& q)
{
    int broken = 0;
    for (; !q.Eof(); q.Next())
        if (q.FieldByName("Nummer")->AsInteger() != 100 + q.RecNo() || q.FieldByName("Wert")->AsFloat() != (100 + q.RecNo()) / 2.0) ++broken;
    return broken;
}

TEST(Engine, QueryResultIsReadAsTheCursorMoves)
{
    Fixture fx;
    MakeNumbers(fx);
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().Add("select Nummer, Nummer * 2 as Doppelt, Wert from Zahlen where Nummer > :ab order by Nummer;");
    q.ParamByName("ab").SetAsInteger(100);
    q.Open();
    EXPECT_EQ(q.FieldByName("Doppelt")->DataType(), TFieldType::ftInteger);
    EXPECT_EQ(q.RecordCount(), 2900);
    qint64 sum = 0;
    int rows = 0;
    for (; !q.Eof(); q.Next(), ++rows) sum += q.FieldByName("Nummer")->AsInteger();
    EXPECT_EQ(rows, 2900);
    EXPECT_EQ(sum, 3000LL * 3001 / 2 - 100LL * 101 / 2);
    struct Step {
        const char* what;
        std::function<void()> move;
        int nummer, recNo;
    } steps[] = {
        {"last", [&] { q.Last(); }, 3000, 2900},
        {"back across several windows", [&] { q.MoveBy(-1500); }, 1500, 1400},
        {"to a position", [&] { q.SetRecNo(450); }, 550, 450},
        {"back to the start", [&] { q.MoveBy(-449); }, 101, 1},
        {"search", [&] { q.Locate("Nummer", 2999); }, 2999, 2899},
        {"forward again", [&] { q.MoveBy(-2000); q.MoveBy(1000); }, 1999, 1899},
    };
    for (const Step& s : steps) {
        s.move();
        EXPECT_EQ(q.FieldByName("Nummer")->AsInteger(), s.nummer) << s.what;
        EXPECT_EQ(q.FieldByName("Doppelt")->AsInteger(), 2 * s.nummer) << s.what;
        EXPECT_DOUBLE_EQ(q.FieldByName("Wert")->AsFloat(), s.nummer / 2.0) << s.what;
        EXPECT_EQ(q.RecNo(), s.recNo) << s.what;
    }
    q.First();
    q.Prior();
    EXPECT_TRUE(q.Bof());

    // a rollback on the same connection does not end the open result
    q.SetRecNo(1000);
    fx.db->StartTransaction();
    fx.db->ExecSQL("delete from Zahlen where Nummer > 2000");
    fx.db->Rollback();
    for (int i = 0; i < 600; ++i) q.Next();
    EXPECT_EQ(q.FieldByName("Nummer")->AsInteger(), 1700);
}

// A batch of new rows is written whole whatever its size: one statement of a server takes at most
// 65,535 values, so a large batch, of a wide table above all, is written in several.
TEST(Engine, ABatchOfNewRowsKeepsEveryRow)
{
    const struct {
        int fields;
        int rows;
    } cases[] = {{2, 2500}, {30, 2500}, {30, 1}};
    Fixture fx;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 fields, %2 rows").arg(c.fields).arg(c.rows).toStdString());
        TableDef stapel;
        stapel.name = QStringLiteral("Stapel%1_%2").arg(c.fields).arg(c.rows);
        stapel.fields = {schema::F("Nummer", TFieldType::ftInteger)};
        for (int f = 1; f < c.fields; ++f) stapel.fields.append(schema::F(QStringLiteral("Feld%1").arg(f).toUtf8().constData(), TFieldType::ftInteger));
        stapel.primaryKey = {"Nummer"};
        fx.db->CreateTable(stapel);
        auto t = fx.Table(stapel.name);
        t->BeginInsertBatch();
        for (int nummer = 1; nummer <= c.rows; ++nummer) {
            t->Insert();
            t->FieldByName("Nummer")->SetAsInteger(nummer);
            for (int f = 1; f < c.fields; ++f) t->FieldByName(QStringLiteral("Feld%1").arg(f))->SetAsInteger(nummer * f);
            t->Post();
        }
        t->EndInsertBatch();
        const QString last = QStringLiteral("Feld%1").arg(c.fields - 1);
        EXPECT_EQ(NumberOf(QStringLiteral("select count(*) from %1 where %2 = Nummer * %3 and Feld1 = Nummer")
                               .arg(stapel.name, last)
                               .arg(c.fields - 1)),
                  c.rows);
        EXPECT_EQ(NumberOf(QStringLiteral("select max(Nummer) from %1").arg(stapel.name)), c.rows);
    }
}

// An open result of several batches stays whole and in its place whatever the same
// connection does meanwhile: reads, posts, refused posts, transactions, failing statements.
TEST(Engine, OpenResultSurvivesWhatTheConnectionDoesMeanwhile)
{
    Fixture fx;
    // 19,900 rows read: several of the server's batches, each larger than the one before
    MakeNumbers(fx, 20000);
    auto t = fx.Table("Zahlen");
    const auto add = [&](int nummer) {
        t->Insert();
        t->FieldByName("Nummer")->SetAsInteger(nummer);
        t->FieldByName("Wert")->SetAsFloat(nummer / 2.0);
        t->Post();
    };
    const auto refused = [&](int nummer) {
        try {
            add(nummer);
        } catch (const EDatabaseError&) {
            t->Cancel();
            return true;
        }
        return false;
    };
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
    } cases[] = {
        {"nothing", [] {}},
        {"a second result read to its end", [&] {
             TQuery other;
             OpenNumbers(other);
             EXPECT_EQ(BrokenRowsToTheEnd(other), 0);
             EXPECT_EQ(other.RecNo(), 19900);
         }},
        {"a post", [&] { add(-1); }},
        {"a post, seen at once by another workstation", [&] {
             add(-5);
             EXPECT_EQ(NumberOnAConnectionOfItsOwn(fx.dir, "select count(*) from Zahlen where Nummer = -5"), 1);
         }},
        {"a statement, seen at once by another workstation", [&] {
             EXPECT_EQ(fx.db->ExecSQL("update Zahlen set Wert = 0 where Nummer = 50"), 1);
             EXPECT_EQ(NumberOnAConnectionOfItsOwn(fx.dir, "select count(*) from Zahlen where Nummer = 50 and Wert = 0"), 1);
         }},
        // run by the opening itself, outside any write of the layer's
        {"a query that writes, seen at once by another workstation", [&] {
             TQuery writes;
             writes.SetDatabaseName("dbHotel");
             writes.SQL().SetText("update Zahlen set Wert = 1 where Nummer = 60 returning Nummer");
             writes.Open();
             EXPECT_EQ(writes.FieldByName("Nummer")->AsInteger(), 60);
             EXPECT_EQ(NumberOnAConnectionOfItsOwn(fx.dir, "select count(*) from Zahlen where Nummer = 60 and Wert = 1"), 1);
         }},
        {"a refused post", [&] { EXPECT_TRUE(refused(5)); }},
        {"a transaction committed", [&] {
             fx.db->StartTransaction();
             add(-2);
             fx.db->ExecSQL("update Zahlen set Wert = 7 where Nummer < 0");
             fx.db->Commit();
         }},
        {"a transaction rolled back", [&] {
             fx.db->StartTransaction();
             fx.db->ExecSQL("delete from Zahlen where Nummer > 2000");
             fx.db->Rollback();
         }},
        {"a refused post inside a committed transaction", [&] {
             fx.db->StartTransaction();
             add(-3);
             EXPECT_TRUE(refused(6));
             add(-4);
             fx.db->Commit();
         }},
        {"a statement that fails", [&] {
             TQuery wrong;
             wrong.SetDatabaseName("dbHotel");
             wrong.SQL().SetText("select * from Fehlt");
             EXPECT_NE(EngineCode([&] { wrong.Open(); }), 0);
         }},
    };
    for (const Case& c : cases) {
        TQuery q;
        OpenNumbers(q);
        q.MoveBy(4999); // in the second batch
        ASSERT_EQ(q.FieldByName("Nummer")->AsInteger(), 5100) << c.what;
        c.meanwhile();
        EXPECT_EQ(BrokenRowsToTheEnd(q), 0) << c.what;
        EXPECT_EQ(q.RecNo(), 19900) << c.what;
        EXPECT_EQ(q.RecordCount(), 19900) << c.what;
    }
    // what the transactions wrote stayed or went as they ended
    TQuery written;
    written.SetDatabaseName("dbHotel");
    written.SQL().SetText("select Nummer, Wert from Zahlen where Nummer < 0 or Nummer > 2000 order by Nummer");
    written.Open();
    QList<int> numbers;
    for (; !written.Eof(); written.Next()) numbers << written.FieldByName("Nummer")->AsInteger();
    EXPECT_EQ(numbers.size(), 5 + 18000);
    EXPECT_EQ(numbers.mid(0, 5), (QList<int>{-5, -4, -3, -2, -1}));

    // counts, the last row, bookmarks and searches beyond the first batch
    TQuery q;
    OpenNumbers(q);
    EXPECT_EQ(q.RecordCount(), 19900);
    q.Last();
    EXPECT_EQ(q.FieldByName("Nummer")->AsInteger(), 20000);
    EXPECT_EQ(q.RecNo(), 19900);
    q.SetRecNo(6000);
    const TBookmark second = q.GetBookmark();
    q.SetRecNo(15000);
    const TBookmark third = q.GetBookmark();
    q.First();
    q.GotoBookmark(second);
    EXPECT_EQ(q.FieldByName("Nummer")->AsInteger(), 6100);
    q.GotoBookmark(third);
    EXPECT_EQ(q.FieldByName("Nummer")->AsInteger(), 15100);
    for (int i = 0; i < 3000; ++i) q.Prior();
    EXPECT_EQ(q.FieldByName("Nummer")->AsInteger(), 12100);
    ASSERT_TRUE(q.Locate("Nummer", 19950));
    EXPECT_EQ(q.RecNo(), 19850);
    // the result opened again after a post shows it
    add(20001);
    q.Close();
    q.Open();
    EXPECT_EQ(q.RecordCount(), 19901);
    q.Last();
    EXPECT_EQ(q.FieldByName("Nummer")->AsInteger(), 20001);

    // two results read in turn, one backwards
    TQuery up, down;
    OpenNumbers(up);
    OpenNumbers(down, true);
    int wrong = 0;
    for (int i = 0; i < 19900; ++i, up.Next(), down.Next())
        if (up.FieldByName("Nummer")->AsInteger() != 101 + i || down.FieldByName("Nummer")->AsInteger() != 20001 - i) ++wrong;
    EXPECT_EQ(wrong, 0);
    // 20001 added above
    EXPECT_EQ(up.FieldByName("Nummer")->AsInteger(), 20001);
    EXPECT_EQ(down.FieldByName("Nummer")->AsInteger(), 101);

    // a result opened inside a transaction that is rolled back is read on
    fx.db->StartTransaction();
    OpenNumbers(q);
    q.MoveBy(4999);
    fx.db->Rollback();
    EXPECT_EQ(BrokenRowsToTheEnd(q), 0);
    EXPECT_EQ(q.RecNo(), 19901);
}

// On the server a result comes in batches as it is read: what lies beyond the first is
// neither read nor computed at the opening, and a result whose connection ended is read on.
TEST(Engine, ServerResultIsFetchedInBatches)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "the server's cursors";
    Fixture fx;
    MakeNumbers(fx, 20000);
    TQuery q;
    q.SetDatabaseName("dbHotel");
    // row 19000 cannot be computed
    q.SQL().SetText("select x, 1 / (x - 19000) as Kehrwert from generate_series(1, 20000) as x");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 1);
    q.MoveBy(3000);
    EXPECT_EQ(q.Fields(0)->AsInteger(), 3001);
    EXPECT_NE(EngineCode([&] { q.MoveBy(17000); }), 0);
    q.Close();
    // the connection goes on: a read and a post
    TQuery after;
    OpenNumbers(after);
    EXPECT_EQ(after.RecordCount(), 19900);
    auto t = fx.Table("Zahlen");
    t->Insert();
    t->FieldByName("Nummer")->SetAsInteger(-1);
    t->Post();

    // the server ends the connection while a result is open
    OpenNumbers(q);
    q.MoveBy(4999);
    dbtest::EndServerProcess(dbtest::ServerProcessOf(*fx.db));
    EXPECT_EQ(BrokenRowsToTheEnd(q), 0);
    EXPECT_EQ(q.RecNo(), 19900);
}

// A query opened again reads every row of its result, whether the result grew or shrank since its
// last opening (the server asks its first batch by the size it saw last).
TEST(Engine, AQueryOpenedAgainReadsItsWholeResultWhateverItsSize)
{
    Fixture fx;
    MakeNumbers(fx, 20000);
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().Add("select Nummer, Wert from Zahlen where Nummer > 100 and Nummer <= :last order by Nummer");
    // rows of each opening in turn
    const int sizes[] = {3000, 3000, 3750, 3751, 5000, 100, 0, 1024, 1023, 1025, 2047, 2048, 8191, 8192, 8193, 10241, 19900, 19900, 1};
    for (const int rows : sizes) {
        q.Close();
        q.ParamByName("last").SetAsInteger(100 + rows);
        q.Open();
        EXPECT_EQ(BrokenRowsToTheEnd(q), 0) << rows;
        EXPECT_EQ(q.RecNo(), rows) << rows;
    }
}

// On the server a search that ignores case reads the rows of its key through the index over the
// folded texts, whatever the table's order, and no others.
TEST(Engine, ServerSearchIgnoringCaseReadsOnlyTheRowsOfItsKey)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "the server's row counts";
    Fixture fx;
    TableDef gross;
    gross.name = "Gross";
    gross.fields = {schema::F("Nummer", TFieldType::ftInteger), schema::F("Name", TFieldType::ftString, 30)};
    gross.primaryKey = {"Nummer"};
    gross.indexes = {IndexDef{"Namen", {"Name"}, false, false, true}};
    fx.db->CreateTable(gross);
    constexpr int kRows = 20000;
    fx.db->ExecSQL(QStringLiteral("insert into Gross (Nummer, Name) select x, 'Name ' || x from generate_series(1, %1) as x").arg(kRows));
    auto t = fx.Table("Gross");
    // rows this transaction has read from the table, by any way
    const auto rowsRead = [] {
        return NumberOf("select coalesce(seq_tup_read, 0) + coalesce(idx_tup_fetch, 0) from pg_stat_xact_user_tables where relname = 'Gross'");
    };
    fx.db->StartTransaction();
    int before = rowsRead();
    EXPECT_TRUE(t->Locate("Name", "NAME 15000", loCaseInsensitive));
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 15000);
    EXPECT_LT(rowsRead() - before, 10);
    before = rowsRead();
    EXPECT_TRUE(t->Locate("Name", "name 1999", loCaseInsensitive | loPartialKey));
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 1999);
    EXPECT_LT(rowsRead() - before, 20);
    fx.db->Rollback();
}

// A database made before the case folding gets it, with its indexes, at its next opening.
TEST(Engine, ServerDatabaseMadeBeforeTheFoldingGetsItAtItsOpening)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "the server's folding";
    Fixture fx;
    const auto foldIndexes = [] { return NumberOf("select count(*) from pg_indexes where indexname = 'KUNDE$fold|Name'"); };
    EXPECT_EQ(foldIndexes(), 1);
    // the functions go, and the indexes over them with them
    fx.db->ExecSQL("drop function \"hotel$fold\"(text) cascade");
    fx.db->ExecSQL("drop function \"hotel$kept\"(text)");
    EXPECT_EQ(foldIndexes(), 0);
    fx.db->Close();
    fx.db->Open();
    EXPECT_EQ(foldIndexes(), 1);
    auto t = fx.Table("KUNDE");
    EXPECT_TRUE(t->Locate("Name", QString::fromUtf8("MÜLLER"), loCaseInsensitive));
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 1);
    EXPECT_FALSE(t->Locate("Name", QString::fromUtf8("STRAUSS"), loCaseInsensitive));
}

namespace {

// A connection of its own to a database of the test server, as an administrator's tool has one.
class ServerSession {
public:
    explicit ServerSession(const TServerConfig& config) : m_conn(PQconnectdb(config.ConnectionString().toUtf8().constData()))
    {
        EXPECT_EQ(PQstatus(m_conn), CONNECTION_OK) << PQerrorMessage(m_conn);
    }
    ~ServerSession() { PQfinish(m_conn); }
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;
    // The server's message when the statement fails, else empty; the rows of its first column go to *rows.
    QString Run(const QString& sql, QStringList* rows = nullptr)
    {
        PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
        const ExecStatusType st = PQresultStatus(r);
        const QString why = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK ? QString() : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        for (int i = 0; rows && st == PGRES_TUPLES_OK && i < PQntuples(r); ++i) *rows << QString::fromUtf8(PQgetvalue(r, i, 0));
        PQclear(r);
        return why;
    }
    QStringList Rows(const QString& sql)
    {
        QStringList rows;
        EXPECT_EQ(Run(sql, &rows), "") << sql.toStdString();
        return rows;
    }

private:
    PGconn* m_conn;
};

// The tables the server's own upkeep cannot analyse, each with its message: the upkeep's search
// path holds the system's schema only.
QStringList TablesTheUpkeepCannotAnalyse(const TServerConfig& config)
{
    ServerSession s(config);
    const QStringList tables =
        s.Rows("select quote_ident(schemaname) || '.' || quote_ident(tablename) from pg_tables where schemaname = current_schema()");
    EXPECT_GE(tables.size(), 5);
    EXPECT_EQ(s.Run("set search_path = pg_catalog"), "");
    QStringList failed;
    for (const QString& table : tables)
        if (const QString why = s.Run("analyze " + table); !why.isEmpty()) failed << table + ": " + why;
    return failed;
}

// Dumps a database with the server's own tool and restores the dump into another; the tools'
// exit codes (0: whole) and what they wrote.
QPair<int, QString> DumpAndRestore(const TServerConfig& from, const TServerConfig& into)
{
    const QString bin = dbtest::ServerPrograms();
    const QString file = testing_support::NewTempDir("dump") + "/hotel.dump";
    QString log;
    const auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin + "/" + program, args);
        const bool ended = p.waitForFinished(60000);
        log += QString::fromUtf8(p.readAll());
        return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    int code = run("pg_dump", {"--format=custom", "--file=" + file, "--dbname=" + from.ConnectionString()});
    if (code == 0) code = run("pg_restore", {"--dbname=" + into.ConnectionString(), file});
    return {code, log};
}

// "hotel$fold" as databases made before had it: its collation found by the search path.
QString FoldingByTheSearchPath()
{
    return QStringLiteral("CREATE OR REPLACE FUNCTION \"hotel$fold\"(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS "
                          "$$ SELECT lower(translate($1, '%1', '%2') COLLATE \"hotel$lower\") $$")
        .arg(QStringLiteral("\u0130\u03A3\u03F9\u1E9E\u212B"), QString::fromUcs4(U"\U000F0000\u03C3\U000F0001\U000F0002\U000F0003"));
}

} // namespace

// The server's own upkeep analyses every table, and a dump of the database restores whole into
// a fresh one, which opens with its searches that ignore case right: the folding names its
// collation whatever the search path. A database made before is mended at its opening.
TEST(Engine, ServerUpkeepAndARestoredDumpFindWhatTheFoldingNames)
{
    if (!dbtest::OnServer()) GTEST_SKIP() << "the server's upkeep and tools";
    struct Case {
        const char* what;
        bool madeBefore;
    };
    const Case cases[] = {{"made now", false}, {"made before, opened again", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fx;
        TServerConfig config;
        QString error;
        ASSERT_TRUE(ReadServerConfig(fx.dir, config, &error)) << error.toStdString();
        if (c.madeBefore) {
            ASSERT_EQ(ServerSession(config).Run(FoldingByTheSearchPath()), "");
            fx.db->Close();
            fx.db->Open();
        }
        EXPECT_EQ(TablesTheUpkeepCannotAnalyse(config), QStringList());

        QString restoredName;
        const TServerConfig restored = dbtest::NewServerDatabase(&restoredName);
        const auto drop = qScopeGuard([&] { dbtest::DropServerDatabase(restoredName); });
        const auto [code, log] = DumpAndRestore(config, restored);
        EXPECT_EQ(code, 0) << log.toStdString();
        // made by the restore (the program's opening would make a missing one)
        EXPECT_EQ(ServerSession(restored).Rows("select count(*) from pg_indexes where indexname = 'KUNDE$fold|Name'"),
                  QStringList{"1"});
        const QString dir = testing_support::NewTempDir("restored");
        ASSERT_TRUE(WriteServerConfig(dir, restored, &error)) << error.toStdString();
        TDatabase db;
        db.SetDatabaseName("Wiederhergestellt");
        db.SetDirectory(dir);
        db.Open();
        TTable kunde;
        kunde.SetDatabase(&db);
        kunde.SetTableName("KUNDE");
        kunde.Open();
        const struct {
            QString key;
            TLocateOptions options;
            int nummer; // 0: none
        } searches[] = {
            {QString::fromUtf8("MÜLLER"), loCaseInsensitive, 1},
            {QString::fromUtf8("ärger"), loCaseInsensitive, 3},
            {"STRAU", TLocateOptions(loCaseInsensitive | loPartialKey), 7},
            {"STRAUSS", loCaseInsensitive, 0},
        };
        for (const auto& s : searches) {
            EXPECT_EQ(kunde.Locate("Name", s.key, s.options), s.nummer != 0) << s.key.toStdString();
            if (s.nummer != 0) {
                EXPECT_EQ(kunde.FieldByName("Nummer")->AsInteger(), s.nummer) << s.key.toStdString();
            }
        }
        kunde.Close();
        db.Close();
    }
}

namespace {

// "Zeiten": stays with their start and end, indexed along the start.
TableDef ZeitenTable()
{
    TableDef zeiten;
    zeiten.name = "Zeiten";
    zeiten.fields = {schema::F("Nummer", TFieldType::ftInteger), schema::F("Von", TFieldType::ftDateTime),
                     schema::F("Bis", TFieldType::ftDateTime)};
    zeiten.primaryKey = {"Nummer"};
    zeiten.indexes = {IndexDef{"Von", {"Von", "Bis"}, false, false, true}};
    return zeiten;
}

// The stays overlapping a span over "ZEITEN.DB", found plainly and bounded below by the longest
// stay the table has held: both must find the same rows.
struct OverlapQueries {
    TQuery plain, bounded;
    OverlapQueries()
    {
        for (TQuery* q : {&plain, &bounded}) {
            q->SetDatabaseName("dbHotel");
            q->SQL().Add("select Nummer from \"ZEITEN.DB\" where Von < :bis and Bis > :von");
        }
        bounded.SQL().Add("and Von >= EARLIEST_START('ZEITEN.DB', 'Von', 'Bis', :von)");
    }
    static QList<int> Rows(TQuery& q, TDateTime from, TDateTime to)
    {
        q.Close();
        q.ParamByName("von").SetAsDateTime(from);
        q.ParamByName("bis").SetAsDateTime(to);
        q.Open();
        QList<int> rows;
        for (; !q.Eof(); q.Next()) rows << q.Fields(0)->AsInteger();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    static inline const TDateTime kFroms[] = {EncodeDate(2010, 1, 1), EncodeDate(2010, 3, 1) + 0.5, EncodeDate(2011, 2, 27),
                                             EncodeDate(2015, 1, 1)};
    // sixty days from each of the dates above
    void ExpectSameRows(const char* what)
    {
        for (const TDateTime from : kFroms)
            EXPECT_EQ(Rows(bounded, from, from + 60), Rows(plain, from, from + 60))
                << what << " from " << DateToIso(from).toStdString();
    }
};

} // namespace

// A query for the periods overlapping a span is bounded below by the longest period the
// table has held: the bound follows every writer, and the rows stay exactly the overlap.
TEST(Engine, LongestPeriodBoundsTheOverlapOnEveryEngine)
{
    Fixture fx;
    fx.db->CreateTable(ZeitenTable());
    // stays of one to three nights, five arriving each day
    const TDateTime first = EncodeDate(2010, 1, 1);
    QStringList values;
    for (int n = 1; n <= 3000; ++n)
        values << QStringLiteral("(%1, '%2T14:00:00.000', '%3T11:00:00.000')")
                      .arg(n)
                      .arg(DateToIso(first + n / 5), DateToIso(first + n / 5 + 1 + n % 3));
    fx.db->ExecSQL("insert into Zeiten (Nummer, Von, Bis) values " + values.join(','));
    double longest = 2 + 21.0 / 24;
    OverlapQueries overlap;
    TQuery bound;
    bound.SetDatabaseName("dbHotel");
    bound.SQL().Add("select EARLIEST_START('ZEITEN.DB', 'Von', 'Bis', :von) as Grenze");
    const auto check = [&](const char* what) {
        overlap.ExpectSameRows(what);
        for (const TDateTime from : OverlapQueries::kFroms) {
            bound.Close();
            bound.ParamByName("von").SetAsDateTime(from);
            bound.Open();
            EXPECT_EQ(bound.Fields(0)->AsString(), DateToIso(from - longest - 1)) << what << " from " << DateToIso(from).toStdString();
        }
    };
    check("short stays");

    auto t = fx.Table("Zeiten");
    t->Insert();
    t->FieldByName("Nummer")->SetAsInteger(3001);
    t->FieldByName("Von")->SetAsDateTime(EncodeDate(2010, 2, 1));
    t->FieldByName("Bis")->SetAsDateTime(EncodeDate(2011, 2, 1));
    t->Post();
    longest = 365;
    check("a stay of a year posted");
    fx.db->ExecSQL("update Zeiten set Bis = '2012-12-31T11:00:00.000' where Nummer = 5");
    longest = EncodeDate(2012, 12, 31) + 11.0 / 24 - (EncodeDate(2010, 1, 2) + 14.0 / 24);
    check("a stay stretched to three years by local SQL");
    fx.db->ExecSQL("delete from Zeiten where Nummer = 5");
    check("the longest stay deleted: the bound stays, wider than needed");
    {
        TDatabase other;
        other.SetDatabaseName("other");
        other.SetDirectory(fx.dir);
        other.Open();
        other.ExecSQL("insert into Zeiten (Nummer, Von, Bis) values (5, '2009-01-01T14:00:00.000', '2014-01-01T11:00:00.000')");
    }
    longest = EncodeDate(2014, 1, 1) + 11.0 / 24 - (EncodeDate(2009, 1, 1) + 14.0 / 24);
    check("a stay of five years from another connection");

    // fields that form no period are refused, not answered with no rows
    TQuery wrong;
    wrong.SetDatabaseName("dbHotel");
    wrong.SQL().Add("select * from Zeiten where Von >= EARLIEST_START('Zeiten', 'Bis', 'Von', '2010-01-01')");
    EXPECT_NE(EngineCode([&] { wrong.Open(); }), 0);

    if (!dbtest::OnServer()) return;
    // a server database made before the periods were kept gets them at its next opening
    t.reset();
    fx.db->ExecSQL("drop function \"hotel$keep_period\"() cascade");
    fx.db->ExecSQL("drop table \"hotel$periods\"");
    fx.db->Close();
    fx.db->Open();
    check("kept again after the opening");
}

// The work of searches and positions is counted in the engine's steps, so that a
// search that walks the table fails here on any machine.
TEST(Engine, SearchesAndPositionsDoNotWalkTheTable)
{
    if (dbtest::OnServer()) GTEST_SKIP() << "counts the embedded engine's steps";
    Fixture fx;
    TableDef gross;
    gross.name = "Gross";
    gross.fields = {schema::F("Nummer", TFieldType::ftInteger), schema::F("Name", TFieldType::ftString, 30),
                    schema::F("Datum", TFieldType::ftDate)};
    gross.primaryKey = {"Nummer"};
    gross.indexes = {IndexDef{"Namen", {"Name"}, false, false, true}};
    fx.db->CreateTable(gross);
    constexpr int kRows = 50000;
    fx.db->ExecSQL(QStringLiteral("insert into Gross (Nummer, Name, Datum) with recursive n(x) as (select 1 union all "
                                  "select x + 1 from n where x < %1) select x, 'Name ' || x, "
                                  "date('2010-01-01', '+' || (x / 20) || ' days') from n").arg(kRows));
    SqlEngine* e = fx.db->Engine();
    auto t = fx.Table("Gross");
    ASSERT_EQ(t->RecordCount(), kRows);
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().Add("select * from Gross");
    auto f = fx.Table("Gross");
    f->SetFilter("Nummer > 20000");
    f->SetFiltered(true);
    // a filter SQL decides: counts and positions within its rows
    auto h = fx.Table("Gross");
    h->SetFilter("Nummer > 46000");
    h->SetFiltered(true);
    // a filter SQL decides only in part: the rest is judged on the rows of the part
    auto g = fx.Table("Gross");
    g->SetFilter("Nummer > 49900 and Name = 'Name 49*'");
    g->SetFiltered(true);
    int recNo = 0, count = 0;
    struct Case {
        const char* what;
        std::function<void()> action;
        std::function<bool()> check;
    } cases[] = {
        {"key search in the middle", [&] { t->FindKey({25000}); }, [&] { return t->FieldByName("Nummer")->AsInteger() == 25000; }},
        {"position of the row found", [&] { recNo = t->RecNo(); }, [&] { return std::abs(recNo - 25000) <= kRows / 100; }},
        {"moving to a position", [&] { t->SetRecNo(40000); recNo = t->RecNo(); }, [&] { return recNo == 40000; }},
        {"the next row", [&] { t->Next(); recNo = t->RecNo(); }, [&] { return recNo == 40001; }},
        {"the last row", [&] { t->Last(); recNo = t->RecNo(); },
         [&] { return recNo == kRows && t->FieldByName("Nummer")->AsInteger() == kRows; }},
        {"indexed text, case ignored", [&] { t->Locate("Name", "NAME 31000", loCaseInsensitive); },
         [&] { return t->FieldByName("Nummer")->AsInteger() == 31000; }},
        {"indexed text, beginning", [&] { t->Locate("Name", "Name 4999", loPartialKey); },
         [&] { return t->FieldByName("Name")->AsString().startsWith("Name 4999"); }},
        {"text search with a filter set", [&] { f->Locate("Name", "name 3000", loCaseInsensitive | loPartialKey); },
         [&] { return f->FieldByName("Nummer")->AsInteger() == 30000; }},
        {"key search with a filter set", [&] { f->FindKey({45000}); }, [&] { return f->FieldByName("Nummer")->AsInteger() == 45000; }},
        {"counting with a filter set", [&] { count = h->RecordCount(); }, [&] { return count == kRows - 46000; }},
        {"position with a filter set", [&] { h->FindKey({47000}); recNo = h->RecNo(); }, [&] { return recNo == 1000; }},
        {"moving to a position with a filter set", [&] { h->SetRecNo(3000); recNo = h->RecNo(); },
         [&] { return recNo == 3000 && h->FieldByName("Nummer")->AsInteger() == 49000; }},
        {"counting with a filter decided in part", [&] { count = g->RecordCount(); }, [&] { return count == 99; }},
        {"position with a filter decided in part", [&] { g->Last(); recNo = g->RecNo(); }, [&] { return recNo == 99; }},
        {"a query opened and closed", [&] { q.Open(); q.Close(); }, [] { return true; }},
    };
    for (const Case& c : cases) {
        const qint64 before = e->StepsTaken();
        c.action();
        EXPECT_TRUE(c.check()) << c.what;
        EXPECT_LT(e->StepsTaken() - before, kRows / 5) << c.what;
    }
}

// Counts and period bounds are kept by the database itself, so that every writer
// (another workstation, local SQL) keeps them right and a cold count is one read.
TEST(Engine, RowCountsAndLongestPeriodsAreKeptForEveryWriter)
{
    if (dbtest::OnServer()) GTEST_SKIP() << "the embedded engine's kept counts";
    Fixture fx;
    fx.db->CreateTable(ZeitenTable());
    // stays of one to three nights, ten arriving each day
    constexpr int kRows = 20000;
    fx.db->ExecSQL(QStringLiteral("insert into Zeiten (Nummer, Von, Bis) with recursive n(x) as (select 1 union all "
                                  "select x + 1 from n where x < %1) select x, "
                                  "strftime('%Y-%m-%dT%H:%M:%f', '2010-01-01 14:00', '+' || (x / 10) || ' days'), "
                                  "strftime('%Y-%m-%dT%H:%M:%f', '2010-01-02 11:00', '+' || (x / 10 + x % 3) || ' days') from n")
                       .arg(kRows));
    SqlEngine* e = fx.db->Engine();
    OverlapQueries overlap;
    const auto sameRows = [&](const char* what) { overlap.ExpectSameRows(what); };
    const auto rowsOf = &OverlapQueries::Rows;
    TQuery& plain = overlap.plain;
    TQuery& bounded = overlap.bounded;
    sameRows("short stays");
    // short stays: a range of a few days before the period, not the table
    const QList<int> want = rowsOf(plain, EncodeDate(2011, 6, 1), EncodeDate(2011, 7, 31));
    const qint64 before = e->StepsTaken();
    EXPECT_EQ(rowsOf(bounded, EncodeDate(2011, 6, 1), EncodeDate(2011, 7, 31)), want);
    EXPECT_LT(e->StepsTaken() - before, kRows / 4);
    const auto keptRows = [&] { return e->KeptRowCount("zeiten.db"); };
    EXPECT_EQ(keptRows(), kRows);

    // a stay of a year through the table, one stretched by local SQL, rows removed both ways
    auto t = fx.Table("Zeiten");
    t->Insert();
    t->FieldByName("Nummer")->SetAsInteger(kRows + 1);
    t->FieldByName("Von")->SetAsDateTime(EncodeDate(2010, 2, 1));
    t->FieldByName("Bis")->SetAsDateTime(EncodeDate(2011, 2, 1));
    t->Post();
    sameRows("a stay of a year added");
    fx.db->ExecSQL("update Zeiten set Bis = '2012-12-31T11:00:00.000' where Nummer = 5");
    sameRows("a stay stretched to three years");
    EXPECT_EQ(keptRows(), kRows + 1);
    fx.db->ExecSQL("delete from Zeiten where Nummer <= 100");
    ASSERT_TRUE(t->FindKey({kRows}));
    t->Delete();
    EXPECT_EQ(keptRows(), kRows - 100);

    // another workstation's connection, then a directory whose counts were never kept
    {
        TDatabase other;
        other.SetDatabaseName("other");
        other.SetDirectory(fx.dir);
        other.Open();
        other.ExecSQL("insert into Zeiten (Nummer, Von, Bis) values (1, '2009-01-01T14:00:00.000', '2014-01-01T11:00:00.000')");
    }
    EXPECT_EQ(keptRows(), kRows - 99);
    sameRows("a stay of five years from another connection");
    fx.db->ExecSQL("drop table \"hotel$counts\"");
    fx.db->ExecSQL("drop table \"hotel$periods\"");
    for (const char* trigger : {"Zeiten$rows+", "Zeiten$rows-", "Zeiten$period+Von|Bis", "Zeiten$period=Von|Bis"})
        fx.db->ExecSQL(QStringLiteral("drop trigger \"%1\"").arg(QString::fromLatin1(trigger)));
    t.reset();
    fx.db->Close();
    fx.db->Open();
    e = fx.db->Engine();
    EXPECT_EQ(keptRows(), kRows - 99);
    sameRows("counted again at the opening");
    auto reopened = fx.Table("Zeiten");
    EXPECT_EQ(reopened->RecordCount(), kRows - 99);

    // fields that form no period are refused, not answered with no rows
    TQuery wrong;
    wrong.SetDatabaseName("dbHotel");
    wrong.SQL().Add("select * from Zeiten where Von >= EARLIEST_START('Zeiten', 'Bis', 'Von', '2010-01-01')");
    EXPECT_NE(EngineCode([&] { wrong.Open(); }), 0);
}

// The pages of the database file a query reads through the memory map count in the program's
// resident memory: the map is bounded, so that reading a large table (a statistic, an export)
// leaves the program no larger than on a small hotel.
TEST(Engine, ReadingALargeTableMapsABoundedPartOfTheFile)
{
    if (dbtest::OnServer()) GTEST_SKIP() << "the embedded engine's file";
    Fixture fx;
    TableDef gross;
    gross.name = "Gross";
    gross.fields = {schema::F("Nummer", TFieldType::ftInteger), schema::F("Text", TFieldType::ftMemo)};
    gross.primaryKey = {"Nummer"};
    fx.db->CreateTable(gross);
    // 96 MB of rows, all of them in the database file (none left in the write-ahead log)
    fx.db->ExecSQL("insert into Gross (Nummer, Text) with recursive n(x) as (select 1 union all "
                   "select x + 1 from n where x < 24000) select x, printf('%.4000c', 'x') from n");
    fx.db->Close(); // the last connection moves the log into the file
    fx.db->Open();
    const auto rssFileKiB = [] {
        QFile f("/proc/self/status");
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("RssFile:"))
                return line.mid(8).trimmed().split(' ').value(0).toLongLong();
        return -1LL;
    };
    const long long before = rssFileKiB();
    ASSERT_GT(before, 0);
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().Add("select count(*), sum(length(Text)) from Gross");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 24000);
    EXPECT_EQ(q.Fields(1)->AsFloat(), 24000.0 * 4000);
    // every page read once; at most the bounded map stays resident
    EXPECT_LT(rssFileKiB() - before, 24 * 1024);
}
