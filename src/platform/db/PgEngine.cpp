#include "PgEngine.h"
#include "DbUtil.h"
#include "ServerConfig.h"
#include "SysUtils.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

using dbutil::IsTextType;

namespace {

const char* const kMetaTable = SqlEngine::kLayoutTable;
const char* const kSchemaTable = "hotel$schema";
const char* const kSessionTable = "hotel$sessions";
const char* const kRowId = "hotel$id";
const char* const kPeriodTable = "hotel$periods";
const char* const kFold = "hotel$fold";
const char* const kKept = "hotel$kept";

// Rows of a cursor's first fetch, doubled with each fetch up to the largest: a large result
// opens with little read, a planning board's few thousand rows come in two exchanges.
constexpr int kFirstBatch = 1024;
constexpr int kLargestBatch = 32768;

// Advisory-lock spaces (first key): sessions, numbering, writing; record locks use the table's id (>= 1).
const int kSessionSpace = 0;
const int kNumberSpace = -1;
// One writer at a time, as the embedded engine's write lock: what a transaction read before it
// writes still holds when it commits (a room found free is still free at the reservation).
const char* const kWriterLock = "SELECT pg_advisory_xact_lock(-2, 0)";

// Type numbers of the server's built-in types.
enum : Oid { kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700 };

// The index of the quote closing the text or name opened at i (doubled quotes inside).
int QuotedEnd(const QString& sql, int i)
{
    const QChar q = sql.at(i);
    int j = i + 1;
    while (j < sql.size()) {
        if (sql.at(j) == q) {
            if (j + 1 < sql.size() && sql.at(j + 1) == q) { j += 2; continue; }
            break;
        }
        ++j;
    }
    return j;
}

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The statement with the text in quotes blanked out, for looking at its words.
QString WithoutQuoted(const QString& sql)
{
    QString out = sql;
    for (int i = 0; i < out.size(); ++i) {
        if (out.at(i) != QLatin1Char('\'') && out.at(i) != QLatin1Char('"')) continue;
        const int j = QuotedEnd(sql, i);
        for (int k = i; k <= j && k < out.size(); ++k) out[k] = QLatin1Char(' ');
        i = j;
    }
    return out;
}

// A read whose rows can come from a cursor in batches: a query that neither locks rows nor
// writes (a cursor kept past its commit allows neither) nor is known to return one batch at
// most (a limit within a batch, a count without groups, a row by its id), which is read at once.
bool ReadInBatches(const QString& sql)
{
    static const QRegularExpression count(QStringLiteral(R"(^\s*select\s+count\(\*\)\s+from\s)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression grouped(QStringLiteral(R"(\bgroup\s+by\b|\bunion\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression byId(QStringLiteral(R"(\swhere\s+"hotel\$id"\s*=\s*\?\s*$)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression head(QStringLiteral(R"(^\s*(\(|[a-z]+))"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression locks(QStringLiteral(R"(\bfor\s+(update|share|no\s+key|key\s+share)\b|\binto\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression writes(QStringLiteral(R"(\b(insert|update|delete|merge)\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression limit(QStringLiteral(R"(\blimit\s+(\d+)(\s+offset\s+\d+)?\s*;?\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (byId.match(sql).hasMatch()) return false;
    const QString words = WithoutQuoted(sql);
    if (count.match(words).hasMatch() && !grouped.match(words).hasMatch()) return false;
    const QString first = head.match(words).captured(1).toLower();
    if (first != QLatin1String("select") && first != QLatin1String("values") && first != QLatin1String("with") && first != QLatin1String("("))
        return false;
    if (locks.match(words).hasMatch() || (first == QLatin1String("with") && writes.match(words).hasMatch())) return false;
    const QRegularExpressionMatch m = limit.match(words);
    return !m.hasMatch() || m.captured(1).toLongLong() > kFirstBatch;
}


// "?" and ":name" of the layer's statements become "$n"; text in quotes stays.
QString ToServerSql(const QString& sql, int& count, QHash<QString, int>& named)
{
    QString out;
    out.reserve(sql.size() + 16);
    count = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int j = QuotedEnd(sql, i);
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++count);
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_')) &&
                   (i == 0 || sql.at(i - 1) != QLatin1Char(':'))) {
            int j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_'))) ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            int n = named.value(name);
            if (n == 0) named.insert(name, n = ++count);
            out += QLatin1Char('$') + QString::number(n);
            i = j - 1;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char(':')) {
            out += QStringLiteral("::");
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Local SQL as the embedded engine reads it, where names of tables and fields in any case
// (bare or in double quotes) mean the stored ones, while the server folds a bare name to lower
// case and takes a quoted one exactly. Each name becomes its stored spelling quoted: a table
// where a table stands (after FROM, JOIN, INTO, UPDATE, TABLE, in a FROM list, as qualifier),
// else a field, that of a table the statement names first (two tables may spell one field
// differently, a table may be named like a field). True and false become the numbers the
// logical fields hold, LIKE ignores case as there. Text in single quotes stays.
QString ServerNames(const QString& sql, const QHash<QString, QString>& fieldNames, const SqlEngine& engine)
{
    struct Token {
        int from, to;     // [from, to) in sql
        QString name;     // as written, without quotes
        bool quoted;
        bool tablePlace;  // where a table or its alias stands
        bool alias;
    };
    static const QSet<QString> beforeTable{QStringLiteral("from"), QStringLiteral("join"), QStringLiteral("into"),
                                           QStringLiteral("update"), QStringLiteral("table")};
    static const QSet<QString> endOfFromList{QStringLiteral("where"), QStringLiteral("group"), QStringLiteral("order"),
                                             QStringLiteral("having"), QStringLiteral("limit"), QStringLiteral("on"),
                                             QStringLiteral("union"), QStringLiteral("set"), QStringLiteral("values"),
                                             QStringLiteral("select"), QStringLiteral("using"), QStringLiteral("except"),
                                             QStringLiteral("intersect"), QStringLiteral("offset")};
    QList<Token> tokens;
    bool fromList = false;
    const auto onlySpace = [&](int from, int to) {
        for (int k = from; k < to; ++k)
            if (!sql.at(k).isSpace()) return false;
        return true;
    };
    const auto previousChar = [&](int at) {
        for (int k = at - 1; k >= 0; --k)
            if (!sql.at(k).isSpace()) return sql.at(k);
        return QChar();
    };
    const auto add = [&](int from, int to, QString name, bool quoted) {
        bool place = false, alias = false;
        if (!tokens.isEmpty() && onlySpace(tokens.last().to, from)) {
            const Token& prev = tokens.last();
            const QString prevLower = prev.quoted ? QString() : prev.name.toLower();
            const Token* beforeAs = prevLower == QLatin1String("as") && tokens.size() >= 2 ? &tokens.at(tokens.size() - 2) : nullptr;
            if (beforeTable.contains(prevLower)) place = true;
            // an alias right after its table, or after AS
            else if ((prev.tablePlace && !prev.alias) || (beforeAs && beforeAs->tablePlace && !beforeAs->alias && onlySpace(beforeAs->to, prev.from)))
                place = alias = true;
        }
        if (fromList && previousChar(from) == QLatin1Char(',')) place = true;
        if (!quoted) {
            const QString lower = name.toLower();
            if (lower == QLatin1String("from")) fromList = true;
            else if (endOfFromList.contains(lower) || lower == QLatin1String("join")) fromList = false;
            if (beforeTable.contains(lower) || endOfFromList.contains(lower) || lower == QLatin1String("as")) place = alias = false;
        }
        tokens.append({from, to, std::move(name), quoted, place, alias});
    };
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            i = QuotedEnd(sql, i);
        } else if (c == QLatin1Char('"')) {
            const int j = QuotedEnd(sql, i);
            add(i, j + 1, sql.mid(i + 1, j - i - 1).replace(QStringLiteral("\"\""), QStringLiteral("\"")), true);
            i = j;
        } else if ((c.isLetter() || c == QLatin1Char('_')) && (i == 0 || (!IsWordChar(sql.at(i - 1)) && sql.at(i - 1) != QLatin1Char(':')))) {
            int j = i + 1;
            while (j < sql.size() && IsWordChar(sql.at(j))) ++j;
            add(i, j, sql.mid(i, j - i), false);
            i = j - 1;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(';')) {
            fromList = false;
        }
    }
    // the spellings of the fields of the tables named here
    QHash<QString, QStringList> local;
    QSet<const TableMeta*> seen;
    for (const Token& t : std::as_const(tokens)) {
        const TableMeta* m = t.tablePlace ? engine.FindTable(t.name) : nullptr;
        if (!m || seen.contains(m)) continue;
        seen.insert(m);
        for (const FieldDef& f : m->def.fields) {
            QStringList& spellings = local[f.name.toLower()];
            if (!spellings.contains(f.name)) spellings << f.name;
        }
    }
    QString out;
    out.reserve(sql.size() + 16);
    int done = 0;
    for (qsizetype n = 0; n < tokens.size(); ++n) {
        const Token& t = tokens.at(n);
        out += QStringView(sql).mid(done, t.from - done);
        done = t.to;
        const QString lower = t.name.toLower();
        if (!t.quoted && (lower == QLatin1String("true") || lower == QLatin1String("false"))) {
            out += lower == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0");
            continue;
        }
        // the embedded engine's LIKE ignores the case of ASCII letters, as ILIKE does in code-point order
        if (!t.quoted && lower == QLatin1String("like")) {
            out += QStringLiteral("ILIKE");
            continue;
        }
        // PRIMARY KEY, FOREIGN KEY: no field named "Key"
        if (!t.quoted && lower == QLatin1String("key") && n > 0 && !tokens.at(n - 1).quoted &&
            (tokens.at(n - 1).name.compare(QLatin1String("primary"), Qt::CaseInsensitive) == 0 ||
             tokens.at(n - 1).name.compare(QLatin1String("foreign"), Qt::CaseInsensitive) == 0)) {
            out += t.name;
            continue;
        }
        int k = t.to;
        while (k < sql.size() && sql.at(k).isSpace()) ++k;
        const bool call = k < sql.size() && sql.at(k) == QLatin1Char('(');
        const bool qualifier = k < sql.size() && sql.at(k) == QLatin1Char('.');
        const TableMeta* table = t.tablePlace || qualifier ? engine.FindTable(t.name) : nullptr;
        QString spelling;
        if (table) spelling = table->def.name;
        else if (const auto it = local.constFind(lower); it != local.constEnd()) spelling = it->contains(t.name) ? t.name : it->first();
        else if (const auto it = fieldNames.constFind(lower); it != fieldNames.constEnd()) spelling = *it;
        else if (const TableMeta* m = engine.FindTable(t.name); m && !call) spelling = m->def.name;
        if (!t.quoted && (spelling.isEmpty() || spelling == lower || (call && !table))) {
            out += t.name;
            continue;
        }
        if (spelling.isEmpty()) spelling = t.name;
        out += QLatin1Char('"') + spelling.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
    out += QStringView(sql).mid(done);
    return out;
}

QString OsUserName()
{
    if (const passwd* pw = getpwuid(getuid())) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

bool IsFloatOid(Oid t) { return t == kFloat8 || t == kFloat4 || t == kNumeric; }
bool IsIntOid(Oid t) { return t == kInt8 || t == kInt4 || t == kInt2; }

} // namespace

// ---------------------------------------------------------------- statements

PgCursor::PgCursor(PgEngine* engine, QString name, QString sql, QByteArray serverSql, int paramCount, QHash<QString, int> named)
    : m_engine(engine), m_name(std::move(name)), m_sql(std::move(sql)), m_serverSql(std::move(serverSql)), m_named(std::move(named)),
      m_values(paramCount), m_null(paramCount, true), m_formats(paramCount, 0)
{
}

PgCursor::~PgCursor()
{
    PQclear(m_result);
    PQclear(m_description);
}

const PGresult* PgCursor::Description() const
{
    if (m_result) return m_result;
    // a cursor's declaration describes no rows: its first batch does
    if (m_streams) {
        const_cast<PgCursor*>(this)->Run();
        return m_result;
    }
    if (!m_description) m_description = m_engine->Describe(const_cast<PgCursor&>(*this));
    return m_description;
}

void PgCursor::Reset()
{
    m_engine->CloseCursor(*this);
    m_more = m_ended = false;
    Take(nullptr);
    m_row = -1;
    m_ran = false;
    std::fill(m_null.begin(), m_null.end(), true);
    std::fill(m_formats.begin(), m_formats.end(), 0);
}

namespace {

// A bound value as the server reads it; false for NULL. format 1: binary (bytes).
bool ServerValue(const QVariant& v, QByteArray& out, int& format)
{
    format = 0;
    if (!v.isValid() || v.isNull()) return false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        out = QByteArray::number(v.toLongLong());
        break;
    case QMetaType::Bool:
        out = v.toBool() ? "1" : "0";
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        out = QByteArray::number(v.toDouble(), 'g', 17);
        break;
    case QMetaType::QByteArray:
        out = v.toByteArray();
        format = 1;
        break;
    default:
        out = v.toString().toUtf8();
    }
    return true;
}

} // namespace

void PgCursor::Bind(int index, const QVariant& v)
{
    if (index < 1 || index > static_cast<int>(m_values.size()))
        SqlEngine::RaiseCode(DBIERR_SQL, QStringLiteral("Die SQL-Anweisung hat keinen Parameter %1.").arg(index));
    const size_t i = static_cast<size_t>(index - 1);
    m_null[i] = !ServerValue(v, m_values[i], m_formats[i]);
}

int PgCursor::ParameterIndex(const QString& name) const { return m_named.value(name, 0); }

void PgCursor::Run()
{
    const int n = static_cast<int>(m_values.size());
    std::vector<const char*> values(n);
    std::vector<int> lengths(n);
    for (int i = 0; i < n; ++i) {
        values[i] = m_null[i] ? nullptr : m_values[i].constData();
        lengths[i] = m_null[i] ? 0 : static_cast<int>(m_values[i].size());
    }
    Take(nullptr);
    Take(m_streams ? m_engine->OpenCursor(*this, n, values.data(), lengths.data(), m_formats.data())
                   : m_engine->Execute(*this, n, values.data(), lengths.data(), m_formats.data()));
    m_ran = true;
    m_row = -1;
}

void PgCursor::Take(PGresult* result)
{
    if (m_result != result) PQclear(m_result);
    m_result = result;
    m_rows = result ? PQntuples(result) : 0;
    const int columns = result ? PQnfields(result) : 0;
    m_types.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) m_types[static_cast<size_t>(i)] = PQftype(result, i);
}

int PgCursor::FirstBatch() const
{
    // a quarter more than before, so that a result grown a little still ends within the batch
    constexpr qint64 kLargestFirst = 8192;
    return static_cast<int>(std::clamp<qint64>(m_lastRows + m_lastRows / 4 + 1, kFirstBatch, kLargestFirst));
}

bool PgCursor::Step()
{
    if (!m_ran) Run();
    while (m_result && m_row + 1 >= m_rows && m_more) {
        Take(m_engine->FetchMore(*this));
        m_row = -1;
    }
    if (!m_result || m_row + 1 >= m_rows) {
        m_row = m_rows;
        return false;
    }
    ++m_row;
    return true;
}

int PgCursor::Changes() const { return m_result ? std::atoi(PQcmdTuples(m_result)) : 0; }

qint64 PgCursor::InsertedRowId() const
{
    if (!m_result || PQntuples(m_result) < 1 || PQnfields(m_result) < 1) return 0;
    return std::strtoll(PQgetvalue(m_result, 0, 0), nullptr, 10);
}

int PgCursor::ColumnCount() const { return PQnfields(Description()); }

const char* PgCursor::Value(int i) const
{
    if (m_row < 0 || m_row >= m_rows || i < 0 || i >= static_cast<int>(m_types.size())) return nullptr;
    if (PQgetisnull(m_result, m_row, i)) return nullptr;
    return PQgetvalue(m_result, m_row, i);
}

namespace {

// An integer as the server writes it, without the locale-aware strtoll a row's many numbers
// would each cost; anything but a sign and up to 18 digits goes to strtoll.
qint64 IntegerText(const char* v)
{
    const char* p = v;
    const bool negative = *p == '-';
    if (negative) ++p;
    qint64 n = 0;
    int digits = 0;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned('0')) <= 9; ++p, ++digits) n = n * 10 + d;
    if (*p || digits == 0 || digits > 18) return std::strtoll(v, nullptr, 10);
    return negative ? -n : n;
}

} // namespace

QVariant PgCursor::Column(int i) const
{
    const char* v = Value(i);
    if (!v) return QVariant();
    const Oid t = m_types[static_cast<size_t>(i)];
    if (IsIntOid(t)) return QVariant(static_cast<qlonglong>(IntegerText(v)));
    if (IsFloatOid(t)) return QVariant(std::strtod(v, nullptr));
    if (t == kBool) return QVariant(static_cast<qlonglong>(v[0] == 't' ? 1 : 0));
    if (t == kBytea) {
        size_t len = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &len);
        QByteArray out(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(len));
        PQfreemem(raw);
        return out;
    }
    return QVariant(QString::fromUtf8(v, PQgetlength(m_result, m_row, i)));
}

QVariant PgCursor::Column(int i, TFieldType type, bool keepFraction) const
{
    const char* v = Value(i);
    if (!v) return QVariant();
    const Oid t = m_types[static_cast<size_t>(i)];
    if (keepFraction && IsFloatOid(t)) return QVariant(std::strtod(v, nullptr));
    if (IsTextType(type)) return QVariant(QString::fromUtf8(v, PQgetlength(m_result, m_row, i)));
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        if (IsFloatOid(t)) return QVariant(static_cast<int>(std::strtod(v, nullptr)));
        return QVariant(static_cast<int>(IntegerText(v)));
    case TFieldType::ftLargeint:
        // apart: one conditional expression would take the whole number through a double
        if (IsFloatOid(t)) return QVariant(static_cast<qlonglong>(std::strtod(v, nullptr)));
        return QVariant(static_cast<qlonglong>(IntegerText(v)));
    case TFieldType::ftBoolean:
        if (t == kBool) return QVariant(v[0] == 't');
        return QVariant(IsIntOid(t) ? IntegerText(v) != 0 : std::strtod(v, nullptr) != 0);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return QVariant(std::strtod(v, nullptr));
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        // a board's or a list's rows hold several dates each: no text made for the common forms
        if (TDateTime d; !IsFloatOid(t) && !IsIntOid(t) && dbutil::StoredDateTime(v, PQgetlength(m_result, m_row, i), d))
            return QVariant(d);
        return SqlEngine::FromStorage(type, Column(i));
    default:
        return SqlEngine::FromStorage(type, Column(i));
    }
}

qint64 PgCursor::ColumnInt64(int i) const
{
    const char* v = Value(i);
    if (!v) return 0;
    const Oid t = m_types[static_cast<size_t>(i)];
    if (IsFloatOid(t)) return static_cast<qint64>(std::strtod(v, nullptr));
    if (t == kBool) return v[0] == 't' ? 1 : 0;
    return IntegerText(v);
}

QString PgCursor::ColumnName(int i) const
{
    const char* name = PQfname(Description(), i);
    return name ? QString::fromUtf8(name) : QString();
}

QString PgCursor::ColumnTable(int i) const
{
    const PGresult* d = Description();
    m_engine->LearnOrigins(d);
    const Oid t = PQftable(d, i);
    return t == InvalidOid ? QString() : m_engine->OriginTable(t);
}

QString PgCursor::ColumnOrigin(int i) const
{
    const PGresult* d = Description();
    m_engine->LearnOrigins(d);
    const Oid t = PQftable(d, i);
    return t == InvalidOid ? QString() : m_engine->OriginColumn(t, PQftablecol(d, i));
}

bool PgCursor::ReadsOnly() const
{
    const QString head = m_sql.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    return head == QLatin1String("select") || head == QLatin1String("with") || head == QLatin1String("values") ||
           head == QLatin1String("show") || head == QLatin1String("explain") || head.startsWith(QLatin1Char('('));
}

// ---------------------------------------------------------------- engine

PgEngine::PgEngine(const QString& directory) : SqlEngine(directory)
{
    m_dialect = SqlDialect{Quote(QString::fromLatin1(kRowId)), QStringLiteral("HOTELDE"),
                           QStringLiteral(" RETURNING ") + Quote(QString::fromLatin1(kRowId)),
                           QStringLiteral(" ASC NULLS FIRST"), QStringLiteral(" DESC NULLS LAST"), QString::fromLatin1(kRowId), true};
}

PgEngine::~PgEngine() { Close(); }

namespace {

// The connection of the engine closed last, with its prepared statements: the next engine of
// this process on the same database takes it over instead of making the server start a
// process for a new one (the version check and the data module open one after the other).
struct ParkedConnection {
    QByteArray conninfo;
    PGconn* conn = nullptr;
    QHash<QString, PgCursor*> statements;
    int statementNo = 0;
    int connectionNo = 0;
    void Clear()
    {
        if (conn) PQfinish(conn);
        conn = nullptr;
        qDeleteAll(statements);
        statements.clear();
    }
    ~ParkedConnection() { Clear(); }
};
QMutex g_parkedMutex;
ParkedConnection g_parked;
std::atomic<int> g_connectionNo{0}; // numbers every connection of the process

} // namespace

bool PgEngine::Connect(bool fresh)
{
    TServerConfig config;
    QString error;
    if (!ReadServerConfig(m_dir, config, &error)) RaiseCode(DBIERR_OPENFAILED, error);
    const QByteArray conninfo = config.ConnectionString().toUtf8();
    m_conninfo = conninfo;
    {
        QMutexLocker lock(&g_parkedMutex);
        if (fresh) {
            // after a server restart the kept connection is as dead as the engine's own
            if (g_parked.conninfo == conninfo) g_parked.Clear();
        } else if (g_parked.conn && g_parked.conninfo == conninfo) {
            m_conn = std::exchange(g_parked.conn, nullptr);
            m_cache = std::exchange(g_parked.statements, {});
            for (PgCursor* c : std::as_const(m_cache)) c->SetEngine(this);
            m_statementNo = g_parked.statementNo;
            m_connectionNo = g_parked.connectionNo;
            return true;
        }
    }
    // the session's settings travel with the start of the connection: no exchange of their own
    // (beside the environment's own, which the option would otherwise replace). The program's
    // queries are short: starting parallel workers or compiling a plan costs more than they
    // take (settings the environment may change); the date style and the lock wait are ours.
    const QByteArray options =
        ("-c jit=off -c max_parallel_workers_per_gather=0 " + qgetenv("PGOPTIONS") + " -c datestyle=ISO -c lock_timeout=10s").trimmed();
    // A server that does not answer is noticed: the set-up within seconds, an idle TCP
    // connection by its keepalives; the answers to statements are waited for with a limit.
    const char* keys[] = {"dbname", "application_name", "client_encoding", "options", "connect_timeout",
                          "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout", nullptr};
    const char* values[] = {conninfo.constData(), "hotel", "UTF8", options.constData(), "5", "1", "10", "3", "3", "15000", nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 1);
    if (PQstatus(c) != CONNECTION_OK) {
        const QString reason = ServerConnectErrorText(QString::fromUtf8(PQerrorMessage(c)), config, m_dir);
        PQfinish(c);
        RaiseCode(DBIERR_OPENFAILED, QStringLiteral("Die Verbindung zum Datenbankserver der Datenbank \"%1\" kann nicht "
                                                    "hergestellt werden: %2").arg(config.Database, reason));
    }
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    KeepFreedMemory();
    m_conn = c;
    m_connectionNo = ++g_connectionNo;
    return false;
}

// ---------------------------------------------------------------- exchanges

namespace {

bool Failed(const PGresult* r)
{
    const ExecStatusType st = PQresultStatus(r);
    return st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK;
}

bool EnterPipeline(PGconn* conn)
{
    return PQpipelineStatus(conn) != PQ_PIPELINE_OFF || PQenterPipelineMode(conn);
}


} // namespace


void PgEngine::SendAhead(const QByteArray& sql, bool failureMatters, const QList<QByteArray>& params)
{
    std::vector<const char*> values;
    for (const QByteArray& p : params) values.push_back(p.constData());
    SendAhead(sql, failureMatters, static_cast<int>(values.size()), values.data(), nullptr, nullptr);
}

void PgEngine::SendAhead(const QByteArray& sql, bool failureMatters, int count, const char* const* values, const int* lengths,
                         const int* formats)
{
    if (!m_conn) return;
    if (InReadTransaction() && !m_leaving && !FitsReadTransaction(sql)) LeaveReadTransaction();
    if (!EnterPipeline(m_conn) || !PQsendQueryParams(m_conn, sql.constData(), count, nullptr, values, lengths, formats, 0) ||
        !PQpipelineSync(m_conn))
        RaiseResult(nullptr, QString::fromUtf8(sql));
    m_ahead.push_back({failureMatters, false, QString()});
    Track(sql);
    PgExchangeTrace("ahead").Done(sql, nullptr);
}

// The results up to the next sync point, in order; fewer when the connection broke.
std::vector<PGresult*> PgEngine::ReadToSync()
{
    std::vector<PGresult*> out;
    int ends = 0;
    for (;;) {
        try {
            AwaitAnswer();
        } catch (...) {
            for (PGresult* r : out) PQclear(r);
            throw;
        }
        PGresult* r = PQgetResult(m_conn);
        if (!r) {
            // the end of one statement's results; twice in a row: nothing more comes
            if (PQstatus(m_conn) != CONNECTION_OK || ++ends > 1) break;
            continue;
        }
        ends = 0;
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            break;
        }
        out.push_back(r);
    }
    return out;
}

PGresult* PgEngine::ReadAhead()
{
    PGresult* failure = nullptr;
    m_refused = {};
    while (!m_ahead.empty()) {
        const Ahead ahead = m_ahead.front();
        m_ahead.pop_front();
        for (PGresult* r : ReadToSync()) {
            if (ahead.lockAnswer)
                m_lockAhead = !Failed(r) && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't' ? 1 : -1;
            if (!ahead.missing.isEmpty() && !failure && !Failed(r) && PQntuples(r) == 0) {
                PQclear(r);
                r = PQmakeEmptyPGresult(m_conn, PGRES_FATAL_ERROR);
                m_refused = {r, ahead.missing};
            }
            if (ahead.matters && !failure && Failed(r)) failure = r;
            else PQclear(r);
        }
        if (PQstatus(m_conn) != CONNECTION_OK) m_ahead.clear();
    }
    return failure;
}

void PgEngine::Settle(bool raise)
{
    if (!m_conn) return;
    if (!m_ahead.empty()) Exchange();
    PGresult* failure = ReadAhead();
    if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) PQexitPipelineMode(m_conn);
    if (failure && raise) RaiseResult(failure);
    m_refused = {};
    PQclear(failure);
}

PGresult* PgEngine::Execute(PgCursor& cursor, int count, const char* const* values, const int* lengths, const int* formats)
{
    if (!AheadMatters()) EnsureConnected();
    if (!m_conn) RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Datenbank ist nicht geöffnet."));
    // a write outside a transaction is committed by itself, not with the cursors' reading
    if (InReadTransaction() && !cursor.ReadsOnly()) LeaveReadTransaction();
    const PgExchangeTrace trace("execute");
    const QByteArray name = cursor.Name().toUtf8();
    const bool prepare = !cursor.Prepared();
    // parse and run in one exchange, behind what was sent ahead
    if (!EnterPipeline(m_conn) || (prepare && !PQsendPrepare(m_conn, name.constData(), cursor.ServerSql().constData(), 0, nullptr)) ||
        !PQsendQueryPrepared(m_conn, name.constData(), count, values, lengths, formats, 0) || !PQpipelineSync(m_conn))
        RaiseResult(nullptr, QString::fromUtf8(cursor.ServerSql()));
    Exchange();
    PGresult* aheadFailure = ReadAhead();
    std::vector<PGresult*> results = ReadToSync();
    if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) PQexitPipelineMode(m_conn);
    if (prepare && !results.empty() && !Failed(results.front())) cursor.SetPrepared();
    PGresult* last = LastOfExchange(aheadFailure, results, !results.empty(), cursor, false);
    trace.Done((prepare ? "[prepared] " : "") + cursor.ServerSql(), last);
    return last;
}

PGresult* PgEngine::LastOfExchange(PGresult* aheadFailure, const std::vector<PGresult*>& results, bool complete,
                                   const PgCursor& cursor, bool endsRead)
{
    PGresult* failure = aheadFailure;
    for (PGresult* r : results)
        if (!failure && Failed(r)) failure = r;
    PGresult* last = failure || !complete ? nullptr : results.back();
    for (PGresult* r : results)
        if (r != failure && r != last) PQclear(r);
    if (failure || !last) {
        if (failure != aheadFailure) PQclear(aheadFailure);
        if (endsRead) AbandonReadTransaction();
        if (!failure) RaiseResult(nullptr);
        RaiseResult(failure, failure == aheadFailure ? QString() : QString::fromUtf8(cursor.ServerSql()));
    }
    return last;
}

PGresult* PgEngine::OpenCursor(PgCursor& cursor, int count, const char* const* values, const int* lengths, const int* formats)
{
    if (!AheadMatters()) EnsureConnected();
    if (!m_conn) RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Datenbank ist nicht geöffnet."));
    const QByteArray name = cursor.Name().toUtf8();
    const bool prepare = !cursor.Prepared();
    // outside a transaction the cursor lives in a read transaction, which ends when no cursor needs it
    const PgExchangeTrace trace("declare");
    const bool begin = m_scopes.empty();
    if (begin) m_scopes.push_back({++m_scopeNo, true});
    const int first = cursor.FirstBatch();
    const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(first) + " FROM " + name;
    // begun, declared and the first batch fetched in one exchange, behind what was sent ahead
    if (!EnterPipeline(m_conn) || (begin && !PQsendQueryParams(m_conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0)) ||
        (prepare && !PQsendPrepare(m_conn, name.constData(), cursor.ServerSql().constData(), 0, nullptr)) ||
        !PQsendQueryPrepared(m_conn, name.constData(), count, values, lengths, formats, 0) ||
        !PQsendQueryParams(m_conn, fetch.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) || !PQpipelineSync(m_conn))
        RaiseResult(nullptr, QString::fromUtf8(cursor.ServerSql()));
    Exchange();
    PGresult* aheadFailure = ReadAhead();
    std::vector<PGresult*> results = ReadToSync();
    if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) PQexitPipelineMode(m_conn);
    const size_t parsed = begin ? 1 : 0, declared = parsed + (prepare ? 1 : 0);
    if (prepare && results.size() > parsed && !Failed(results[parsed])) cursor.SetPrepared();
    if (results.size() > declared && !Failed(results[declared])) {
        cursor.m_declared = true;
        cursor.m_declaredOn = m_connectionNo;
        cursor.m_scope = m_scopes.empty() ? 0 : m_scopes.back().no;
        m_cursors.append(&cursor);
    }
    PGresult* last = LastOfExchange(aheadFailure, results, results.size() == declared + 2, cursor, true);
    cursor.m_batch = std::min(2 * first, kLargestBatch);
    cursor.m_read = PQntuples(last);
    cursor.m_more = cursor.m_read == first;
    if (!cursor.m_more) cursor.m_lastRows = cursor.m_read;
    trace.Done((prepare ? "[prepared] " : "") + cursor.ServerSql(), last);
    if (!cursor.m_more) CloseCursor(cursor);
    return last;
}

PGresult* PgEngine::FetchMore(PgCursor& cursor)
{
    if (!AheadMatters()) EnsureConnected();
    if (!cursor.m_declared || !m_conn || cursor.m_declaredOn != m_connectionNo) {
        cursor.m_more = false;
        CloseCursor(cursor);
        // the layer takes a result ended by a rollback up again where it was
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Abfrage wurde beendet, bevor alle Zeilen gelesen waren."));
    }
    const PgExchangeTrace trace("fetch");
    const int n = cursor.m_batch;
    const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(n) + " FROM " + cursor.Name().toUtf8();
    if (!EnterPipeline(m_conn) || !PQsendQueryParams(m_conn, fetch.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) ||
        !PQpipelineSync(m_conn))
        RaiseResult(nullptr);
    Exchange();
    PGresult* aheadFailure = ReadAhead();
    std::vector<PGresult*> results = ReadToSync();
    if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) PQexitPipelineMode(m_conn);
    PGresult* last = LastOfExchange(aheadFailure, results, !results.empty(), cursor, true);
    cursor.m_batch = std::min(2 * n, kLargestBatch);
    cursor.m_read += PQntuples(last);
    cursor.m_more = PQntuples(last) == n;
    if (!cursor.m_more) cursor.m_lastRows = cursor.m_read;
    trace.Done(fetch, last);
    if (!cursor.m_more) CloseCursor(cursor);
    return last;
}

void PgEngine::CloseCursor(PgCursor& cursor)
{
    m_cursors.removeOne(&cursor);
    if (!cursor.m_declared) return;
    cursor.m_declared = false;
    if (!m_conn || cursor.m_declaredOn != m_connectionNo || PQstatus(m_conn) != CONNECTION_OK) return;
    try {
        SendAhead("CLOSE " + cursor.Name().toUtf8(), false);
        EndIdleReadTransaction();
    } catch (const EDatabaseError&) {
        // the cursor goes with its connection
    }
}

void PgEngine::Track(const QByteArray& sql)
{
    for (const QByteArray& part : sql.split(';')) {
        const QByteArray t = part.trimmed().toUpper();
        if (t.startsWith("BEGIN") || t.startsWith("START TRANSACTION") || t.startsWith("SAVEPOINT")) {
            m_scopes.push_back({++m_scopeNo, false});
        } else if (t.startsWith("RELEASE")) {
            if (m_scopes.size() > 1) m_scopes.pop_back();
        } else if (t.startsWith("ROLLBACK TO")) {
            if (!m_scopes.empty()) EndScopes(m_scopes.back().no, false);
        } else if (t.startsWith("ROLLBACK") || t.startsWith("ABORT") || t.startsWith("COMMIT") || t == "END") {
            if (!m_scopes.empty()) EndScopes(m_scopes.front().no, t.startsWith("COMMIT") || t == "END");
            m_scopes.clear();
        }
    }
}

void PgEngine::EndScopes(int from, bool committed)
{
    for (auto it = m_cursors.begin(); it != m_cursors.end();) {
        PgCursor* c = *it;
        if (c->m_scope == 0 || c->m_scope < from) {
            ++it;
        } else if (committed) {
            c->m_scope = 0; // declared WITH HOLD: the rest of its rows kept by the server
            ++it;
        } else {
            c->m_declared = false;
            c->m_ended = true;
            it = m_cursors.erase(it);
        }
    }
}

bool PgEngine::FitsReadTransaction(const QByteArray& sql)
{
    const QByteArray head = sql.trimmed().left(10).toUpper();
    for (const char* word : {"FETCH", "CLOSE", "DEALLOCATE", "SELECT", "COMMIT", "ROLLBACK"})
        if (head.startsWith(word)) return true;
    return false;
}

void PgEngine::LeaveReadTransaction()
{
    if (!InReadTransaction() || !m_conn) return;
    m_leaving = true;
    try {
        SendAhead("COMMIT", false);
    } catch (...) {
        m_leaving = false;
        throw;
    }
    m_leaving = false;
}

void PgEngine::EndIdleReadTransaction()
{
    if (!InReadTransaction()) return;
    for (const PgCursor* c : std::as_const(m_cursors))
        if (c->m_scope != 0) return;
    LeaveReadTransaction();
}

void PgEngine::AbandonReadTransaction()
{
    if (!InReadTransaction() || !m_conn) return;
    try {
        Settle(false);
        PQclear(ExecNow("ROLLBACK"));
    } catch (const EDatabaseError&) {
        // a server that does not answer ends the connection and the transaction with it
    }
}

void PgEngine::ForgetCursors()
{
    for (PgCursor* c : std::as_const(m_cursors)) {
        c->m_declared = false;
        c->m_ended = true;
    }
    m_cursors.clear();
    m_scopes.clear();
}

PGresult* PgEngine::Describe(PgCursor& cursor)
{
    Settle();
    EnsureConnected();
    if (!m_conn) RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Datenbank ist nicht geöffnet."));
    const QByteArray name = cursor.Name().toUtf8();
    if (!cursor.Prepared()) {
        if (!PQsendPrepare(m_conn, name.constData(), cursor.ServerSql().constData(), 0, nullptr)) RaiseResult(nullptr);
        Exchange();
        PGresult* r = LastResult();
        if (PQresultStatus(r) != PGRES_COMMAND_OK) RaiseResult(r, QString::fromUtf8(cursor.ServerSql()));
        PQclear(r);
        cursor.SetPrepared();
    }
    const PgExchangeTrace trace("describe");
    if (!PQsendDescribePrepared(m_conn, name.constData())) RaiseResult(nullptr);
    Exchange();
    PGresult* r = LastResult();
    trace.Done(cursor.ServerSql(), r);
    return r;
}

void PgEngine::Run(const char* sql)
{
    Settle();
    PGresult* r = ExecNow(sql);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) RaiseResult(r);
    PQclear(r);
}

bool PgEngine::QueryBool(const QString& sql, const QVariantList& binds)
{
    SqlStatement st = Prepare(sql);
    st.BindAll(binds);
    return st.Step() && st.ColumnInt64(0) != 0;
}

void PgEngine::Open(bool create)
{
    if (m_conn) return;
    const bool takenOver = Connect();
    try {
        OpenConnected(create);
    } catch (const EDBEngineError&) {
        // a connection kept from before that the server ended meanwhile: once more on a new one
        const bool ended = takenOver && PQstatus(m_conn) != CONNECTION_OK;
        Finish();
        if (!ended) throw;
        Connect();
        try {
            OpenConnected(create);
        } catch (...) {
            Finish();
            throw;
        }
    } catch (...) {
        Finish();
        throw;
    }
}

void PgEngine::OpenConnected(bool create)
{
    if (create) {
        Run("BEGIN");
        try {
            // the layer's German order: an umlaut as its plain letter (not as letter and e), case ignored
            Run("CREATE COLLATION IF NOT EXISTS hotelde (provider = icu, locale = 'de-u-ks-level2', deterministic = false)");
            Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id integer PRIMARY KEY, name text NOT NULL UNIQUE, layout text NOT NULL)")
                     .arg(Quote(QString::fromLatin1(kMetaTable))));
            Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (version bigint NOT NULL)").arg(Quote(QString::fromLatin1(kSchemaTable))));
            Exec(QStringLiteral("INSERT INTO %1 (version) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM %1)").arg(Quote(QString::fromLatin1(kSchemaTable))));
            Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id bigserial PRIMARY KEY, username text, hostname text, pid bigint)")
                     .arg(Quote(QString::fromLatin1(kSessionTable))));
            MakePeriodFunctions();
            MakeFoldFunctions();
            Run("COMMIT");
        } catch (...) {
            Settle(false);
            PQclear(ExecNow("ROLLBACK"));
            throw;
        }
    }
    try {
        LoadMeta();
    } catch (const EDBEngineError& e) {
        if (e.ErrorCode() != DBIERR_NOSUCHTABLE) throw;
        RaiseCode(DBIERR_OPENFAILED, QStringLiteral("Die Datenbank auf dem Server ist keine Datenbank dieses Programms."));
    }
    KeepMissingPeriods();
}

// ---------------------------------------------------------------- kept periods

// EARLIEST_START(table, startField, endField, from): the earliest start a period of the table
// can have that still reaches beyond from, by the longest period the table has held (a day
// earlier, so that no rounding of stored times can cut a row off). A query for periods
// overlapping [from, to) adds "startField >= EARLIEST_START(...)" and reads a range of the
// index. The longest period is kept by a trigger on every writer's rows; it only grows.
void PgEngine::MakePeriodFunctions()
{
    Run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name text NOT NULL, startfield text NOT NULL, endfield text NOT NULL, "
                       "longest double precision NOT NULL, PRIMARY KEY (name, startfield, endfield))")
            .arg(Quote(QString::fromLatin1(kPeriodTable))).toUtf8().constData());
    Run(QStringLiteral("CREATE OR REPLACE FUNCTION earliest_start(text, text, text, text) RETURNS text LANGUAGE plpgsql STABLE AS $$\n"
                       "DECLARE span double precision;\n"
                       "BEGIN\n"
                       "  IF $4 IS NULL THEN RETURN NULL; END IF;\n"
                       "  SELECT longest INTO span FROM %1 WHERE name = lower(regexp_replace($1, '\\.db$', '', 'i')) "
                       "AND startfield = lower($2) AND endfield = lower($3);\n"
                       "  IF NOT FOUND THEN RAISE EXCEPTION 'EARLIEST_START: diese Felder bilden keinen Zeitraum der Tabelle'; END IF;\n"
                       "  RETURN to_char($4::timestamp - make_interval(secs => (span + 1) * 86400), 'YYYY-MM-DD');\n"
                       "END $$")
            .arg(Quote(QString::fromLatin1(kPeriodTable))).toUtf8().constData());
    // arguments: start field, end field, the table's name in lower case
    Run(QStringLiteral("CREATE OR REPLACE FUNCTION \"hotel$keep_period\"() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                       "DECLARE\n"
                       "  r jsonb := to_jsonb(NEW);\n"
                       "  s text := r ->> TG_ARGV[0];\n"
                       "  e text := r ->> TG_ARGV[1];\n"
                       "  span double precision;\n"
                       "BEGIN\n"
                       "  IF s ~ '^\\d{4}-\\d\\d-\\d\\d' AND e ~ '^\\d{4}-\\d\\d-\\d\\d' THEN\n"
                       "    span := extract(epoch FROM e::timestamp - s::timestamp) / 86400;\n"
                       "    UPDATE %1 SET longest = span WHERE name = TG_ARGV[2] AND startfield = lower(TG_ARGV[0]) "
                       "AND endfield = lower(TG_ARGV[1]) AND longest < span;\n"
                       "  END IF;\n"
                       "  RETURN NULL;\n"
                       "END $$")
            .arg(Quote(QString::fromLatin1(kPeriodTable))).toUtf8().constData());
}

namespace {
QString Literal(const QString& text) { return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''); }

// The text of "hotel$fold" with its collation in the schema given (a quoted name).
QString FoldBody(const QString& schema)
{
    const QString kept = QStringLiteral("\u0130\u03A3\u03F9\u1E9E\u212B");
    const QString into = QString::fromUcs4(U"\U000F0000\u03C3\U000F0001\U000F0002\U000F0003");
    return QStringLiteral(" SELECT lower(translate($1, %1, %2) COLLATE %3.\"hotel$lower\") ").arg(Literal(kept), Literal(into), schema);
}
} // namespace

// Inside a write: the triggers of one table and its longest periods as the rows stand.
void PgEngine::KeepPeriods(const TableDef& def)
{
    const QString t = Quote(def.name);
    for (const auto& [start, end] : Periods(def)) {
        const QString trigger = IndexName(def.name, QStringLiteral("period|%1|%2").arg(start, end));
        Run(QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER INSERT OR UPDATE OF %2, %3 ON %4 FOR EACH ROW "
                           "EXECUTE FUNCTION \"hotel$keep_period\"(%5, %6, %7)")
                .arg(Quote(trigger), Quote(start), Quote(end), t, Literal(start), Literal(end), Literal(def.name.toLower()))
                .toUtf8().constData());
        const QString valid = QStringLiteral("%1 ~ '^\\d{4}-\\d\\d-\\d\\d'");
        Run(QStringLiteral("INSERT INTO %1 (name, startfield, endfield, longest) SELECT %2, %3, %4, "
                           "greatest(0, coalesce(max(extract(epoch FROM %6::timestamp - %5::timestamp) / 86400), 0)) FROM %7 "
                           "WHERE %8 AND %9 ON CONFLICT (name, startfield, endfield) DO UPDATE SET longest = EXCLUDED.longest")
                .arg(Quote(QString::fromLatin1(kPeriodTable)), Literal(def.name.toLower()), Literal(start.toLower()), Literal(end.toLower()),
                     Quote(start), Quote(end), t, valid.arg(Quote(start)), valid.arg(Quote(end)))
                .toUtf8().constData());
    }
}

// Databases made before the periods were kept, or before the case folding of searches, get them
// (and the indexes over the folding) at their first opening; a folding that found its collation
// along the search path (made before) is made again naming its schema.
void PgEngine::KeepMissingPeriods()
{
    QSet<QString> triggers, indexes;
    bool functions = false;
    QString schema, foldBody;
    {
        SqlStatement st = Prepare(QStringLiteral("SELECT to_regprocedure('\"hotel$keep_period\"()') IS NOT NULL, "
                                                 "(SELECT array_to_string(array_agg(tgname), chr(1)) FROM pg_trigger WHERE NOT tgisinternal), "
                                                 "to_regprocedure('\"%1\"(text)') IS NOT NULL, "
                                                 "(SELECT array_to_string(array_agg(indexname), chr(1)) FROM pg_indexes "
                                                 "WHERE schemaname = current_schema()), quote_ident(current_schema()), "
                                                 "(SELECT prosrc FROM pg_proc WHERE oid = to_regprocedure('\"%2\"(text)'))")
                                      .arg(QString::fromLatin1(kKept), QString::fromLatin1(kFold)));
        if (st.Step()) {
            functions = st.ColumnInt64(0) != 0;
            for (const QString& name : st.Column(1).toString().split(QChar(1), Qt::SkipEmptyParts)) triggers.insert(name);
            m_folds = st.ColumnInt64(2) != 0;
            for (const QString& name : st.Column(3).toString().split(QChar(1), Qt::SkipEmptyParts)) indexes.insert(name);
            schema = st.Column(4).toString();
            foldBody = st.Column(5).toString();
        }
    }
    const bool foldOutdated = m_folds && foldBody != FoldBody(schema);
    QList<TableDef> missing;
    QStringList folding;
    for (const TableMeta& m : std::as_const(m_tables)) {
        const auto periods = Periods(m.def);
        if (std::any_of(periods.begin(), periods.end(), [&](const QPair<QString, QString>& p) {
                return !triggers.contains(IndexName(m.def.name, QStringLiteral("period|%1|%2").arg(p.first, p.second)));
            }))
            missing << m.def;
        for (const auto& [name, sql] : FoldIndexes(m.def))
            if (!indexes.contains(name)) folding << sql;
    }
    if (functions && missing.isEmpty() && m_folds && !foldOutdated && folding.isEmpty()) return;
    try {
        BeginWrite();
        try {
            MakePeriodFunctions();
            for (const TableDef& def : std::as_const(missing)) KeepPeriods(def);
            if (!m_folds || foldOutdated) MakeFoldFunctions(schema);
            for (const QString& sql : std::as_const(folding)) Run(sql.toUtf8().constData());
            CommitWrite();
            m_folds = true;
        } catch (...) {
            RollbackWrite();
            throw;
        }
    } catch (const EDBEngineError& e) {
        // a user who may only read keeps the unbounded start and the server's own case: slower, never wrong
        if (e.ErrorCode() != DBIERR_READONLY) throw;
    }
}

// "hotel$fold" lowers the case letter by letter as the layer's German collation does (Σ is σ wherever
// it stands); the letters that collation holds equal to themselves only (İ, ẞ, the Ångström sign and the
// lunate sigma) become characters of their own. "hotel$kept" gives what must match exactly: those
// letters and the characters beyond the first plane, in their order. What the functions give never
// changes once made: the indexes hold their results. The collation is named with its schema: the
// server's own upkeep and a restore of a dump evaluate the folding with no schema of ours in the
// search path.
void PgEngine::MakeFoldFunctions(QString schema)
{
    Run("CREATE COLLATION IF NOT EXISTS \"hotel$lower\" (provider = icu, locale = 'und')");
    if (schema.isEmpty()) {
        SqlStatement st = Prepare(QStringLiteral("SELECT quote_ident(current_schema())"));
        if (st.Step()) schema = st.Column(0).toString();
    }
    Run(QStringLiteral("CREATE OR REPLACE FUNCTION %1(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$%2$$")
            .arg(Quote(QString::fromLatin1(kFold)), FoldBody(schema))
            .toUtf8().constData());
    Run(QStringLiteral("CREATE OR REPLACE FUNCTION %1(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS "
                       "$$ SELECT regexp_replace($1, %2, '', 'g') $$")
            .arg(Quote(QString::fromLatin1(kKept)), Literal(QStringLiteral("[^\u0130\u03F9\u1E9E\u212B\\U00010000-\\U0010FFFF]")))
            .toUtf8().constData());
}

QList<SqlEngine::SqlTerm> PgEngine::TextMatchIgnoringCase(const QString& column, const QString& key, bool prefix) const
{
    // without the folding (a database made before, opened by a user who may not add it) the server's collation decides
    if (!m_folds) return SqlEngine::TextMatchIgnoringCase(column, key, prefix);
    const QString fold = Quote(QString::fromLatin1(kFold)), kept = Quote(QString::fromLatin1(kKept));
    if (!prefix)
        return {{QStringLiteral("%1(%2) = %1(?)").arg(fold, column), {key}}, {QStringLiteral("%1(%2) = %1(?)").arg(kept, column), {key}}};
    // the folded texts beginning with the folded key: a range of the index over the folding
    const QString start = QStringLiteral("substr(%1, 1, ?)").arg(column);
    return {{QStringLiteral("%1(%2) >= %1(?)").arg(fold, column), {key}},
            {QStringLiteral("%1(%2) < %1(?)").arg(fold, column), {key + QString::fromUcs4(U"\U0010FFFF")}},
            {QStringLiteral("%1(%2) = %1(?)").arg(fold, start), {key.size(), key}},
            {QStringLiteral("%1(%2) = %1(?)").arg(kept, start), {key.size(), key}}};
}

void PgEngine::ForgetStatements()
{
    qDeleteAll(m_cache);
    m_cache.clear();
    if (m_conn) SendAhead("DEALLOCATE ALL", false);
}

void PgEngine::Close()
{
    m_lost = false;
    m_sessionId = -1;
    m_heldLocks.clear();
    m_writeDepth = 0;
    m_userTransaction = false;
    m_tableOids.clear();
    m_columnNames.clear();
    if (m_conn) {
        PGresult* r = nullptr;
        try {
            Settle(false);
            // the cursors of the statements still held go, so that the connection can be kept
            if (InReadTransaction()) PQclear(ExecNow("ROLLBACK"));
            if (!m_cursors.isEmpty() && PQstatus(m_conn) == CONNECTION_OK) PQclear(ExecNow("CLOSE ALL"));
            ForgetCursors();
            // the locks go, as with the connection's end, and with them the session
            if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE)
                r = ExecNow("SELECT pg_advisory_unlock_all()");
        } catch (const EDatabaseError&) {
            // a server that does not answer: the connection is given up, not kept
        }
        if (r && !Failed(r) && m_conn) {
            QMutexLocker lock(&g_parkedMutex);
            g_parked.Clear();
            g_parked.conninfo = m_conninfo;
            g_parked.conn = std::exchange(m_conn, nullptr);
            g_parked.statements = std::exchange(m_cache, {});
            g_parked.statementNo = m_statementNo;
            g_parked.connectionNo = m_connectionNo;
        }
        PQclear(r);
    }
    Finish();
}

void PgEngine::Finish()
{
    m_lost = false;
    ForgetCursors();
    qDeleteAll(m_cache);
    m_cache.clear();
    m_ahead.clear();
    if (m_conn) {
        // the connection's end releases its advisory locks and thus its session
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

void PgEngine::Discard()
{
    // the creation was one transaction and is rolled back: nothing stays on the server
    Close();
}

bool PgEngine::HasDatabase(const QString& directory)
{
    PgEngine probe(directory);
    try {
        probe.Connect();
        return probe.QueryBool(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {probe.Quote(QString::fromLatin1(kMetaTable))});
    } catch (const EDatabaseError&) {
        return false;
    }
}

SqlStatement PgEngine::Prepare(const QString& sql)
{
    if (!m_conn && !m_lost) RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Datenbank ist nicht geöffnet."));
    PgCursor* cursor = m_cache.take(sql);
    if (!cursor) {
        int count = 0;
        QHash<QString, int> named;
        QByteArray text = ToServerSql(sql, count, named).toUtf8();
        // prepared on the server with its first run (a repeated ":name" counts once)
        const QString name = QStringLiteral("h%1").arg(++m_statementNo);
        const bool streams = ReadInBatches(sql);
        // a cursor kept past the commit of its transaction, so that a write does not end it
        if (streams) text.prepend("DECLARE " + name.toUtf8() + " NO SCROLL CURSOR WITH HOLD FOR ");
        cursor = new PgCursor(this, name, sql, std::move(text), count, named);
        cursor->m_streams = streams;
    }
    return SqlStatement(cursor, this);
}

void PgEngine::ReleaseCursor(SqlCursor* c)
{
    auto* cursor = static_cast<PgCursor*>(c);
    cursor->Reset();
    if (!m_conn || m_cache.contains(cursor->Sql()) || m_cache.size() > 400) {
        // handed back when a statement goes, also while an error travels: never raises
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK && cursor->Prepared()) {
            try {
                SendAhead("DEALLOCATE " + cursor->Name().toUtf8(), false);
            } catch (const EDatabaseError&) {
                // the statement goes with its connection
            }
        }
        delete cursor;
        return;
    }
    m_cache.insert(cursor->Sql(), cursor);
}

// ---------------------------------------------------------------- transactions

// Inside the user's transaction a write is a savepoint: a refused post leaves the
// transaction usable, as it does with the embedded engine.
void PgEngine::BeginWrite()
{
    if (m_writeDepth == 0 && !m_userTransaction) EnsureConnected();
    if (m_writeDepth++ == 0) {
        try {
            // sent ahead: the write's first statement follows in the same exchange
            if (m_userTransaction) {
                SendAhead("SAVEPOINT hotel_write", true);
            } else {
                SendAhead("BEGIN", true);
                SendAhead(kWriterLock, true);
            }
        } catch (...) {
            m_writeDepth = 0;
            throw;
        }
    }
}

void PgEngine::CommitWrite()
{
    // the savepoint's end is sent ahead: a failure is raised by the next exchange, at the latest the commit
    if (m_writeDepth == 1) {
        if (m_userTransaction) SendAhead("RELEASE SAVEPOINT hotel_write", true);
        else Run("COMMIT");
    }
    --m_writeDepth;
}

void PgEngine::RollbackWrite()
{
    if (--m_writeDepth == 0 && m_conn) {
        Settle(false);
        PQclear(ExecNow(m_userTransaction ? "ROLLBACK TO SAVEPOINT hotel_write; RELEASE SAVEPOINT hotel_write" : "ROLLBACK"));
    }
}

void PgEngine::StartTransaction()
{
    if (m_userTransaction) RaiseCode(DBIERR_ENGINE, QStringLiteral("Es läuft bereits eine Transaktion."));
    BeginWriter();
    m_userTransaction = true;
}

void PgEngine::BeginWriter()
{
    EnsureConnected();
    try {
        Run((QByteArray("BEGIN; ") + kWriterLock).constData());
    } catch (...) {
        // the lock not had in time leaves the transaction begun and failed
        if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE) PQclear(ExecNow("ROLLBACK"));
        throw;
    }
}

void PgEngine::Commit()
{
    if (!m_userTransaction) return;
    m_userTransaction = false;
    Run("COMMIT");
}

void PgEngine::Rollback()
{
    if (!m_userTransaction) return;
    m_userTransaction = false;
    Settle(false);
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE) Run("ROLLBACK");
}

// ---------------------------------------------------------------- errors

namespace {

// The word of the statement at the server's error position (1-based, in characters).
QString WordAt(const QString& sql, const char* position)
{
    const int at = position ? std::atoi(position) - 1 : -1;
    if (at < 0 || at >= sql.size()) return QString();
    if (sql.at(at) == QLatin1Char('"')) {
        const int end = sql.indexOf(QLatin1Char('"'), at + 1);
        return sql.mid(at + 1, end < 0 ? -1 : end - at - 1);
    }
    int end = at;
    while (end < sql.size() && IsWordChar(sql.at(end))) ++end;
    return end > at ? sql.mid(at, end - at) : sql.mid(at, 1);
}

} // namespace

void PgEngine::RaiseResult(PGresult* r, const QString& sql) const
{
    if (r && r == m_refused.result) {
        const QString text = std::exchange(m_refused, {}).text;
        PQclear(r);
        RaiseCode(DBIERR_FOREIGNKEYERR, text);
    }
    const QString state = QString::fromLatin1(r && PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : "");
    const QString word = WordAt(sql, r ? PQresultErrorField(r, PG_DIAG_STATEMENT_POSITION) : nullptr);
    // a rule of our own refused the change (an exception raised by a trigger): its text is ours
    const QString own = state == QLatin1String("P0001") && PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)
                            ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY))
                            : QString();
    PQclear(r);
    if (!own.isEmpty()) RaiseCode(DBIERR_ENGINE, own);
    // the server's texts are English: only the code and the name it points at are passed on
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        RaiseCode(DBIERR_DBGONE, QStringLiteral("Die Verbindung zum Datenbankserver ist abgebrochen. Die Änderung wurde nicht gespeichert."));
    if (state == QLatin1String("23505")) RaiseCode(DBIERR_KEYVIOL, QStringLiteral("Schlüsselverletzung."));
    if (state == QLatin1String("23502")) RaiseCode(DBIERR_REQDERR, QStringLiteral("Feld muss einen Wert haben."));
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001"))
        RaiseCode(DBIERR_LOCKED, QStringLiteral("Die Datenbank ist durch einen anderen Benutzer gesperrt."));
    if (state == QLatin1String("42P01")) RaiseCode(DBIERR_NOSUCHTABLE, QStringLiteral("Die Tabelle \"%1\" existiert nicht.").arg(word));
    if (state == QLatin1String("42703")) RaiseCode(DBIERR_FIELDNOTFOUND, QStringLiteral("Das Feld \"%1\" gibt es nicht.").arg(word));
    if (state == QLatin1String("42702")) RaiseCode(DBIERR_SQL, QStringLiteral("Der Feldname \"%1\" ist nicht eindeutig.").arg(word));
    if (state == QLatin1String("42601") && !word.isEmpty())
        RaiseCode(DBIERR_SQL, QStringLiteral("Syntaxfehler in der SQL-Anweisung bei \"%1\".").arg(word));
    if (state == QLatin1String("53100"))
        RaiseCode(DBIERR_DISKFULL, QStringLiteral("Auf dem Datenträger des Datenbankservers ist kein Platz mehr frei. "
                                                  "Die Änderung wurde nicht gespeichert."));
    if (state == QLatin1String("25006") || state == QLatin1String("42501"))
        RaiseCode(DBIERR_READONLY, QStringLiteral("Die Datenbank auf dem Server ist schreibgeschützt. Die Änderung wurde nicht gespeichert."));
    if (state.startsWith(QLatin1String("42")) || state.startsWith(QLatin1String("22")))
        RaiseCode(DBIERR_SQL, QStringLiteral("Die SQL-Anweisung ist fehlerhaft und kann nicht ausgeführt werden."));
    RaiseCode(DBIERR_ENGINE, QStringLiteral("Interner Fehler des Datenbankservers (Fehlercode %1).").arg(state));
}

// ---------------------------------------------------------------- layout

QString PgEngine::SchemaVersionSql() const
{
    return QStringLiteral("SELECT version FROM %1").arg(Quote(QString::fromLatin1(kSchemaTable)));
}

void PgEngine::LayoutLoaded()
{
    m_names.clear();
    for (const TableMeta& m : std::as_const(m_tables))
        for (const FieldDef& f : m.def.fields)
            if (!m_names.contains(f.name.toLower())) m_names.insert(f.name.toLower(), f.name);
}

void PgEngine::BumpSchema()
{
    Exec(QStringLiteral("UPDATE %1 SET version = version + 1").arg(Quote(QString::fromLatin1(kSchemaTable))));
}

void PgEngine::WriteMeta(const TableMeta& meta)
{
    SqlStatement st = Prepare(QStringLiteral("INSERT INTO %1 (id, name, layout) VALUES (?, ?, ?) "
                                             "ON CONFLICT (id) DO UPDATE SET name = EXCLUDED.name, layout = EXCLUDED.layout")
                                  .arg(Quote(QString::fromLatin1(kMetaTable))));
    st.BindAll({meta.id, meta.def.name, LayoutToJson(meta.def)});
    st.Execute();
}

QString PgEngine::ColumnSql(const FieldDef& f) const
{
    // text: code-point order where no German order is asked for, as the embedded engine compares
    static const char* const types[] = {"bigint", "double precision", "bytea", "text COLLATE \"C\""};
    return Quote(f.name) + QLatin1Char(' ') + QLatin1String(types[static_cast<int>(dbutil::StorageOf(f.type))]);
}

// The server cuts names at 63 bytes: a longer one gets a hash that keeps it unique.
QString PgEngine::IndexName(const QString& table, const QString& suffix) const
{
    const QString name = table + QLatin1Char('$') + suffix;
    if (name.toUtf8().size() <= 63) return name;
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QString::fromUtf8(name.toUtf8().left(40)) + QLatin1Char('$') + QString::fromLatin1(hash);
}

void PgEngine::CreateIndexes(const TableDef& def)
{
    const QString t = Quote(def.name);
    auto columns = [&](const QStringList& fields, bool ci, bool withRowId) {
        QStringList cols;
        for (const QString& f : fields) {
            const auto fd = std::find_if(def.fields.begin(), def.fields.end(),
                                         [&](const FieldDef& x) { return x.name.compare(f, Qt::CaseInsensitive) == 0; });
            if (fd == def.fields.end())
                RaiseCode(DBIERR_FIELDNOTFOUND, QStringLiteral("Feld '%1' nicht gefunden (Tabelle %2).").arg(f, def.name));
            QString c = Quote(fd->name);
            if (ci && IsTextType(fd->type)) c += QStringLiteral(" COLLATE hotelde");
            cols << c + QStringLiteral(" NULLS FIRST");
        }
        // the row id decides between equal keys, so that the index gives the layer's order whole
        if (withRowId) cols << Quote(QString::fromLatin1(kRowId));
        return cols.join(QLatin1String(", "));
    };
    if (!def.primaryKey.isEmpty())
        Exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)").arg(Quote(IndexName(def.name, QStringLiteral("PK"))), t, columns(def.primaryKey, false, false)));
    for (const IndexDef& i : def.indexes)
        Exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                 .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), Quote(IndexName(def.name, i.name)), t,
                      columns(i.fields, i.caseInsensitive, !i.unique)));
    // a search that ignores case on the first field of such an index finds its rows through the folding
    if (m_folds)
        for (const auto& [name, sql] : FoldIndexes(def)) Exec(sql);
}

QList<QPair<QString, QString>> PgEngine::FoldIndexes(const TableDef& def) const
{
    QList<QPair<QString, QString>> out;
    QStringList folded;
    for (const IndexDef& i : def.indexes) {
        if (!i.caseInsensitive || i.fields.isEmpty()) continue;
        const auto fd = std::find_if(def.fields.begin(), def.fields.end(),
                                     [&](const FieldDef& x) { return x.name.compare(i.fields.first(), Qt::CaseInsensitive) == 0; });
        if (fd == def.fields.end() || !IsTextType(fd->type) || folded.contains(fd->name)) continue;
        folded << fd->name;
        const QString name = IndexName(def.name, QStringLiteral("fold|") + fd->name);
        out.append({name, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3(%4))")
                              .arg(Quote(name), Quote(def.name), Quote(QString::fromLatin1(kFold)), Quote(fd->name))});
    }
    return out;
}

// Without statistics the server plans freshly loaded tables from guesses until its own
// background analysis comes round, up to minutes later.
void PgEngine::RowsLoaded(const QStringList& tables)
{
    QStringList quoted;
    for (const QString& t : tables)
        if (const TableMeta* meta = FindTable(t)) quoted << Quote(meta->def.name);
    if (quoted.isEmpty()) return;
    try {
        Exec(QStringLiteral("ANALYZE %1").arg(quoted.join(QLatin1Char(','))));
    } catch (const EDatabaseError&) {
        // the server gathers the statistics by itself later
    }
}

void PgEngine::CreateTable(const TableDef& def)
{
    if (FindTable(def.name)) RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Tabelle \"%1\" existiert bereits.").arg(def.name));
    TableMeta meta;
    meta.def = def;
    meta.def.rows.clear();
    if (meta.def.paradoxName.isEmpty()) meta.def.paradoxName = def.name.toUpper() + QStringLiteral(".DB");
    BeginWrite();
    try {
        Exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(Quote(QString::fromLatin1(kMetaTable))));
        SqlStatement maxId = Prepare(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM %1").arg(Quote(QString::fromLatin1(kMetaTable))));
        maxId.Step();
        meta.id = static_cast<int>(maxId.ColumnInt64(0));
        QStringList cols{Quote(QString::fromLatin1(kRowId)) + QStringLiteral(" bigserial PRIMARY KEY")};
        for (const FieldDef& f : def.fields) cols << ColumnSql(f);
        Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(Quote(def.name), cols.join(QLatin1String(", "))));
        CreateIndexes(def);
        KeepPeriods(def);
        WriteMeta(meta);
        BumpSchema();
        InsertDeliveredRows(def);
        CommitWrite();
    } catch (...) {
        RollbackWrite();
        LoadMeta();
        throw;
    }
    LoadMeta();
}

void PgEngine::DropTable(const QString& name)
{
    const QString real = Table(name).def.name;
    ForgetStatements();
    BeginWrite();
    try {
        Exec(QStringLiteral("DROP TABLE %1").arg(Quote(real)));
        SqlStatement periods = Prepare(QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(Quote(QString::fromLatin1(kPeriodTable))));
        periods.Bind(1, real.toLower());
        periods.Execute();
        SqlStatement st = Prepare(QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(Quote(QString::fromLatin1(kMetaTable))));
        st.Bind(1, real);
        st.Execute();
        BumpSchema();
        CommitWrite();
    } catch (...) {
        RollbackWrite();
        throw;
    }
    LoadMeta();
}

void PgEngine::AddField(const QString& table, const FieldDef& field)
{
    TableMeta meta = Table(table);
    if (meta.ColumnIndex(field.name) >= 0)
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Das Feld \"%1\" gibt es in der Tabelle \"%2\" bereits.").arg(field.name, meta.def.name));
    ForgetStatements();
    BeginWrite();
    try {
        Exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Quote(meta.def.name), ColumnSql(field)));
        meta.def.fields.append(field);
        WriteMeta(meta);
        BumpSchema();
        CommitWrite();
    } catch (...) {
        RollbackWrite();
        throw;
    }
    ForgetStatements();
    LoadMeta();
}

QString PgEngine::TranslateSql(const QString& sql)
{
    return ServerNames(SqlEngine::TranslateSql(sql), m_names, *this);
}

qint64 PgEngine::NextNumber(const TableMeta& meta, const QString& field)
{
    // held to the end of the write: the next connection numbers after this one committed;
    // sent ahead of the reading, which the server starts only when it holds the lock
    SendAhead("SELECT pg_advisory_xact_lock($1, $2)", true, {QByteArray::number(kNumberSpace), QByteArray::number(meta.id)});
    SqlStatement st = Prepare(QStringLiteral("SELECT coalesce(max(%1), 0) + 1 FROM %2").arg(Quote(field), Quote(meta.def.name)));
    return st.Step() ? st.ColumnInt64(0) : 1;
}

void PgEngine::LearnOrigins(const PGresult* description) const
{
    QStringList unknown;
    for (int i = 0; i < PQnfields(description); ++i) {
        const Oid t = PQftable(description, i);
        if (t != InvalidOid && !m_tableOids.contains(t) && !unknown.contains(QString::number(t))) unknown << QString::number(t);
    }
    if (unknown.isEmpty()) return;
    // every column of the tables met, in one exchange instead of one for each column
    SqlStatement st = const_cast<PgEngine*>(this)->Prepare(
        QStringLiteral("SELECT a.attrelid, c.relname, a.attnum, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                       "WHERE a.attrelid = ANY (CAST(? AS oid[])) AND a.attnum > 0"));
    st.Bind(1, QStringLiteral("{%1}").arg(unknown.join(QLatin1Char(','))));
    while (st.Step()) {
        const unsigned int t = static_cast<unsigned int>(st.ColumnInt64(0));
        m_tableOids.insert(t, st.Column(1).toString());
        m_columnNames.insert(qMakePair(t, static_cast<int>(st.ColumnInt64(2))), st.Column(3).toString());
    }
}

QString PgEngine::OriginTable(unsigned int tableOid) const
{
    auto it = m_tableOids.constFind(tableOid);
    if (it != m_tableOids.constEnd()) return it.value();
    SqlStatement st = const_cast<PgEngine*>(this)->Prepare(QStringLiteral("SELECT relname FROM pg_class WHERE oid = ?"));
    st.Bind(1, static_cast<qlonglong>(tableOid));
    const QString name = st.Step() ? st.Column(0).toString() : QString();
    m_tableOids.insert(tableOid, name);
    return name;
}

QString PgEngine::OriginColumn(unsigned int tableOid, int column) const
{
    const auto key = qMakePair(tableOid, column);
    auto it = m_columnNames.constFind(key);
    if (it != m_columnNames.constEnd()) return it.value();
    SqlStatement st = const_cast<PgEngine*>(this)->Prepare(QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = ? AND attnum = ?"));
    st.BindAll({static_cast<qlonglong>(tableOid), column});
    const QString name = st.Step() ? st.Column(0).toString() : QString();
    m_columnNames.insert(key, name);
    return name;
}

// Rows go in statements of many rows each, sent together and answered in one exchange.
void PgEngine::InsertRows(const TableMeta& meta, const QList<QVector<QVariant>>& storageRows)
{
    const int columns = static_cast<int>(meta.def.fields.size());
    if (columns == 0 || storageRows.isEmpty()) return;
    QStringList names;
    for (const FieldDef& f : meta.def.fields) names << Quote(f.name);
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(Quote(meta.def.name), names.join(QLatin1Char(',')));
    const int perStatement = std::max(1, std::min(1000, 30000 / columns)); // the server takes at most 65,535 values
    for (qsizetype from = 0; from < storageRows.size(); from += perStatement) {
        const int n = static_cast<int>(std::min<qsizetype>(perStatement, storageRows.size() - from));
        QString sql = head;
        std::vector<QByteArray> values(static_cast<size_t>(n) * columns);
        std::vector<const char*> pointers(values.size());
        std::vector<int> lengths(values.size()), formats(values.size());
        int p = 0;
        for (int r = 0; r < n; ++r) {
            const QVector<QVariant>& row = storageRows.at(from + r);
            sql += r == 0 ? QStringLiteral("(") : QStringLiteral(",(");
            for (int c = 0; c < columns; ++c, ++p) {
                sql += (c == 0 ? QStringLiteral("$") : QStringLiteral(",$")) + QString::number(p + 1);
                const bool given = ServerValue(row.value(c), values[p], formats[p]);
                pointers[p] = given ? values[p].constData() : nullptr;
                lengths[p] = given ? static_cast<int>(values[p].size()) : 0;
            }
            sql += QLatin1Char(')');
        }
        SendAhead(sql.toUtf8(), true, p, pointers.data(), lengths.data(), formats.data());
    }
    Settle(); // a failure among them refuses the write, before it ends
}

// Inside a write the check goes to the server with the write's statement instead of waiting
// for its answer; a row not found refuses the write when the answers are read, and the
// write's undoing takes back what the statement did.
void PgEngine::CheckExists(const ReferenceCheck& c) const
{
    if (m_writeDepth == 0 || !m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        SqlEngine::CheckExists(c);
        return;
    }
    int count = 0;
    QHash<QString, int> named;
    const QByteArray sql = ToServerSql(c.sql, count, named).toUtf8();
    const size_t n = static_cast<size_t>(c.values.size());
    std::vector<QByteArray> values(n);
    std::vector<const char*> pointers(n);
    std::vector<int> lengths(n), formats(n);
    for (size_t i = 0; i < n; ++i) {
        const bool given = ServerValue(c.values.at(static_cast<qsizetype>(i)), values[i], formats[i]);
        pointers[i] = given ? values[i].constData() : nullptr;
        lengths[i] = given ? static_cast<int>(values[i].size()) : 0;
    }
    auto* self = const_cast<PgEngine*>(this);
    self->SendAhead(sql, true, static_cast<int>(n), pointers.data(), lengths.data(), formats.data());
    self->m_ahead.back().missing = c.missing;
}

// ---------------------------------------------------------------- record locks

namespace {
quint64 LockKey(int tableId, qint64 rowId) { return (static_cast<quint64>(static_cast<quint32>(tableId)) << 32) | static_cast<quint32>(rowId); }
} // namespace

bool PgEngine::TryLockRecord(int tableId, qint64 rowId)
{
    if (m_heldLocks.value(LockKey(tableId, rowId)) == 0) {
        // counted only once had: a connection made again takes the locks counted here
        if (!QueryBool(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"), {tableId, static_cast<int>(static_cast<quint32>(rowId))}))
            return false;
    }
    ++m_heldLocks[LockKey(tableId, rowId)];
    return true;
}

namespace {
QByteArray LockKeys(const QList<qint64>& rowIds)
{
    QByteArrayList keys;
    for (qint64 id : rowIds) keys << QByteArray::number(static_cast<int>(static_cast<quint32>(id)));
    return '{' + keys.join(',') + '}';
}
} // namespace

bool PgEngine::TryLockRecords(int tableId, const QList<qint64>& rowIds)
{
    QList<qint64> fresh;
    QSet<quint64> seen;
    for (qint64 id : rowIds) {
        const quint64 key = LockKey(tableId, id);
        if (m_heldLocks.value(key) == 0 && !seen.contains(key)) fresh << id;
        seen.insert(key);
    }
    if (!fresh.isEmpty()) {
        // all tried in one statement; those had are given back when one is not
        SqlStatement st = Prepare(QStringLiteral("SELECT array_to_string(array_agg(k) FILTER (WHERE pg_try_advisory_lock(?, k)), ',') "
                                                 "FROM unnest(CAST(? AS integer[])) AS k LIMIT 1"));
        st.BindAll({tableId, QString::fromLatin1(LockKeys(fresh))});
        const QByteArray had = st.Step() ? st.Column(0).toString().toLatin1() : QByteArray();
        if ((had.isEmpty() ? 0 : had.count(',') + 1) < fresh.size()) {
            if (!had.isEmpty())
                SendAhead("SELECT pg_advisory_unlock($1, k) FROM unnest(CAST($2 AS integer[])) AS k", false,
                          {QByteArray::number(tableId), '{' + had + '}'});
            return false;
        }
    }
    for (qint64 id : rowIds) ++m_heldLocks[LockKey(tableId, id)];
    return true;
}

void PgEngine::TryLockRecordAhead(int tableId, qint64 rowId)
{
    m_lockAheadKey = LockKey(tableId, rowId);
    m_lockAhead = 0;
    if (m_heldLocks.value(m_lockAheadKey) > 0 || !m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        // held already, or a connection to be made again first: asked at once
        m_lockAhead = TryLockRecord(tableId, rowId) ? 2 : -1;
        return;
    }
    SendAhead("SELECT pg_try_advisory_lock($1, $2)", true,
              {QByteArray::number(tableId), QByteArray::number(static_cast<int>(static_cast<quint32>(rowId)))});
    m_ahead.back().lockAnswer = true;
}

bool PgEngine::RecordLockTaken()
{
    if (m_lockAhead == 0 && std::any_of(m_ahead.begin(), m_ahead.end(), [](const Ahead& a) { return a.lockAnswer; })) Settle();
    const int answer = std::exchange(m_lockAhead, 0);
    if (answer == 1) ++m_heldLocks[m_lockAheadKey]; // counted as TryLockRecord counts it (2: counted there)
    return answer > 0;
}

void PgEngine::UnlockRecords(int tableId, const QList<qint64>& rowIds)
{
    QList<qint64> last;
    for (qint64 id : rowIds) {
        auto it = m_heldLocks.find(LockKey(tableId, id));
        if (it == m_heldLocks.end()) continue;
        if (--it.value() > 0) continue;
        m_heldLocks.erase(it);
        last << id;
    }
    // a lost connection took its locks with it; the release never raises (a cancel, a close)
    if (last.isEmpty() || !m_conn || PQstatus(m_conn) != CONNECTION_OK) return;
    try {
        // sent ahead: nobody waits for the answer
        SendAhead("SELECT pg_advisory_unlock($1, k) FROM unnest(CAST($2 AS integer[])) AS k", false,
                  {QByteArray::number(tableId), LockKeys(last)});
    } catch (const EDatabaseError&) {
        // the server that does not answer ends the connection and with it the locks
    }
}

void PgEngine::UnlockRecord(int tableId, qint64 rowId)
{
    auto it = m_heldLocks.find(LockKey(tableId, rowId));
    if (it == m_heldLocks.end()) return;
    if (--it.value() > 0) return;
    m_heldLocks.erase(it);
    // a lost connection took its locks with it; the release never raises (a cancel, a close)
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) return;
    try {
        // sent ahead: nobody waits for the answer
        SendAhead("SELECT pg_advisory_unlock($1, $2)", false,
                  {QByteArray::number(tableId), QByteArray::number(static_cast<int>(static_cast<quint32>(rowId)))});
    } catch (const EDatabaseError&) {
        // the server that does not answer ends the connection and with it the lock
    }
}

// ---------------------------------------------------------------- sessions

// A session is a row of the sessions table whose advisory lock its connection holds;
// a row without its lock belongs to a workstation that is gone.
void PgEngine::RegisterSession()
{
    if (m_sessionId >= 0) return;
    SqlStatement ins = Prepare(QStringLiteral("INSERT INTO %1 (username, hostname, pid) VALUES (?, ?, ?) "
                                              "RETURNING id, pg_try_advisory_lock(%2, id::integer)")
                                   .arg(Quote(QString::fromLatin1(kSessionTable))).arg(kSessionSpace));
    ins.BindAll({OsUserName(), QSysInfo::machineHostName(), static_cast<qlonglong>(getpid())});
    if (!ins.Step() || ins.ColumnInt64(1) == 0)
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Sitzung kann nicht angemeldet werden."));
    m_sessionId = ins.ColumnInt64(0);
}

void PgEngine::UnregisterSession()
{
    if (m_sessionId < 0 || !m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        // the session of a lost connection ended with it
        m_sessionId = -1;
        return;
    }
    SendAhead(QStringLiteral("DELETE FROM %1 WHERE id = $1").arg(Quote(QString::fromLatin1(kSessionTable))).toUtf8(), true,
              {QByteArray::number(m_sessionId)});
    SendAhead("SELECT pg_advisory_unlock($1, $2)", false, {QByteArray::number(kSessionSpace), QByteArray::number(static_cast<int>(m_sessionId))});
    m_sessionId = -1;
    Settle(); // both done in one exchange
}

QList<TSessionInfo> PgEngine::Sessions() const
{
    auto* self = const_cast<PgEngine*>(this);
    self->EnsureConnected();
    const QString sessions = Quote(QString::fromLatin1(kSessionTable));
    const QString held = QStringLiteral(
        "EXISTS (SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' AND l.granted AND l.classid = %1 "
        "AND l.objid::bigint = s.id AND l.objsubid = 2 AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()))").arg(kSessionSpace);
    // rows of ended workstations go, in the same exchange as the reading
    self->SendAhead(QStringLiteral("DELETE FROM %1 s WHERE NOT %2").arg(sessions, held).toUtf8(), true);
    QList<TSessionInfo> out;
    SqlStatement st = self->Prepare(QStringLiteral("SELECT username, hostname, pid FROM %1 s WHERE %2 ORDER BY id").arg(sessions, held));
    while (st.Step()) {
        TSessionInfo s;
        s.UserName = st.Column(0).toString();
        s.HostName = st.Column(1).toString();
        s.ProcessId = st.ColumnInt64(2);
        out << s;
    }
    return out;
}
