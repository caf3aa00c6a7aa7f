#pragma once
// The one way the tests make a hotel data directory: the setup tool's own routine,
// so that every test runs against the tables, delivered rows and user files an
// installation has. Header-only: a test program links the setup library
// (hotel_data_catalogue) and nothing more.
#include "DBTables.h"
#include "DataDirSetup.h"
#include "PgTestServer.h"
#include "SqlEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <functional>
#include <memory>

namespace testing_support {

// The password of the user ADMIN in the data directories below.
inline const QString kAdminPassword = QStringLiteral("geheim");

enum class Engine { UnderTest, Embedded };

// Makes the data directory dir as the setup tool does; on a run against the server engine
// (HOTEL_TEST_ENGINE=pg) its tables lie in a fresh database of the test server unless the
// embedded engine is asked for.
inline bool CreateTestDataDirectory(const QString& dir, const QString& adminPassword,
                                    int version = hotel_catalogue::CurrentDBVersion, QString* error = nullptr,
                                    Engine engine = Engine::UnderTest)
{
    if (engine == Engine::Embedded || !dbtest::OnServer())
        return hotel_catalogue::CreateDataDirectory(dir, adminPassword, version, error);
    TServerConfig server;
    try {
        server = dbtest::NewServerDatabase();
    } catch (const std::exception& e) {
        if (error) *error = QString::fromStdString(e.what());
        return false;
    }
    return hotel_catalogue::CreateServerDataDirectory(dir, server, adminPassword, version, error);
}

// A new data directory ".../Daten/" (with its separator) in a new folder below parent,
// or below the test program's temporary root when parent is empty. One that cannot
// be made fails the running test and gives "".
inline QString NewDataDir(int version = hotel_catalogue::CurrentDBVersion, const QString& parent = QString(),
                          const QString& adminPassword = kAdminPassword, Engine engine = Engine::UnderTest)
{
    const QString base = parent.isEmpty() ? NewTempDir(QStringLiteral("data")) : parent;
    const QString dir = base + QStringLiteral("/Daten/");
    QString error;
    if (!CreateTestDataDirectory(dir, adminPassword, version, &error, engine)) {
        ADD_FAILURE() << "data directory not made: " << error.toStdString();
        return QString();
    }
    return dir;
}

// Works on a data directory directly, outside any data module.
inline void WithDatabase(const QString& dir, const std::function<void(TDatabase&)>& work)
{
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("TestAccess"));
    db.SetDirectory(dir);
    db.Open();
    work(db);
    db.Close();
}

// Writes of one kind ("insert", "update") to table are refused with message where condition
// holds (SQL on new."Field"; empty: every row), in the engine's own trigger language: a
// failure at a chosen place. AllowWrites undoes it.
inline void RefuseWrites(TDatabase& db, const QString& name, const QString& table, const QString& event,
                         const QString& message, const QString& condition = QString())
{
    SqlEngine* engine = db.Engine();
    const QString real = engine->Quote(engine->Table(table).def.name);
    const QString when = condition.isEmpty() ? QStringLiteral("true") : condition;
    if (!dbtest::OnServer()) {
        engine->Exec(QStringLiteral("create trigger %1 before %2 on %3 when %4 begin select raise(abort, '%5'); end")
                         .arg(engine->Quote(name), event, real, when, message));
        return;
    }
    engine->Exec(QStringLiteral("create function %1() returns trigger language plpgsql as "
                                "$body$ begin if %2 then raise exception '%3'; end if; return new; end $body$")
                     .arg(engine->Quote(name), when, message));
    engine->Exec(QStringLiteral("create trigger %1 before %2 on %3 for each row execute function %1()")
                     .arg(engine->Quote(name), event, real));
}

inline void AllowWrites(TDatabase& db, const QString& name, const QString& table)
{
    SqlEngine* engine = db.Engine();
    if (!dbtest::OnServer()) {
        engine->Exec(QStringLiteral("drop trigger if exists %1").arg(engine->Quote(name)));
        return;
    }
    engine->Exec(QStringLiteral("drop trigger if exists %1 on %2").arg(engine->Quote(name), engine->Quote(engine->Table(table).def.name)));
    engine->Exec(QStringLiteral("drop function if exists %1()").arg(engine->Quote(name)));
}

// Every row of a table, each its fields' texts (all fields when none are named) joined by
// "|", sorted: the same table on either engine compared in one assertion.
inline QStringList TableRows(TDatabase& db, const QString& table, const QStringList& fields = {})
{
    TTable t;
    t.SetDatabase(&db);
    t.SetTableName(table);
    t.Open();
    QStringList rows;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList values;
        const int count = fields.isEmpty() ? t.FieldCount() : int(fields.size());
        for (int i = 0; i < count; ++i) {
            TField* f = fields.isEmpty() ? t.Fields(i) : t.FieldByName(fields.at(i));
            values << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    t.Close();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows a query gives on the database opened under alias, each its fields' texts
// joined by "|": a whole state compared in one assertion.
inline QStringList QueryRows(const QString& sql, const QVariantMap& params = {},
                             const QString& alias = QStringLiteral("dbHotel"))
{
    TQuery q;
    q.SetDatabaseName(alias);
    q.SQL().SetText(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.ParamByName(it.key()).Value = it.value();
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next()) {
        QStringList fields;
        for (int i = 0; i < q.FieldCount(); ++i)
            fields << q.Fields(i)->AsString();
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

// A fresh data directory opened as "dbHotel", the name the data module gives its database.
class DataDirFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = NewDataDir();
        ASSERT_FALSE(dir.isEmpty());
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("dbHotel"));
        db->SetDirectory(dir);
        db->Open();
    }
    void TearDown() override { db.reset(); }

    QString dir;
    std::unique_ptr<TDatabase> db;
};

} // namespace testing_support
