#pragma once
// Small helpers shared by the data-set and table code.
#include "Schema.h"

#include <QStringList>
#include <QVariant>

namespace dbutil {

inline bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

inline bool IsTextType(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString ||
           t == TFieldType::ftMemo || t == TFieldType::ftWideMemo || t == TFieldType::ftGuid;
}

// How an engine stores a field: whole numbers (logical values too), floating values, bytes or text.
enum class Storage { Integer, Real, Bytes, Text };

inline Storage StorageOf(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
        return Storage::Integer;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return Storage::Real;
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftBytes:
        return Storage::Bytes;
    default:
        return Storage::Text;
    }
}

// "A;B; C" -> {"A", "B", "C"}
inline QStringList SplitNames(const QString& names)
{
    QStringList out;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) out << n.trimmed();
    return out;
}

} // namespace dbutil
