#pragma once
// Verification and rebuild of the tables of a data directory, without any window.
// Works through a connection of its own (the program's collation included), so
// the data module's database stays closed meanwhile. The results go into work
// databases in a work folder, which are kept after the run.
#include "DBTables.h"
#include "SqlEngine.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The phases a check or rebuild reports its progress in.
enum TRestructPhase {
    rpHeader = SqlEngine::mpHeader,
    rpIndexes = SqlEngine::mpIndexes,
    rpData = SqlEngine::mpData,
    rpRebuild = SqlEngine::mpRebuild
};

using TTableProps = SqlEngine::TableInfo;

// Error levels of a verification.
enum TVerifyLevel {
    vlSound = SqlEngine::clSound,
    vlRepairable = SqlEngine::clRepairable,
    vlIncomplete = SqlEngine::clIncomplete,
    vlManual = SqlEngine::clManual,
    vlNotRebuildable = SqlEngine::clNotRebuildable,
};

struct TVerifyResult {
    int Level = vlSound;
    QStringList Problems;
};

class TBDEUtil {
public:
    // Opens its own connection to the data directory; raises EDBEngineError when it cannot.
    // A database file too damaged for the program to open (cut short, say) is opened for
    // checking only: its tables can be verified, not rebuilt.
    explicit TBDEUtil(const QString& dataDir);
    ~TBDEUtil();
    TBDEUtil(const TBDEUtil&) = delete;
    TBDEUtil& operator=(const TBDEUtil&) = delete;

    // Names of the tables with extension ("BUCHUNG.DB"), as the layout keeps them.
    QStringList TableNames() const;
    bool GetTableProps(const QString& table, TTableProps& props) const;

    // Checks one table and writes what it found into the work database verifyFile.
    // Raises EDBEngineError when the check itself cannot run.
    TVerifyResult VerifyTable(const QString& table, const QString& verifyFile);

    // The table's stored layout; false (with the reason in the work database
    // rebuildFile) when there is none to rebuild from.
    bool FillCRTblDesc(const QString& table, TableDef& def, const QString& rebuildFile);

    // Copies the table into backupFile, recreates it from def with its indexes and
    // takes the rows back in one transaction; rows violating a key go to keyViolFile,
    // rows not fitting the layout to problemFile. 0, or -1 with error set.
    int RebuildTable(const QString& table, const TableDef& def, const QString& backupFile, const QString& keyViolFile,
                     const QString& problemFile, QString* error = nullptr);

    // Gives the space of deleted rows back and renews the statistics (after rebuilding).
    void Compact();

    // True when the file could only be opened for checking.
    bool Damaged() const { return m_damaged != nullptr; }

    // Progress of the running step: phase and position (0..100).
    std::function<void(TRestructPhase, int)> Progress;

private:
    SqlEngine::MaintenanceProgress progress() const;
    QString tableName(const QString& table) const; // the stored name, or empty
    const TableDef* layout(const QString& table) const;
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<SqlDamagedDatabase> m_damaged;
    QList<QPair<QString, QString>> m_damagedTables; // stored name, name with extension
};
