#pragma once
// Description of a table: its fields, keys, named indexes, referential rules
// and delivered rows. The catalogue of the program is a list of these; the
// dataset layer creates tables from them and keeps them in the database.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

// Field data types, named as the dataset components of the program know them.
enum class TFieldType {
    ftUnknown,
    ftString,     // A n: text of at most Size characters
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,    // logical, stored 0/1
    ftFloat,      // number
    ftCurrency,   // money, a floating value
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftAutoInc,    // +: auto-increment integer
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftGuid,
    ftTimeStamp,  // @: stored like ftDateTime
    ftFMTBcd,
    ftWideMemo,
};

struct FieldDef {
    QString name;          // exactly as the program names it ("Knd-Nr.")
    TFieldType type = TFieldType::ftUnknown;
    int size = 0;          // characters for ftString, else 0
    bool required = false;
    // Value a new row receives when the field is empty: kDefaultToday (the day of
    // insertion), kDefaultNow (its date and time), or a constant as text ("0", "DE").
    // Empty: none. Kept in the stored layout; older layouts have none.
    QString defaultValue{};
};

inline const QString kDefaultToday = QStringLiteral("Today");
inline const QString kDefaultNow = QStringLiteral("Now");

struct IndexDef {
    QString name;          // the name the program chooses it by ("Name", "Zimmer-Nr.")
    QStringList fields;
    bool unique = false;
    bool descending = false;
    bool caseInsensitive = true; // text fields compare with the German case-insensitive collation
};

// A referential rule: the fields of this table refer to a row of masterTable.
struct ReferenceDef {
    QStringList fields;
    QString masterTable;
    QStringList masterFields;
    bool restrictDelete = true; // a referred master row cannot be deleted or re-keyed (9734)
    bool checkValue = true;     // a non-empty value must exist in the master table (9736)
};

struct TableDef {
    QString name;           // the table name without extension ("BUCHUNG", "LstStd")
    QString paradoxName;    // canonical name with extension in capitals ("BUCHUNG.DB")
    QList<FieldDef> fields;
    QStringList primaryKey; // empty: no primary key
    QList<IndexDef> indexes;
    QList<ReferenceDef> references;
    QList<QVariantMap> rows; // delivered rows, field name -> value
    QString note;           // why keys, sizes or indexes were chosen where the layout left them open
};

// Short builders for table descriptions written in code.
namespace schema {

inline FieldDef F(const char* name, TFieldType type, int size = 0, bool required = false)
{
    return FieldDef{QString::fromUtf8(name), type, size, required, {}};
}

inline QVariantMap Row(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    QVariantMap row;
    for (const auto& [field, value] : values)
        row.insert(QString::fromUtf8(field), value);
    return row;
}

} // namespace schema
