#pragma once
// The one way the tests make a hotel data directory: the setup tool's own routine,
// so that every test runs against the tables, delivered rows and user files an
// installation has. Header-only: a test program links the setup library
// (hotel_data_catalogue) and nothing more.
#include "DBTables.h"
#include "DataDirSetup.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace testing_support {

// The password of the user ADMIN in the data directories below.
inline const QString kAdminPassword = QStringLiteral("geheim");

// A new data directory ".../Daten/" (with its separator) in a new folder below parent,
// or below the test program's temporary root when parent is empty. One that cannot
// be made fails the running test and gives "".
inline QString NewDataDir(int version = hotel_catalogue::CurrentDBVersion, const QString& parent = QString(),
                          const QString& adminPassword = kAdminPassword)
{
    const QString base = parent.isEmpty() ? NewTempDir(QStringLiteral("data")) : parent;
    const QString dir = base + QStringLiteral("/Daten/");
    QString error;
    if (!hotel_catalogue::CreateDataDirectory(dir, adminPassword, version, &error)) {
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
