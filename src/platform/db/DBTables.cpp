// Database component, fields, data sources, queries and the user list.
#include "DBTables.h"
#include "SqlEngine.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <deque>
#include <optional>

#include <cmath>
#include <limits>
#include <utility>

// ---------------------------------------------------------------- errors

EDBEngineError::EDBEngineError(int code, const QString& message) : EDatabaseError(message)
{
    // The code and message also become the first entry of the error list, so handlers reading that
    // list see the same text as the exception message.
    m_errors.append(TDBError{code, message});
}

// ---------------------------------------------------------------- database

namespace {
// Registry of every live TDatabase, which FindDatabase searches; as a function-local static it
// exists before the first constructor adds to it.
QList<TDatabase*>& Databases()
{
    static QList<TDatabase*> list;
    return list;
}
} // namespace

// Each database registers itself on construction and stays listed until its destructor runs.
TDatabase::TDatabase(QObject* owner) : QObject(owner) { Databases().append(this); }

TDatabase::~TDatabase()
{
    // Removed from the registry before closing, so FindDatabase never returns a database that is
    // being destroyed; exceptions from Close are swallowed because they must not leave a
    // destructor.
    Databases().removeAll(this);
    try { Close(); } catch (...) {}
}

// The alias can change only while disconnected; the error message names the current alias, and the
// object name follows the alias.
void TDatabase::SetDatabaseName(const QString& alias)
{
    if (Connected()) throw EDatabaseError(QStringLiteral("Die Datenbank \"%1\" ist geöffnet.").arg(m_databaseName));
    m_databaseName = alias;
    setObjectName(alias);
}

void TDatabase::SetDirectory(const QString& dir)
{
    if (Connected()) throw EDatabaseError(QStringLiteral("Die Datenbank \"%1\" ist geöffnet.").arg(m_databaseName));
    m_directory = dir;
}

// Connected requires both an engine object and an open engine.
bool TDatabase::Connected() const { return m_engine && m_engine->IsOpen(); }

// Does nothing when already connected. BeforeConnect runs first, so a handler can still set the
// directory. The engine is stored in m_engine only after Open and RegisterSession succeed; if
// either throws, the local pointer destroys it and the database stays disconnected.
void TDatabase::Open()
{
    if (Connected()) return;
    if (BeforeConnect) BeforeConnect(this);
    if (m_directory.isEmpty())
        throw EDBEngineError(DBIERR_ENGINE, QStringLiteral("Für die Datenbank \"%1\" ist kein Datenverzeichnis gesetzt.").arg(m_databaseName));
    auto engine = SqlEngine::ForDirectory(m_directory);
    engine->Open(false);
    engine->RegisterSession();
    m_engine = std::move(engine);
}

// Every registered dataset is closed before the engine, iterating a copy because closing a dataset
// may alter m_dataSets. Afterwards m_engine is empty and Connected() is false.
void TDatabase::Close()
{
    if (!m_engine) return;
    const auto sets = m_dataSets;
    for (const auto& ds : sets)
        if (ds) ds->Close();
    m_dataSets.clear();
    m_engine->Close();
    m_engine.reset();
}

namespace {
// Shared guard for the operations that need a connection: it returns the open engine or throws a
// message naming the alias.
SqlEngine* Require(const TDatabase* db, const std::unique_ptr<SqlEngine>& e)
{
    if (!e || !e->IsOpen())
        throw EDatabaseError(QStringLiteral("Die Datenbank \"%1\" ist nicht geöffnet.").arg(db->DatabaseName()));
    return e.get();
}
} // namespace

void TDatabase::StartTransaction() { Require(this, m_engine)->StartTransaction(); }
void TDatabase::Commit() { Require(this, m_engine)->Commit(); }
void TDatabase::Rollback() { Require(this, m_engine)->Rollback(); }
// Gives false instead of throwing when the database is closed.
bool TDatabase::InTransaction() const { return m_engine && m_engine->InTransaction(); }

// Unlike the other operations, this one opens the database on demand; the result is the engine's
// count from ExecSql.
int TDatabase::ExecSQL(const QString& sql, const QVariantMap& params)
{
    Open();
    return m_engine->ExecSql(sql, params);
}

QStringList TDatabase::GetTableNames() const { return Require(this, m_engine)->TableNames(); }
bool TDatabase::TableExists(const QString& tableName) const { return Require(this, m_engine)->FindTable(tableName) != nullptr; }
TableDef TDatabase::GetTableDef(const QString& tableName) const { return Require(this, m_engine)->Table(tableName).def; }
void TDatabase::CreateTable(const TableDef& def) { Require(this, m_engine)->CreateTable(def); }
void TDatabase::DropTable(const QString& tableName) { Require(this, m_engine)->DropTable(tableName); }
void TDatabase::AddField(const QString& tableName, const FieldDef& field) { Require(this, m_engine)->AddField(tableName, field); }
QList<TSessionInfo> TDatabase::ActiveSessions() const { return Require(this, m_engine)->Sessions(); }

// The alias is compared without regard to case; a connected database of that name takes
// precedence, otherwise the first registered one is returned, and null when none matches.
TDatabase* TDatabase::FindDatabase(const QString& alias)
{
    TDatabase* any = nullptr;
    for (TDatabase* db : Databases()) {
        if (db->m_databaseName.compare(alias, Qt::CaseInsensitive) != 0) continue;
        if (db->Connected()) return db;
        if (!any) any = db;
    }
    return any;
}

// cleanPath drops a trailing separator, so "data/" and "data" both give "data/hotel.db".
QString TDatabase::DatabaseFile(const QString& dir) { return QDir::cleanPath(dir) + QStringLiteral("/hotel.db"); }
bool TDatabase::DatabaseExists(const QString& dir) { return SqlEngine::DatabaseExists(dir); }

// All tables are created in one transaction. On any failure the engine rolls back, errors from the
// rollback are ignored, Discard is called and the original exception is rethrown. The engine is
// closed only after a successful commit.
void TDatabase::CreateDatabase(const QString& dir, const QList<TableDef>& tables)
{
    if (DatabaseExists(dir))
        throw EDatabaseError(QStringLiteral("Im Verzeichnis \"%1\" gibt es bereits eine Datenbank.").arg(dir));
    const std::unique_ptr<SqlEngine> engine = SqlEngine::ForDirectory(dir);
    engine->Open(true);
    try {
        engine->StartTransaction();
        for (const TableDef& t : tables) engine->CreateTable(t);
        engine->Commit();
    } catch (...) {
        try { engine->Rollback(); } catch (...) {}
        engine->Discard();
        throw;
    }
    engine->Close();
}

// ---------------------------------------------------------------- fields

namespace {

// An invalid QVariant and a null one both count as null.
bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool IsText(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString ||
           t == TFieldType::ftMemo || t == TFieldType::ftWideMemo || t == TFieldType::ftGuid;
}
bool IsInt(TFieldType t)
{
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
           t == TFieldType::ftAutoInc || t == TFieldType::ftLargeint;
}
bool IsFloat(TFieldType t)
{
    return t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd;
}
bool IsDate(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime || t == TFieldType::ftTimeStamp;
}

// Values an integer field of the type can hold.
std::pair<qlonglong, qlonglong> IntRange(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint: return {-32768, 32767};
    case TFieldType::ftWord: return {0, 65535};
    case TFieldType::ftLargeint: return {std::numeric_limits<qlonglong>::min(), std::numeric_limits<qlonglong>::max()};
    default: return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    }
}

// A money field holds what the currency type holds: a 64-bit integer of ten-thousandths.
constexpr double kMoneyMax = 922337203685477.5807;
// BCD and FMTBcd fields share the currency range check with Currency fields.
bool IsMoney(TFieldType t) { return t == TFieldType::ftCurrency || t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd; }

// Day numbers of the first day of year 1 and of the day after 31.12.9999.
constexpr double kFirstDay = -693593.0;
constexpr double kDayAfterLast = 2958466.0;

// Text of a rejected value for the range message, so that non-finite values read NaN, INF or -INF.
QString ShownValue(double x)
{
    if (std::isnan(x)) return QStringLiteral("NaN");
    if (std::isinf(x)) return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return FloatToStr(x);
}

} // namespace

// The bounds are written as plain decimal integers, for example -32768 and 32767 for Smallint.
void TField::RangeError(const QString& value, qlonglong low, qlonglong high) const
{
    RangeError(value, QString::number(low), QString::number(high));
}

// Always throws EDatabaseError; an empty value text is shown as "Der Wert".
void TField::RangeError(const QString& value, const QString& low, const QString& high) const
{
    throw EDatabaseError(QStringLiteral("%1 ist kein gültiger Wert für das Feld '%2'. Der erlaubte Bereich ist %3 bis %4.")
                             .arg(value.isEmpty() ? QStringLiteral("Der Wert") : value, DisplayLabel(), low, high));
}

double TField::CheckedFloat(double x) const
{
    if (m_kind != TFieldKind::fkData)
        return x; // computed values are shown, never stored
    if (IsMoney(m_dataType)) {
        if (!std::isfinite(x) || std::fabs(x) > kMoneyMax)
            RangeError(ShownValue(x), QStringLiteral("-922337203685477,58"), QStringLiteral("922337203685477,58"));
    } else if (!std::isfinite(x)) {
        const double most = std::numeric_limits<double>::max();
        RangeError(ShownValue(x), FloatToStr(-most), FloatToStr(most));
    }
    return x;
}

// Only data fields are checked, and the bounds are exclusive: -693593.5 passes because it is above
// -693594, while 2958466.0 fails.
double TField::CheckedDate(double d) const
{
    // the first day counts with any time of day: its fraction follows the sign
    if (m_kind == TFieldKind::fkData && (!std::isfinite(d) || d <= kFirstDay - 1 || d >= kDayAfterLast))
        RangeError(ShownValue(d), QStringLiteral("01.01.0001"), QStringLiteral("31.12.9999"));
    return d;
}

// Parented to the dataset, which thereby owns the field.
TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType type, int size, TFieldKind kind)
    : QObject(dataSet), m_dataSet(dataSet), m_fieldName(fieldName), m_dataType(type), m_size(size), m_kind(kind)
{
    setObjectName(fieldName);
}

void TField::SetLookup(TDataSet* lookupDataSet, const QString& keyFields, const QString& lookupKeyFields, const QString& resultField)
{
    m_lookupDataSet = lookupDataSet;
    m_keyFields = keyFields;
    m_lookupKeyFields = lookupKeyFields;
    m_lookupResultField = resultField;
}

// An explicit width comes first, then the size of a text field, otherwise 10.
int TField::DisplayWidth() const
{
    if (m_displayWidth > 0) return m_displayWidth;
    if (IsText(m_dataType) && m_size > 0) return m_size;
    return 10;
}

Qt::Alignment TField::Alignment() const
{
    return (IsInt(m_dataType) || IsFloat(m_dataType)) ? Qt::AlignRight : Qt::AlignLeft;
}

bool TField::IsNull() const { return IsNullValue(Value()); }

QVariant TField::Value() const { return Slot(); }

// Reference into the current record buffer; an index outside the record yields a shared invalid
// QVariant, which reads as null.
const QVariant& TField::Slot() const
{
    static const QVariant none;
    if (m_index < 0 || m_index >= m_dataSet->m_record.size()) return none;
    return m_dataSet->m_record.at(m_index);
}

// Same bounds rule as Slot, but read from the record's values as they were before editing.
QVariant TField::OldValue() const
{
    if (m_index < 0 || m_index >= m_dataSet->m_oldRecord.size()) return QVariant();
    return m_dataSet->m_oldRecord.at(m_index);
}

// Brings a value into the storage form of the field type. A null value, or blank text of any type,
// becomes null; other QVariant types of text and unknown fields are stored as text.
QVariant TField::Convert(const QVariant& v) const
{
    if (IsNullValue(v)) return QVariant();
    const bool isStr = v.typeId() == QMetaType::QString;
    if (IsText(m_dataType) || m_dataType == TFieldType::ftUnknown) {
        QString s = v.toString();
        if (s.trimmed().isEmpty()) return QVariant();
        // The length check counts characters after the blank test; a non-blank text one character
        // over m_size fails for a data field.
        if (m_size > 0 && s.size() > m_size) {
            // a stored text is never cut; computed ones only show what fits
            if (m_kind == TFieldKind::fkData)
                throw EDatabaseError(QStringLiteral("'%1' ist zu lang für das Feld '%2'. Erlaubt sind höchstens %3 Zeichen.")
                                         .arg(s, DisplayLabel())
                                         .arg(m_size));
            s.truncate(m_size);
        }
        return s;
    }
    // Blank text for a non-text field is also null, so clearing an edit control clears the value
    // instead of failing to convert.
    if (isStr && v.toString().trimmed().isEmpty()) return QVariant();
    if (IsInt(m_dataType)) {
        const auto [lo, hi] = IntRange(m_dataType);
        // Checks n against the type's bounds; Largeint keeps a qlonglong, while the other integer
        // types narrow to int only after the check.
        auto inRange = [&](qlonglong n, const QString& shown) {
            if (n < lo || n > hi) RangeError(shown, lo, hi);
            return m_dataType == TFieldType::ftLargeint ? QVariant(n) : QVariant(static_cast<int>(n));
        };
        if (isStr) {
            const QString t = v.toString().trimmed();
            bool ok = false;
            // "99999999999999999999" fails here but matches the digit pattern, so it raises a
            // range error; "12a" raises EConvertError.
            const qlonglong n = t.toLongLong(&ok);
            if (!ok) {
                // digits only, but too many for any integer: out of range, not malformed
                static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
                if (digits.match(t).hasMatch()) RangeError(t, lo, hi);
                throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert für das Feld '%2'").arg(t, DisplayLabel()));
            }
            return inRange(n, t);
        }
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            // nearbyint rounds in the current rounding mode, to nearest with ties to even by
            // default, so 2.5 is stored as 2 and 3.5 as 4.
            const double x = std::nearbyint(v.toDouble());
            // compared as doubles: a cast of a value outside the target type is undefined
            if (!std::isfinite(x) || x < static_cast<double>(lo) || x > static_cast<double>(hi))
                RangeError(FloatToStr(v.toDouble()), lo, hi);
            return inRange(static_cast<qlonglong>(x), QString());
        }
        // An unsigned value above hi is reported with its own digits, before it passes through
        // toLongLong.
        if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > static_cast<qulonglong>(hi))
            RangeError(QString::number(v.toULongLong()), lo, hi);
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok) throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert für das Feld '%2'").arg(v.toString(), DisplayLabel()));
        return inRange(n, QString::number(n));
    }
    if (IsFloat(m_dataType)) {
        // Text goes through StrToFloat with the decimal comma, so "1,5" is accepted and "1.5"
        // raises EConvertError.
        if (isStr) return CheckedFloat(StrToFloat(v.toString().trimmed()));
        return CheckedFloat(v.toDouble());
    }
    if (m_dataType == TFieldType::ftBoolean) {
        if (isStr) {
            const QString t = v.toString().trimmed();
            // The input may be any case-insensitive prefix of the display text; with "Ja;Nein",
            // "j" gives true. The true text is tested first, so a prefix of both texts counts as
            // true.
            const QStringList texts = (m_displayValues.isEmpty() ? QStringLiteral("True;False") : m_displayValues).split(QLatin1Char(';'));
            if (!texts.value(0).isEmpty() && texts.value(0).startsWith(t, Qt::CaseInsensitive)) return true;
            if (!texts.value(1).isEmpty() && texts.value(1).startsWith(t, Qt::CaseInsensitive)) return false;
            const QString low = t.toLower();
            // These fixed words are accepted whatever the display values are.
            if (low == QLatin1String("true") || low == QLatin1String("wahr") || low == QLatin1String("ja") || low == QLatin1String("1")) return true;
            if (low == QLatin1String("false") || low == QLatin1String("falsch") || low == QLatin1String("nein") || low == QLatin1String("0")) return false;
            throw EConvertError(QStringLiteral("'%1' ist kein gültiger boolescher Wert für das Feld '%2'").arg(t, DisplayLabel()));
        }
        return v.toBool();
    }
    if (IsDate(m_dataType)) {
        if (isStr) {
            const QString t = v.toString().trimmed();
            TDateTime d;
            // ISO text is tried first; otherwise the text is parsed according to the field type in
            // the German formats.
            if (IsoToDateTime(t, d)) return d;
            if (m_dataType == TFieldType::ftDate) return StrToDate(t);
            if (m_dataType == TFieldType::ftTime) return StrToTime(t);
            return StrToDateTime(t);
        }
        switch (v.typeId()) {
        // QDateTime and QDate values are range-checked; a QTime is taken as is.
        case QMetaType::QDateTime: return CheckedDate(FromQDateTime(v.toDateTime()));
        case QMetaType::QDate: return CheckedDate(FromQDate(v.toDate()));
        case QMetaType::QTime: return FromQTime(v.toTime());
        default: break;
        }
        // Numbers are range-checked, reduced to their date or time part according to the type,
        // then passed through DateTimeToMSecs and back, so the stored value is the one its
        // millisecond count gives.
        double d = CheckedDate(v.toDouble());
        if (m_dataType == TFieldType::ftDate) d = DateOf(d);
        else if (m_dataType == TFieldType::ftTime) d = TimeOf(d);
        return MSecsToDateTime(DateTimeToMSecs(d));
    }
    return v;
}

// Computed fields may be set while the dataset calculates, without edit state or the read-only
// check. Conversion happens before the record is written, so a rejected value leaves the record
// unchanged, and AfterFieldChange runs only after a successful store.
void TField::SetValue(const QVariant& v)
{
    TDataSet* ds = m_dataSet;
    const bool calcState = ds->m_inCalc && m_kind != TFieldKind::fkData;
    if (!calcState) {
        if (ds->m_state != dsEdit && ds->m_state != dsInsert)
            throw EDatabaseError(QStringLiteral("%1: Datenmenge nicht im Bearbeitungs- oder Einfügemodus").arg(ds->DisplayName()));
        if (m_readOnly) throw EDatabaseError(QStringLiteral("Feld '%1' kann nicht geändert werden").arg(DisplayLabel()));
    }
    const QVariant value = Convert(v);
    ds->m_record[m_index] = value;
    ds->AfterFieldChange(this);
}

void TField::Clear() { SetValue(QVariant()); }

// Numbers use FloatToStr with the decimal comma, dates and times the German short forms, and
// booleans their display texts.
QString TField::AsString() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return QString();
    if (IsText(m_dataType)) return v.toString();
    if (IsInt(m_dataType)) return QString::number(v.toLongLong());
    if (IsFloat(m_dataType)) return FloatToStr(v.toDouble());
    if (m_dataType == TFieldType::ftBoolean) return DisplayText();
    if (m_dataType == TFieldType::ftDate) return DateToStr(v.toDouble());
    if (m_dataType == TFieldType::ftTime) return TimeToStr(v.toDouble());
    if (IsDate(m_dataType)) return DateTimeToStr(v.toDouble());
    return v.toString();
}

// An empty string stores null instead of empty text.
void TField::SetAsString(const QString& v) { SetValue(v.isEmpty() ? QVariant() : QVariant(v)); }

// A null value reads as 0. Stored text is parsed, doubles are rounded with nearbyint, and any
// other value goes through qlonglong; results outside the int range raise a range error.
int TField::AsInteger() const
{
    const QVariant& v = Slot();
    // the stored type itself: the general conversion costs more than the statistics' whole row
    if (v.typeId() == QMetaType::Int) return v.value<int>();
    if (IsNullValue(v)) return 0;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (!ok) throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(v.toString()));
        return n;
    }
    if (v.typeId() == QMetaType::Double) {
        const double x = std::nearbyint(v.toDouble());
        if (!std::isfinite(x) || x < static_cast<double>(std::numeric_limits<int>::min()) ||
            x > static_cast<double>(std::numeric_limits<int>::max()))
            RangeError(FloatToStr(v.toDouble()), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        return static_cast<int>(x);
    }
    const qlonglong n = v.typeId() == QMetaType::LongLong ? v.value<qlonglong>() : v.toLongLong();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        RangeError(QString::number(n), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return static_cast<int>(n);
}

void TField::SetAsInteger(int v) { SetValue(v); }

// Stored LongLong and Int values are returned directly; null reads as 0.
qint64 TField::AsLargeInt() const
{
    const QVariant& v = Slot();
    if (v.typeId() == QMetaType::LongLong) return v.value<qlonglong>();
    if (v.typeId() == QMetaType::Int) return v.value<int>();
    if (IsNullValue(v)) return 0;
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().toLongLong();
    return v.toLongLong();
}

void TField::SetAsLargeInt(qint64 v) { SetValue(QVariant(static_cast<qlonglong>(v))); }

// Fast paths for the stored numeric types; stored text is parsed with StrToFloat and may raise
// EConvertError.
double TField::AsFloat() const
{
    const QVariant& v = Slot();
    if (v.typeId() == QMetaType::Double) return v.value<double>();
    if (v.typeId() == QMetaType::Int) return v.value<int>();
    if (v.typeId() == QMetaType::LongLong) return double(v.value<qlonglong>());
    if (IsNullValue(v)) return 0.0;
    if (v.typeId() == QMetaType::QString) return StrToFloat(v.toString());
    return v.toDouble();
}

void TField::SetAsFloat(double v) { SetValue(v); }

// Stored text is read through Convert, so the field's display values and the fixed words apply.
bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return false;
    if (v.typeId() == QMetaType::QString) return Convert(v).toBool();
    return v.toBool();
}

void TField::SetAsBoolean(bool v) { SetValue(v); }

// Null reads as day 0.0; stored text is tried as ISO first, then through StrToDateTime.
TDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return 0.0;
    if (v.typeId() == QMetaType::QString) {
        TDateTime d;
        if (IsoToDateTime(v.toString(), d)) return d;
        return StrToDateTime(v.toString());
    }
    return v.toDouble();
}

void TField::SetAsDateTime(TDateTime v) { SetValue(v); }

// A currency field without a DisplayFormat shows "#,##0.00" followed by the currency string, so
// 1234.5 reads "1.234,50 €"; a DisplayFormat replaces this for every numeric type.
QString TField::DisplayText() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return QString();
    if (m_dataType == TFieldType::ftBoolean) {
        const QStringList texts = (m_displayValues.isEmpty() ? QStringLiteral("True;False") : m_displayValues).split(QLatin1Char(';'));
        return v.toBool() ? texts.value(0) : texts.value(1);
    }
    if (IsInt(m_dataType) || IsFloat(m_dataType)) {
        if (!m_displayFormat.isEmpty()) return FormatFloat(m_displayFormat, v.toDouble());
        if (m_dataType == TFieldType::ftCurrency)
            return FormatFloat(QStringLiteral("#,##0.00"), v.toDouble()) + QLatin1Char(' ') + FormatSettings().CurrencyString;
        return AsString();
    }
    if (IsDate(m_dataType)) {
        if (!m_displayFormat.isEmpty()) return FormatDateTime(m_displayFormat, v.toDouble());
        return AsString();
    }
    return AsString();
}

// Editing form: numbers follow EditFormat when one is set, booleans show their display texts, and
// everything else as AsString gives it.
QString TField::Text() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return QString();
    if ((IsInt(m_dataType) || IsFloat(m_dataType)) && !m_editFormat.isEmpty()) return FormatFloat(m_editFormat, v.toDouble());
    if (m_dataType == TFieldType::ftBoolean) return DisplayText();
    return AsString();
}

void TField::SetText(const QString& v) { SetAsString(v); }

// ---------------------------------------------------------------- data source

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

// Unregisters from its dataset so the dataset does not keep notifying a destroyed source.
TDataSource::~TDataSource()
{
    if (m_dataSet) m_dataSet->m_sources.removeAll(QPointer<TDataSource>(this));
}

// Moves the registration from the old dataset to the new one, then signals state, data and master
// changes so attached controls refresh.
void TDataSource::SetDataSet(TDataSet* ds)
{
    if (m_dataSet == ds) return;
    if (m_dataSet) m_dataSet->m_sources.removeAll(QPointer<TDataSource>(this));
    m_dataSet = ds;
    if (ds) ds->m_sources.append(QPointer<TDataSource>(this));
    NotifyState();
    NotifyData(nullptr);
    emit masterChanged(nullptr);
}

void TDataSource::SetEnabled(bool v)
{
    if (m_enabled == v) return;
    m_enabled = v;
    NotifyState();
    NotifyData(nullptr);
}

TDataSetState TDataSource::State() const
{
    if (!m_dataSet || !m_enabled) return dsInactive;
    return m_dataSet->State();
}

// Returns true when the dataset is already editing or inserting; it switches a browsing dataset to
// edit mode only when AutoEdit is set.
bool TDataSource::Edit()
{
    if (!m_dataSet || !m_enabled) return false;
    const TDataSetState s = m_dataSet->State();
    if (s == dsEdit || s == dsInsert) return true;
    if (s != dsBrowse || !m_autoEdit) return false;
    m_dataSet->Edit();
    return true;
}

void TDataSource::NotifyState()
{
    emit stateChanged();
    if (OnStateChange) OnStateChange(this);
}

// A disabled source suppresses data notifications, while NotifyState still fires.
void TDataSource::NotifyData(TField* field)
{
    if (!m_enabled) return;
    emit dataChanged(field);
    if (OnDataChange) OnDataChange(this, field);
}

// Opens every inactive TTable among the direct children of owner. It stops at the first failure
// and returns its message; tables opened before the failure stay open. A null owner counts as
// success.
bool OpenAllTables(QObject* owner, QString& errorText)
{
    errorText.clear();
    if (!owner) return true;
    for (QObject* child : owner->children()) {
        auto* table = qobject_cast<TTable*>(child);
        if (!table || table->Active()) continue;
        try {
            table->Open();
        } catch (const Exception& e) {
            errorText = e.Message();
            return false;
        } catch (const std::exception& e) {
            errorText = QString::fromUtf8(e.what());
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- in-memory rows

void TMemDataSet::CloseCursor() { m_rows.clear(); }

// Row ids are 1-based positions in m_rows: the row with id k lies at index k-1.
void TMemDataSet::DescribeColumns(QStringList& names, QList<FieldDef>& defs)
{
    names = m_memNames;
    defs = m_memDefs;
}

bool TMemDataSet::FetchEdge(bool forward, TRowData& out)
{
    if (m_rows.isEmpty()) return false;
    out = forward ? m_rows.first() : m_rows.last();
    return true;
}

// For example, from id 3 a forward step reads index 3, which is the row with id 4.
bool TMemDataSet::FetchNeighbour(const TRowData& from, bool forward, TRowData& out)
{
    const qint64 i = from.id - 1 + (forward ? 1 : -1);
    if (i < 0 || i >= m_rows.size()) return false;
    out = m_rows.at(i);
    return true;
}

bool TMemDataSet::FetchById(qint64 id, TRowData& out)
{
    if (id < 1 || id > m_rows.size()) return false;
    out = m_rows.at(id - 1);
    return true;
}

int TMemDataSet::SourceCount() { return static_cast<int>(m_rows.size()); }
int TMemDataSet::SourcePosition(const TRowData& row) { return static_cast<int>(row.id - 1); }

bool TMemDataSet::FetchAt(int index, TRowData& out)
{
    if (index < 0 || index >= m_rows.size()) return false;
    out = m_rows.at(index);
    return true;
}

// ---------------------------------------------------------------- query

TQuery::TQuery(QObject* owner) : TDataSet(owner)
{
    // Any change to the SQL closes an open query and forces the parameters to be parsed again.
    m_sql.OnChange = [this] {
        if (Active()) Close();
        m_paramsParsed = false;
    };
}

TQuery::~TQuery() = default;

// Collects :name placeholders, skipping quoted text and "::". Names are case-insensitive and each
// appears once, in order of first use, so ":A ... :a" gives one parameter A. A parameter of the
// same name from before keeps its value and settings. An unclosed quote ends the scan.
void TQuery::ParseParams()
{
    if (m_paramsParsed) return;
    const QString text = m_sql.Text();
    QList<TParam> params;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int j = text.indexOf(c, i + 1);
            if (j < 0) break;
            i = j;
            continue;
        }
        if (c != QLatin1Char(':')) continue;
        // Both colons of "::" are skipped, so the text after them is never read as a name.
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char(':')) { ++i; continue; }
        int j = i + 1;
        while (j < text.size() && (text.at(j).isLetterOrNumber() || text.at(j) == QLatin1Char('_'))) ++j;
        if (j == i + 1) continue;
        const QString name = text.mid(i + 1, j - i - 1);
        bool known = false;
        for (const TParam& p : params) if (p.Name.compare(name, Qt::CaseInsensitive) == 0) known = true;
        if (!known) {
            TParam p;
            p.Name = name;
            for (const TParam& old : std::as_const(m_params))
                if (old.Name.compare(name, Qt::CaseInsensitive) == 0) p = old;
            params << p;
        }
        // Set to the last character of the name, so the loop's increment resumes just after it.
        i = j - 1;
    }
    m_params = params;
    m_paramsParsed = true;
}

TParam& TQuery::ParamByName(const QString& name)
{
    ParseParams();
    for (TParam& p : m_params)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) return p;
    throw EDatabaseError(QStringLiteral("%1: Parameter '%2' nicht gefunden.").arg(DisplayName(), name));
}

int TQuery::ParamCount()
{
    ParseParams();
    return static_cast<int>(m_params.size());
}

namespace {
// Date and time parameters take the engine's storage form for their DataType, or for ftDateTime
// when none is set; booleans are passed as 1 or 0.
QVariant ParamStorage(const TParam& p)
{
    if (IsNullValue(p.Value)) return QVariant();
    if (p.IsDateTime) {
        TFieldType t = p.DataType == TFieldType::ftUnknown ? TFieldType::ftDateTime : p.DataType;
        return SqlEngine::ToStorage(t, p.Value);
    }
    if (p.Value.typeId() == QMetaType::Bool) return p.Value.toBool() ? 1 : 0;
    return p.Value;
}
} // namespace

// ---- the result as a stream

namespace {
constexpr qint64 kQueryWindow = 256; // rows kept behind the cursor and read at a time
}

// Reads a query result forward only, keeping a window of the rows read last. Rows behind the
// window are reached by running the statement again and stepping to them; a writing statement is
// read once in full.
struct TQuery::Stream {
    SqlEngine* engine = nullptr;
    QString sql;
    QList<QPair<QString, QVariant>> binds;
    std::optional<SqlStatement> live; // steps forward through the result
    qint64 liveNext = 0;              // index of the row the next step delivers
    bool liveDone = false;
    std::deque<TRowData> recent;      // contiguous rows read last
    qint64 recentBase = 0;            // index of recent.front()
    qint64 count = -1;                // known once counted or read to the end
    bool readOnly = true;             // a writing statement is run once and kept whole
    bool resuming = false;
    QList<int> columns;               // the statement's columns that are fields, in order

    // Prepares the statement anew with all bindings and returns to the first row; liveNext counts
    // delivered rows and is advanced by the callers, not by Step.
    void Start()
    {
        live.reset();
        live.emplace(engine->Prepare(sql));
        for (const auto& [name, value] : std::as_const(binds)) live->BindNamed(name, value);
        liveNext = 0;
        liveDone = false;
    }
    // At the end of the result, count becomes the number of rows stepped through.
    bool Step()
    {
        if (liveDone) return false;
        bool row = false;
        try {
            row = live->Step();
        } catch (const EDBEngineError&) {
            // a rollback on this connection ends running statements: take it up where it was, once
            if (resuming) throw;
            resuming = true;
            const qint64 at = liveNext;
            try {
                Start();
                // resuming is still set during this skip, so a second engine error is rethrown
                // instead of resuming again.
                row = Skip(at) && live->Step();
            } catch (...) {
                resuming = false;
                throw;
            }
            resuming = false;
        }
        if (row) return true;
        liveDone = true;
        count = liveNext;
        return false;
    }
    // Advances n rows and counts them in liveNext; returns false when the result ends first. A
    // count of zero or less does nothing.
    bool Skip(qint64 n)
    {
        for (; n > 0; --n, ++liveNext)
            if (!Step()) return false;
        return true;
    }
    // The window must stay contiguous: a row that does not directly follow the last kept row
    // clears it and starts it again at that row. It holds at most 2 × kQueryWindow = 512 rows,
    // dropping the oldest.
    void Keep(TRowData&& row)
    {
        if (recent.empty() || recentBase + static_cast<qint64>(recent.size()) != row.id - 1) {
            recent.clear();
            recentBase = row.id - 1;
        }
        recent.push_back(std::move(row));
        if (static_cast<qint64>(recent.size()) > 2 * kQueryWindow) {
            recent.pop_front();
            ++recentBase;
        }
    }
};

namespace {

// A stored value as the column's field type holds it; a computed integer column that
// meets a fraction keeps it rather than cut it off.
QVariant QueryValue(TFieldType type, const QVariant& raw)
{
    if (IsNullValue(raw)) return QVariant();
    if (IsInt(type) && raw.typeId() == QMetaType::Double) return raw;
    return SqlEngine::FromStorage(type, raw);
}

// The same for a column of the running statement; other types converted straight from it.
QVariant QueryColumn(const SqlStatement& st, int i, TFieldType type)
{
    // Columns without a type are read raw and typed by QueryValue; the others are converted by the
    // statement, with integer columns flagged as such.
    if (type == TFieldType::ftUnknown) return QueryValue(type, st.Column(i));
    return st.Column(i, type, IsInt(type));
}

} // namespace

// Translates the SQL, binds the parameters and runs the statement once. It describes the columns,
// reads the first window of rows and types the computed columns from them before storing the rows.
void TQuery::OpenCursor()
{
    ParseParams();
    auto stream = std::make_unique<Stream>();
    SqlEngine* e = Database()->Engine();
    stream->engine = e;
    QString text = e->TranslateSql(m_sql.Text()).trimmed();
    while (text.endsWith(QLatin1Char(';'))) text.chop(1);
    stream->sql = text;
    for (const TParam& p : std::as_const(m_params)) stream->binds << qMakePair(p.Name, ParamStorage(p));
    stream->Start();
    SqlStatement& st = *stream->live;
    stream->readOnly = st.ReadsOnly();
    m_names.clear();
    m_defs.clear();
    QList<bool> known;
    const QString& rowIdColumn = e->Dialect().rowIdColumn;
    for (int i = 0; i < st.ColumnCount(); ++i) {
        const QString table = st.ColumnTable(i), origin = st.ColumnOrigin(i);
        // "select *" names the engine's own row-id column too
        if (!table.isEmpty() && !rowIdColumn.isEmpty() && origin == rowIdColumn) continue;
        stream->columns << i;
        QString name = st.ColumnName(i);
        // Repeated names get numbered suffixes, so two columns named Name become "Name" and
        // "Name_1".
        for (int k = 1; m_names.contains(name, Qt::CaseInsensitive); ++k) name = st.ColumnName(i) + QStringLiteral("_%1").arg(k);
        FieldDef def{name, TFieldType::ftUnknown, 0, false, {}};
        bool found = false;
        // A column traced back to a table column takes that column's type and size; all others
        // count as computed.
        if (!table.isEmpty() && !origin.isEmpty())
            if (const TableMeta* m = e->FindTable(table)) {
                const int c = m->ColumnIndex(origin);
                if (c >= 0) {
                    def.type = m->def.fields.at(c).type;
                    def.size = m->def.fields.at(c).size;
                    found = true;
                }
            }
        m_names << name;
        m_defs << def;
        known << found;
    }
    // the first window; computed columns take the type of its values
    // (columns of a known type are converted at once, the others kept raw until typed)
    const int n = static_cast<int>(stream->columns.size());
    QList<QVector<QVariant>> raw;
    // A reading statement fills only the first 256 rows; a writing statement is read to the end,
    // because it must run only once.
    while ((!stream->readOnly || raw.size() < kQueryWindow) && stream->Step()) {
        QVector<QVariant> r(n);
        for (int i = 0; i < n; ++i) {
            const int c = stream->columns.at(i);
            r[i] = known.at(i) ? QueryColumn(st, c, m_defs.at(i).type) : st.Column(c);
        }
        raw << r;
        ++stream->liveNext;
    }
    // Computed column types: an integer type unless any value is a double (Float), a byte array
    // (Blob) or anything else (String). A column of only nulls is Integer, and one whose integers
    // exceed 32 bits becomes Largeint, so the values 1 and 2.5 give Float.
    for (int i = 0; i < n; ++i) {
        if (known.at(i)) continue;
        TFieldType t = TFieldType::ftUnknown;
        for (const auto& r : std::as_const(raw)) {
            const QVariant& v = r.at(i);
            if (IsNullValue(v)) continue;
            // An integer only sets the type while it is still unknown, so an earlier double keeps
            // the column Float.
            if (v.typeId() == QMetaType::LongLong) { if (t == TFieldType::ftUnknown) t = TFieldType::ftInteger; }
            else if (v.typeId() == QMetaType::Double) t = TFieldType::ftFloat;
            else if (v.typeId() == QMetaType::QByteArray) { t = TFieldType::ftBlob; break; }
            else { t = TFieldType::ftString; break; }
        }
        if (t == TFieldType::ftUnknown) t = TFieldType::ftInteger;
        if (t == TFieldType::ftInteger)
            for (const auto& r : std::as_const(raw))
                if (!IsNullValue(r.at(i)) && (r.at(i).toLongLong() > INT_MAX || r.at(i).toLongLong() < INT_MIN)) t = TFieldType::ftLargeint;
        m_defs[i].type = t;
        if (t == TFieldType::ftString) m_defs[i].size = 255;
    }
    // Ids number the rows from 1 in result order.
    qint64 id = 0;
    for (auto& r : raw) {
        TRowData row;
        row.id = ++id;
        for (int i = 0; i < n; ++i)
            if (!known.at(i)) r[i] = QueryValue(m_defs.at(i).type, r.at(i));
        row.values = std::move(r);
        stream->Keep(std::move(row));
    }
    // For a writing statement the row count is final, and the statement is released so that it is
    // never stepped again.
    if (!stream->readOnly) {
        stream->count = id;
        stream->live.reset();
    }
    m_stream = std::move(stream);
}

void TQuery::CloseCursor() { m_stream.reset(); }

void TQuery::DescribeColumns(QStringList& names, QList<FieldDef>& defs)
{
    names = m_names;
    defs = m_defs;
}

// index is 0-based and a row's id is index + 1. Rows inside the window come from memory; otherwise
// a reading statement is restarted if the row lies behind it, steps to 255 rows before the row and
// keeps rows up to it. For index 1000 from a fresh start, 745 rows are skipped and rows 745 to
// 1000 are kept.
bool TQuery::Fetch(qint64 index, TRowData& out)
{
    Stream& s = *m_stream;
    if (index < 0 || (s.count >= 0 && index >= s.count)) return false;
    if (index >= s.recentBase && index < s.recentBase + static_cast<qint64>(s.recent.size())) {
        out = s.recent.at(static_cast<size_t>(index - s.recentBase));
        return true;
    }
    if (!s.readOnly) return false; // kept whole
    // behind the stream: run it again up to a window before the row
    if (!s.live || index < s.liveNext) s.Start();
    const int n = static_cast<int>(m_defs.size());
    // When the row is less than a window ahead, the count is negative and nothing is skipped.
    if (!s.Skip(index - kQueryWindow + 1 - s.liveNext)) return false;
    while (s.liveNext <= index) {
        if (!s.Step()) return false;
        TRowData row;
        // The increment both records the step and sets the id to index + 1 for the row read.
        row.id = ++s.liveNext;
        // A buffer is reused only when the window is full, the vector is shared by no other copy
        // and its size matches the column count.
        if (static_cast<qint64>(s.recent.size()) >= 2 * kQueryWindow && s.recent.front().values.isDetached()
            && s.recent.front().values.size() == n) {
            // the oldest row leaves the window: its buffer takes the new one, held by nobody else
            row.values = std::move(s.recent.front().values);
            s.recent.pop_front();
            ++s.recentBase;
        } else {
            row.values.resize(n);
        }
        QVariant* values = row.values.data();
        for (int i = 0; i < n; ++i) values[i] = QueryColumn(*s.live, s.columns.at(i), m_defs.at(i).type);
        s.Keep(std::move(row));
    }
    // The last row kept is the requested one.
    out = s.recent.back();
    return true;
}

// Reading backward needs the row count first, so an empty result gives false.
bool TQuery::FetchEdge(bool forward, TRowData& out)
{
    if (forward) return Fetch(0, out);
    const int n = SourceCount();
    return n > 0 && Fetch(n - 1, out);
}

bool TQuery::FetchNeighbour(const TRowData& from, bool forward, TRowData& out)
{
    return Fetch(from.id - 1 + (forward ? 1 : -1), out);
}

bool TQuery::FetchById(qint64 id, TRowData& out) { return Fetch(id - 1, out); }
bool TQuery::FetchAt(int index, TRowData& out) { return Fetch(index, out); }

// Counted once with count(*) over the statement as a subquery and the same bindings; the result is
// capped at INT_MAX for the int return.
int TQuery::SourceCount()
{
    Stream& s = *m_stream;
    if (s.count < 0) {
        qint64 n = 0;
        try {
            SqlStatement st = s.engine->Prepare(QStringLiteral("SELECT count(*) FROM (%1) AS counted").arg(s.sql));
            for (const auto& [name, value] : std::as_const(s.binds)) st.BindNamed(name, value);
            st.Step();
            n = st.ColumnInt64(0);
        } catch (const EDBEngineError&) {
            // not a plain SELECT (PRAGMA, EXPLAIN): count its rows in a run of their own
            SqlStatement st = s.engine->Prepare(s.sql);
            for (const auto& [name, value] : std::as_const(s.binds)) st.BindNamed(name, value);
            while (st.Step()) ++n;
        }
        s.count = n;
    }
    return static_cast<int>(std::min<qint64>(s.count, INT_MAX));
}

// Requires the database to be present but not open, because TDatabase::ExecSQL opens it;
// parameters are passed by name in their storage form.
void TQuery::ExecSQL()
{
    ParseParams();
    TDatabase* db = Database();
    if (!db) throw EDatabaseError(QStringLiteral("%1: Die Datenbank \"%2\" ist nicht vorhanden.").arg(DisplayName(), m_databaseName));
    QVariantMap params;
    for (const TParam& p : std::as_const(m_params)) params.insert(p.Name, ParamStorage(p));
    m_rowsAffected = db->ExecSQL(m_sql.Text(), params);
}

// ---------------------------------------------------------------- user list

void TUserList::OpenCursor()
{
    // Three fixed columns; each active session becomes one row, with ids numbered 1 to n.
    m_memNames = {QStringLiteral("UserName"), QStringLiteral("HostName"), QStringLiteral("ProcessId")};
    m_memDefs = {FieldDef{QStringLiteral("UserName"), TFieldType::ftString, 64, false, {}},
                 FieldDef{QStringLiteral("HostName"), TFieldType::ftString, 255, false, {}},
                 FieldDef{QStringLiteral("ProcessId"), TFieldType::ftLargeint, 0, false, {}}};
    m_rows.clear();
    qint64 id = 0;
    for (const TSessionInfo& s : Database()->ActiveSessions()) {
        TRowData row;
        row.id = ++id;
        row.values = {s.UserName, s.HostName, QVariant(static_cast<qlonglong>(s.ProcessId))};
        m_rows << row;
    }
}
