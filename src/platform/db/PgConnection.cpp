// The server engine's connection kept alive: answers waited for with a limit, a server that
// does not answer given up with a German message, and a lost connection made again by the
// next action when no transaction was open.
#include "PgEngine.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstdio>
#include <poll.h>

#include <libpq-fe.h>

namespace {

// Waits until the answer can be read without blocking, at most limitMs; false: none came.
bool AnswerReady(PGconn* conn, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (PQisBusy(conn)) {
        pollfd p{PQsocket(conn), POLLIN, 0};
        if (p.fd < 0) return true; // the broken connection is read as a failure
        const int n = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return false;
        if (n < 0 || !PQconsumeInput(conn)) return true;
    }
    return true;
}

} // namespace

bool PgCursor::Prepared() const { return m_preparedOn != 0 && m_preparedOn == m_engine->ConnectionNo(); }

void PgCursor::SetPrepared() { m_preparedOn = m_engine->ConnectionNo(); }

void PgEngine::AwaitAnswer()
{
    if (!m_conn) return;
    // a wait for another connection's lock is no silence: lock_timeout ends it
    while (!AnswerReady(m_conn, m_answerLimit))
        if (!WaitsForLock()) GiveUpConnection();
}

bool PgEngine::WaitsForLock() const
{
    const QByteArray pid = QByteArray::number(PQbackendPID(m_conn));
    const char* keys[] = {"dbname", "connect_timeout", nullptr};
    const char* values[] = {m_conninfo.constData(), "2", nullptr};
    PGconn* probe = PQconnectdbParams(keys, values, 1);
    bool waits = false;
    if (PQstatus(probe) == CONNECTION_OK) {
        const char* params[] = {pid.constData()};
        if (PQsendQueryParams(probe, "SELECT wait_event_type = 'Lock' FROM pg_stat_activity WHERE pid = $1", 1, nullptr, params,
                              nullptr, nullptr, 0) &&
            AnswerReady(probe, 2000)) {
            PGresult* r = PQgetResult(probe);
            waits = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
            PQclear(r);
        }
    }
    PQfinish(probe);
    return waits;
}

void PgEngine::GiveUpConnection()
{
    const bool committing = m_committing;
    const bool writing = m_writeDepth > 0 || m_userTransaction;
    // the server process ends with the connection once it runs again, its open transaction undone
    PQfinish(m_conn);
    m_conn = nullptr;
    m_lost = true;
    m_ahead.clear();
    ForgetCursors();
    qDeleteAll(m_cache);
    m_cache.clear();
    m_tableOids.clear();
    m_columnNames.clear();
    QString text = QStringLiteral("Der Datenbankserver antwortet nicht. Der Vorgang wurde abgebrochen.");
    if (committing)
        text += QStringLiteral(" Ob die letzte Änderung gespeichert wurde, ist nicht sicher; bitte prüfen Sie sie.");
    else if (writing)
        text += QStringLiteral(" Die Änderung wurde nicht gespeichert.");
    RaiseCode(DBIERR_DBGONE, text);
}

void PgEngine::EnsureConnected()
{
    if (m_reconnecting) return;
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK) {
        // an ended server process has said so and closed the socket: seen without an exchange
        // answers that matter would be lost with the connection; those of cursors closed would not
        if (PQisBusy(m_conn) && AheadMatters()) return;
        for (int reads = 0; reads < 16; ++reads) {
            pollfd p{PQsocket(m_conn), POLLIN, 0};
            if (p.fd < 0 || ::poll(&p, 1, 0) <= 0) break;
            if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) break;
        }
        if (PQstatus(m_conn) == CONNECTION_OK) return;
    }
    if (!m_conn && !m_lost) return;
    const bool transactionLost = m_userTransaction || m_writeDepth > 0;
    m_lost = true;
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
        qDeleteAll(m_cache);
        m_cache.clear();
        m_ahead.clear();
    }
    // the cursors' read transaction went with the connection: nothing of the user's was lost
    ForgetCursors();
    if (transactionLost) {
        // what the transaction wrote is gone: the user has to know before anything goes on
        m_userTransaction = false;
        RaiseCode(DBIERR_DBGONE, QStringLiteral("Die Verbindung zum Datenbankserver ist abgebrochen. "
                                                "Die begonnenen Änderungen wurden nicht gespeichert und müssen wiederholt werden."));
    }
    Reconnect();
}

void PgEngine::Reconnect()
{
    m_reconnecting = true;
    try {
        Connect(true);
        m_lost = false;
        m_tableOids.clear();
        m_columnNames.clear();
        CheckSchema();
        if (m_sessionId >= 0) {
            m_sessionId = -1;
            RegisterSession();
        }
        // the record locks this workstation held; one taken by another meanwhile is named
        QStringList taken;
        for (auto it = m_heldLocks.begin(); it != m_heldLocks.end();) {
            const int tableId = static_cast<int>(it.key() >> 32);
            const int rowId = static_cast<int>(static_cast<quint32>(it.key()));
            if (QueryBool(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"), {tableId, rowId})) {
                ++it;
                continue;
            }
            for (const TableMeta& m : std::as_const(m_tables))
                if (m.id == tableId && !taken.contains(m.def.paradoxName)) taken << m.def.paradoxName;
            it = m_heldLocks.erase(it);
        }
        m_reconnecting = false;
        if (!taken.isEmpty())
            RaiseCode(DBIERR_LOCKED, QStringLiteral("Die Verbindung zum Datenbankserver war unterbrochen. Ein Datensatz der Tabelle "
                                                    "\"%1\", den Sie bearbeiten, wird inzwischen an einem anderen Arbeitsplatz "
                                                    "bearbeitet. Bitte brechen Sie Ihre Änderung ab und wiederholen Sie sie.")
                                         .arg(taken.join(QStringLiteral("\", \""))));
    } catch (...) {
        m_reconnecting = false;
        if (m_conn && PQstatus(m_conn) != CONNECTION_OK) {
            PQfinish(m_conn);
            m_conn = nullptr;
            m_lost = true;
        }
        throw;
    }
}

PGresult* PgEngine::ExecNow(const char* sql)
{
    if (!m_conn) return nullptr;
    if (InReadTransaction() && !m_leaving && !FitsReadTransaction(sql)) {
        LeaveReadTransaction();
        Settle(false);
    }
    const PgExchangeTrace trace("exec");
    if (!PQsendQuery(m_conn, sql)) return nullptr;
    Track(sql);
    Exchange();
    const QByteArray head = QByteArray(sql).trimmed().left(7).toUpper();
    m_committing = head.startsWith("COMMIT") || head.startsWith("RELEASE");
    PGresult* r = LastResult();
    trace.Done(sql, r);
    return r;
}

PGresult* PgEngine::LastResult()
{
    PGresult* last = nullptr;
    try {
        for (;;) {
            AwaitAnswer();
            PGresult* r = PQgetResult(m_conn);
            if (!r) break;
            // the first failure is the answer; the results after it are left out
            if (last && PQresultStatus(last) != PGRES_COMMAND_OK && PQresultStatus(last) != PGRES_TUPLES_OK) {
                PQclear(r);
                continue;
            }
            PQclear(last);
            last = r;
        }
    } catch (...) {
        m_committing = false;
        PQclear(last);
        throw;
    }
    m_committing = false;
    return last;
}

void PgExchangeTrace::Write(const QByteArray& sql, const PGresult* last) const
{
    std::fprintf(stderr, "pg %-8s %8.3f ms %6d rows  %s\n", m_kind, static_cast<double>(m_timer.nsecsElapsed()) / 1e6,
                 last ? PQntuples(last) : -1, sql.left(200).constData());
}
