#pragma once
// Running numbers from the shared number-range table "Nummern.db": one row per
// numbered table and field, holding the last number given. Workstations are
// kept apart by the engine's record lock on the row.
#include "Datenbank.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TDataSet;
class TTable;

class TNummernKreise {
public:
    // The table component on databaseName / tableName ("dbHotel", "Nummern.db").
    TNummernKreise(const QString& databaseName, const QString& tableName);
    ~TNummernKreise();
    TNummernKreise(const TNummernKreise&) = delete;
    TNummernKreise& operator=(const TNummernKreise&) = delete;

    bool Open();

    // Puts the current row into edit state, which takes the record lock. While
    // another workstation holds it, tries again for LockRetryMs, then asks.
    // Other errors are shown through the application's exception display.
    bool LockRow();
    // Posts the current row; on failure the row is cancelled (never left locked).
    bool PostRow();

    // Writes the next number of every range of the data set's table into the
    // record being inserted. False (after a German message saying the record
    // was not saved) when a range could not be locked or advanced; the caller
    // then refuses the post and the record stays in insert state.
    bool AssignNumbers(TDataSet* dataSet);

    // Draws count consecutive numbers of the range (table, fieldName) under one lock of
    // its row, for a run of inserts in one transaction; the first of them in first. False,
    // with nothing drawn and nothing shown, when the range is missing or cannot be locked
    // or advanced at once: the inserts then draw their numbers one by one.
    bool DrawNumbers(TTable* table, const QString& fieldName, int count, int& first);

    // Gives back the number this object drew last for (table, fieldName) after
    // its record was deleted: the range steps back only while that number is
    // still its last one, and never below the highest number left in the table.
    bool ReturnNumber(TTable* table, const QString& fieldName, const QString& indexName);

    TTable* Table() const { return m_table.get(); }

    // The lock retry's clock and pause (tests make them fast).
    using TickSource = std::function<int64_t()>;
    using Sleeper = std::function<void(int ms)>;
    void SetClock(TickSource tick, Sleeper sleep);

    static constexpr int64_t LockRetryMs = 15000;

private:
    enum class LockResult { Locked, Declined, Failed, Gone };
    LockResult lockRow(QString* errorText);
    bool postRow(QString* errorText);
    void releaseRow();
    static QString rangeKey(const QString& tableName, const QString& fieldName);

    std::unique_ptr<TTable> m_table;
    TickSource m_tick;
    Sleeper m_sleep;
    QHash<QString, int> m_drawn;   // range -> the number this object drew last
};

// The texts the number ranges show.
extern const QString SNumKreisInitError;
extern const QString SNumKreisLocked;
