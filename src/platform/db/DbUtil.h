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

// "A;B; C" -> {"A", "B", "C"}
inline QStringList SplitNames(const QString& names)
{
    QStringList out;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) out << n.trimmed();
    return out;
}

} // namespace dbutil
