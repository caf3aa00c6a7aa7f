/*
 * Hands out running numbers from a shared range table, in which each row belongs to one table and
 * field and holds the last number given. Every change follows the same order. It finds the row,
 * takes its record lock (short pauses, then asking the user), writes AktValue and posts. A failure
 * cancels the edit through releaseRow, so no lock is kept. m_drawn remembers, per range, the
 * number this object last wrote; ReturnNumber needs it to step back only its own number. Clock and
 * sleep are replaceable so the retry can be tested.
 */
#include "NumKreis.h"

#include "Checked.h"
#include "DBTables.h"
#include "DateTime.h"
#include "Dialogs.h"
#include "SysUtils.h"

#include <QThread>
#include <algorithm>
#include <climits>

const QString SNumKreisInitError = QStringLiteral("Fehler beim Initialisieren der Nummerkreise.");
const QString SNumKreisLocked =
    QStringLiteral("Die Nummernkreisdatei ist durch einen anderen Benutzer gesperrt. Erneuten Versuch starten?");

namespace {

const QString kTablename = QStringLiteral("Tablename");
const QString kFieldname = QStringLiteral("Fieldname");
const QString kBezeichnung = QStringLiteral("Bezeichnung");
const QString kMinValue = QStringLiteral("MinValue");
const QString kAktValue = QStringLiteral("AktValue");

void showException(const std::exception& e)
{
    HandleApplicationException(e);
}

// The record keeps everything typed; the user is told why it was not saved.
QString refusalText(const QString& range, const QString& reason)
{
    QString text = QStringLiteral("Der Datensatz kann nicht gespeichert werden, da der Nummernkreis \"%1\" keine "
                                  "neue Nummer vergeben konnte.")
                       .arg(range);
    if (!reason.isEmpty())
        text += QLatin1Char('\r') + reason;
    text += QStringLiteral("\rIhre Eingaben bleiben erhalten. Bitte speichern Sie den Datensatz erneut.");
    return text;
}

// A short pause between lock attempts: the holder needs only milliseconds, so
// start small and back off to a few dozen milliseconds.
int retryPause(int attempt)
{
    // Pauses of 2, 4, 8 and 16 ms for attempts 0 to 3, then 25 ms from attempt 4 on (32 capped).
    return std::min(2 << std::min(attempt, 4), 25);
}

} // namespace

TNummernKreise::TNummernKreise(const QString& databaseName, const QString& tableName)
    : m_tick([] { return GetTickCount64(); }), m_sleep([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); })
{
    try {
        m_table = std::make_unique<TTable>();
        m_table->setObjectName(QStringLiteral("tbNummern"));
        m_table->SetDatabaseName(databaseName);
        m_table->SetTableName(tableName);
    } catch (const std::exception&) {
        // A failure is only shown; m_table may then be null, which the destructor and the public
        // members check before use.
        MessageDlg(SNumKreisInitError, mtError, mbOK);
    }
}

TNummernKreise::~TNummernKreise()
{
    if (m_table) {
        // A pending edit is cancelled first so a held record lock is given up before the close;
        // close errors are swallowed because a destructor must not throw.
        releaseRow();
        try {
            m_table->Close();
        } catch (...) {
        }
    }
}

void TNummernKreise::SetClock(TickSource tick, Sleeper sleep)
{
    if (tick)
        m_tick = std::move(tick);
    if (sleep)
        m_sleep = std::move(sleep);
}

bool TNummernKreise::Open()
{
    if (!m_table)
        return false;
    try {
        m_table->Open();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString TNummernKreise::rangeKey(const QString& tableName, const QString& fieldName)
{
    // Character 0x1f between the names keeps "A"+"BC" and "AB"+"C" apart.
    return tableName + QChar(0x1f) + fieldName;
}

void TNummernKreise::releaseRow()
{
    const TDataSetState state = m_table->State();
    if (state != dsEdit && state != dsInsert)
        return;
    try {
        m_table->Cancel();
    } catch (...) {
    }
}

TNummernKreise::LockResult TNummernKreise::lockRow(QString* errorText)
{
    int64_t start = m_tick();
    int attempt = 0;
    for (;;) {
        try {
            m_table->Edit();
            // An Edit that raises nothing but leaves the table outside edit state counts as
            // Failed.
            return m_table->State() == dsEdit ? LockResult::Locked : LockResult::Failed;
        } catch (const EDBEngineError& e) {
            if (e.ErrorCode() != DBIERR_LOCKED) {
                releaseRow();
                if (errorText)
                    *errorText = e.Message();
                else
                    showException(e);
                // A row deleted meanwhile is reported as Gone, which AssignNumbers skips instead
                // of refusing the post.
                return e.ErrorCode() == DBIERR_RECDELETED ? LockResult::Gone : LockResult::Failed;
            }
        } catch (const std::exception& e) {
            releaseRow();
            if (errorText)
                *errorText = ExceptionText(e);
            else
                showException(e);
            return LockResult::Failed;
        }
        // Locked by another workstation: wait without processing messages.
        if (m_tick() - start < LockRetryMs) {
            m_sleep(retryPause(attempt++));
            continue;
        }
        if (MessageDlg(SNumKreisLocked, mtConfirmation, mbYesNo) != mrYes)
            return LockResult::Declined;
        start = m_tick();
        attempt = 0;
    }
}

bool TNummernKreise::LockRow()
{
    if (!m_table)
        return false;
    return lockRow(nullptr) == LockResult::Locked;
}

bool TNummernKreise::postRow(QString* errorText)
{
    try {
        m_table->Post();
        return true;
    } catch (const std::exception& e) {
        if (errorText)
            *errorText = ExceptionText(e);
        releaseRow();
        return false;
    }
}

bool TNummernKreise::PostRow()
{
    return m_table && postRow(nullptr);
}

bool TNummernKreise::AssignNumbers(TDataSet* dataSet)
{
    // Nothing to number: true, so the caller's post goes on.
    if (!dataSet || dataSet->State() != dsInsert)
        return true;
    auto* target = qobject_cast<TTable*>(dataSet);
    if (!target)
        return true;
    if (!m_table)
        return false;

    QString range;
    QString reason;
    bool failed = false;
    try {
        // the ranges of the table read at once; each is read again under its lock
        if (m_table->Filtered())
            m_table->SetFiltered(false);
        const QList<TRowData> ranges = m_table->ReadRowsWhere(kTablename, {target->CanonicalTableName()});
        for (const TRowData& row : ranges) {
            m_table->GotoRow(row);
            const QString tableName = m_table->FieldByName(kTablename)->AsString();
            const QString fieldName = m_table->FieldByName(kFieldname)->AsString();
            range = m_table->FieldByName(kBezeichnung)->AsString().trimmed();
            // A range without a name is shown as table/field.
            if (range.isEmpty())
                range = tableName + QLatin1Char('/') + fieldName;

            TField* field = dataSet->FindField(fieldName);
            if (!field) {
                reason = QStringLiteral("Das Feld \"%1\" gibt es in der Tabelle \"%2\" nicht.").arg(fieldName, tableName);
                failed = true;
                break;
            }
            const LockResult lock = lockRow(&reason);
            if (lock == LockResult::Gone) {
                // Cleared so that the deleted range's error text is not shown for a later failure.
                reason.clear();
                continue; // removed since it was read: no range any more
            }
            if (lock != LockResult::Locked) {
                if (lock == LockResult::Declined)
                    reason = QStringLiteral("Die Nummernkreisdatei ist durch einen anderen Benutzer gesperrt.");
                failed = true;
                break;
            }
            int number = 0;
            try {
                const int akt = m_table->FieldByName(kAktValue)->AsInteger();
                const int min = m_table->FieldByName(kMinValue)->AsInteger();
                // Example: AktValue 41 and MinValue 100 give 101; AktValue 150 gives 151. Any
                // exception here, also from checked::Add, cancels the row through the catch below.
                number = checked::Add(std::max(akt, min), 1);
                // The number is the system's to write, also into a field shown read-only.
                const bool readOnly = field->ReadOnly();
                field->SetReadOnly(false);
                try {
                    field->SetAsInteger(number);
                } catch (...) {
                    // The field's read-only flag is restored on both paths.
                    field->SetReadOnly(readOnly);
                    throw;
                }
                field->SetReadOnly(readOnly);
                // AktValue is changed only after the target field took the number.
                m_table->FieldByName(kAktValue)->SetAsInteger(number);
            } catch (const std::exception& e) {
                releaseRow();
                reason = ExceptionText(e);
                failed = true;
                break;
            }
            if (!postRow(&reason)) {
                failed = true;
                break;
            }
            // Remembered only after the post succeeded, so ReturnNumber never steps back a number
            // that was not stored.
            m_drawn.insert(rangeKey(tableName, fieldName), number);
        }
    } catch (const std::exception& e) {
        releaseRow();
        reason = ExceptionText(e);
        failed = true;
    }
    if (!failed)
        return true;
    // Names the range that failed, or the target table when the failure came before any range was
    // read.
    MessageDlg(refusalText(range.isEmpty() ? target->CanonicalTableName() : range, reason), mtError, mbOK);
    return false;
}

bool TNummernKreise::DrawNumbers(TTable* table, const QString& fieldName, int count, int& first)
{
    if (!m_table || !table || count < 1)
        return false;
    try {
        if (m_table->Filtered())
            m_table->SetFiltered(false);
        if (!m_table->FindKey({table->CanonicalTableName(), fieldName}))
            return false;
        // Edit is called directly, without lockRow: no retry and no question. A lock exception
        // ends in the catch with false.
        m_table->Edit(); // the row's lock; a workstation holding it leaves the drawing to the inserts
        if (m_table->State() != dsEdit)
            return false;
        // Example: AktValue 41, MinValue 0, count 5: last = 46, first = 42, numbers 42..46.
        const int akt = std::max(m_table->FieldByName(kAktValue)->AsInteger(), m_table->FieldByName(kMinValue)->AsInteger());
        const int last = checked::Add(akt, count);
        m_table->FieldByName(kAktValue)->SetAsInteger(last);
        m_table->Post();
        // Only the last number of the batch is remembered, so ReturnNumber can give back only that
        // one.
        m_drawn.insert(rangeKey(m_table->FieldByName(kTablename)->AsString(), m_table->FieldByName(kFieldname)->AsString()), last);
        first = akt + 1;
        return true;
    } catch (const std::exception&) {
        releaseRow(); // never left locked
        return false;
    }
}

bool TNummernKreise::ReturnNumber(TTable* table, const QString& fieldName, const QString& indexName)
{
    if (!m_table || !table)
        return false;
    QString key;
    try {
        if (m_table->Filtered())
            m_table->SetFiltered(false);
        if (!m_table->FindKey({table->CanonicalTableName(), fieldName}))
            return false;
        // The key is built from the names stored in the row, the same way AssignNumbers builds it.
        key = rangeKey(m_table->FieldByName(kTablename)->AsString(), m_table->FieldByName(kFieldname)->AsString());
    } catch (const std::exception& e) {
        showException(e);
        return false;
    }
    if (!LockRow())
        return false;

    // Under the lock: the highest number still present ...
    try {
        int last = 0;
        {
            // A separate table on the same database, so the caller's cursor does not move; its
            // last row in indexName's order supplies the number.
            TTable second;
            if (TDatabase* db = table->Database())
                second.SetDatabase(db);
            else
                second.SetDatabaseName(table->DatabaseName());
            second.SetTableName(table->TableName());
            second.SetIndexName(indexName);
            second.Open();
            second.Last();
            if (!second.IsEmpty())
                last = second.FieldByName(fieldName)->AsInteger();
            second.Close();
        }

        // ... and the range steps back only while our number is still its last one:
        // a number another workstation drew meanwhile (posted or not) stays taken.
        const auto drawn = m_drawn.constFind(key);
        const int akt = m_table->FieldByName(kAktValue)->AsInteger();
        if (drawn != m_drawn.constEnd() && drawn.value() == akt) {
            // Example: akt 57, drawn 57, highest present 55: back to 56. If 57 is still present,
            // akt stays 57. At INT_MIN, akt - 1 is not computed.
            const int back = akt > INT_MIN ? std::max(akt - 1, last) : akt;
            if (back != akt)
                m_table->FieldByName(kAktValue)->SetAsInteger(back);
        }
    } catch (const std::exception& e) {
        releaseRow(); // never left locked
        showException(e);
        return false;
    }
    // The entry goes even when nothing stepped back, so a second call cannot step the range again.
    m_drawn.remove(key);
    // The result is not checked; postRow cancels the row on failure, so the lock is released
    // either way.
    postRow(nullptr);
    return true;
}
