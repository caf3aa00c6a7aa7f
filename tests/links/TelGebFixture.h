/*
 * Extends the booking fixture with the telephone data module, and the steps run in a set order.
 * SetUp registers the DMTelGeb factory and closes the database. It then writes the service,
 * configuration and extension rows straight into the tables, reopens the database and books the
 * two rooms. reopen() also caches the two data modules and resets the season after every open.
 * use() repoints the module's partner name at a companion process, and TearDown puts that shared
 * name back.
 */
#pragma once
// The booking fixture's hotel with the telephone data module: extensions 21 (room 101, base fee
// 0,50), 22 (room 102) and 23 (room 104) priced by the service 7 "Telefon" (0,20, in the season
// 0,30); room 101 occupied 10.-14.5.2026, room 102 10.-12.7.2026 (in the season July-August);
// the settings switched on with the log in a folder of its own.
#include "BuchungFixture.h"
#include "CompanionProcess.h"
#include "ConfigStatus.h"
#include "DMTelGeb.h"
#include "HotelSettings.h"
#include "KarvellIntf.h"

#include <QFile>

class TelGebFixture : public BuchungFixture {
public:
    void SetUp() override
    {
        BuchungFixture::SetUp();
        // The factory has to be registered before the database is reopened below, or DMTelGeb
        // would not exist and the assertion on T would fail.
        TDM::DataModuleFactories() << TDataModuleFactory {QStringLiteral("DMTelGeb"), CreateDMTelGeb, true};
        logPath = testing_support::NewTempDir(QStringLiteral("tellog")) + QStringLiteral("/Telefonprotokoll.log");
        // The rows are written directly into the table files while the data module is closed, so
        // the module reads them fresh when it opens.
        DM->CloseDatabase();
        exec(dir, [&](TDatabase& db) {
            db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\", \"Normalpreis\", "
                       "\"Saisonpreis\", \"StKZ\", \"Netto\") values (7, 'SONST', 'Telefon', 0.2, 0.3, 1, 0)");
            db.ExecSQL("insert into \"TelConf.DB\" (\"Eingeschaltet\", \"Datenverzeichnis\", \"Protokolldatei\", "
                       "\"Zus-Leistung-Nr.\", \"Sockelbetrag\") values (1, 'x', :log, 7, 0.5)",
                {{"log", logPath}});
            // Each pair is extension and room; only extension 21 carries a base fee of 0.5, the
            // other two get 0.0.
            for (const auto& z : {std::pair {21, 101}, std::pair {22, 102}, std::pair {23, 104}})
                db.ExecSQL("insert into \"TelZuord.db\" (\"Nebenstelle\", \"Zimmer-Nr.\", \"Zus-Leistung-Nr.\", "
                           "\"Sockelbetrag\") values (:n, :z, 7, :s)",
                    {{"n", z.first}, {"z", z.second}, {"s", z.first == 21 ? 0.5 : 0.0}});
        });
        reopen();
        ASSERT_NE(T, nullptr);
        occupy(101, At(10, 5, 14), At(14, 5, 10));
        occupy(102, At(10, 7, 14), At(12, 7, 10));
    }

    void TearDown() override
    {
        // The partner name and VantrioMode are shared state that outlives the fixture, so they go
        // back to their starting values before the next test.
        T = nullptr;
        VantrioMode = false;
        TDMTelGeb::PartnerName() = QStringLiteral("Karvell-SharedMem");
        BuchungFixture::TearDown();
    }

    // Talks to this companion from now on.
    void use(const CompanionProcess& companion)
    {
        TDMTelGeb::PartnerName() = companion.name();
        // The name is set before the close and reopen, so the reopened module starts with the
        // companion's name in place.
        DM->CloseDatabase();
        reopen();
    }

    void reopen()
    {
        // On failure the open error text is attached, and the assertion ends the calling method at
        // once.
        ASSERT_TRUE(DM->OpenDatabase()) << DM->OpenErrorText.toStdString();
        B = DMBuchung;
        T = DMTelGeb;
        T->KarvellIntf->setTimeoutMs(500);
        // These dates are set again after every open, so tests that switch companions still have
        // the season of July and August 2026.
        HotelSettings.Saison1Von = EncodeDate(2026, 7, 1);
        HotelSettings.Saison1Bis = EncodeDate(2026, 8, 31);
    }

    void setConf(const char* field, const QVariant& value)
    {
        // SetUp inserted exactly one TelConf row, so First() selects it; Edit before SetValue and
        // Post after it are needed for the change to be stored.
        T->tbTelConf->First();
        T->tbTelConf->Edit();
        T->tbTelConf->FieldByName(field)->SetValue(value);
        T->tbTelConf->Post();
    }

    QByteArray logBytes() const
    {
        QFile f(logPath);
        // This returns an empty array while the log file does not exist yet, so a missing log and
        // an empty log read the same.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString logPath;
    TDMTelGeb* T = nullptr;
};
