#pragma once
// The start of the invoice benchmarks: the data directory filled through a connection of
// its own, then the central data module opened on it with the booking, invoice and print
// modules, wired as the program wires them.
#include "BenchSupport.h"
#include "ConfigStatus.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "DMRechDruck.h"
#include "DMRechnung.h"
#include "Datenbank.h"
#include "DruckManager.h"
#include "SysUtils.h"

#include <functional>

namespace bench {

inline void FillDataDir(const QString& dir, const std::function<void(TDatabase& db)>& fill)
{
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("BenchSetup"));
    db.SetDirectory(dir);
    db.Open();
    fill(db);
    db.Close();
}

// Raises when the database does not open; CloseInvoiceModules frees what it made either way.
inline void OpenInvoiceModules(const QString& dir)
{
    InitConfigStatusModule();
    TDM::DataModuleFactories() = {{QStringLiteral("DMBuchung"), CreateDMBuchung, true},
                                  {QStringLiteral("DMRechnungDruck"), CreateDMRechnungDruck, true},
                                  {QStringLiteral("DMRech"), CreateDMRech, true},
                                  {QStringLiteral("DMDruck"), [](QObject* owner) -> QObject* { return new TDMDruck(owner); }, false}};
    if (QString error; !OpenDataModule(dir, &error))
        throw Exception(QStringLiteral("database not opened: ") + error);
}

inline void CloseInvoiceModules()
{
    delete DM;
    DM = nullptr;
    DoneConfigStatusModule();
}

} // namespace bench
