#pragma once
// A configuration and a fresh data directory made by the setup, for the data module's tests.
#include "ConfigStatus.h"
#include "DataDirFixture.h"
#include "Datenbank.h"
#include "Paths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

class DmFixture : public ::testing::Test {
public:
    void SetUp() override { InitConfigStatusModule(); }
    void TearDown() override
    {
        delete DM;
        DM = nullptr;
        TDM::LoadHotelSettings = nullptr;
        DoneConfigStatusModule();
    }

    // A data directory of the given version, made the configured one.
    QString makeDataDir(int version = TDM::CurrentDBVersion)
    {
        const QString dir = testing_support::NewDataDir(version);
        CfgStatus->DatabaseDir = dir;
        return dir;
    }

    TDM* newDM()
    {
        delete DM;
        DM = new TDM(nullptr);
        return DM;
    }

    // Direct access to a data directory, outside the data module.
    static void exec(const QString& dir, const std::function<void(TDatabase&)>& work)
    {
        testing_support::WithDatabase(dir, work);
    }

    static void setVersion(const QString& dir, int version)
    {
        exec(dir, [&](TDatabase& db) { db.ExecSQL("update \"Version\" set \"DBVersion\"=:v", {{"v", version}}); });
    }

    static int readVersion(const QString& dir)
    {
        int version = -1;
        exec(dir, [&](TDatabase& db) {
            TTable t;
            t.SetDatabase(&db);
            t.SetTableName("Version.DB");
            t.Open();
            version = t.FieldByName("DBVersion")->AsInteger();
        });
        return version;
    }
};
