#pragma once
// Small helpers shared by the data-set and table code.
#include "DateTime.h"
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

// The stored forms "YYYY-MM-DD" and "YYYY-MM-DDTHH:MM:SS.mmm" read straight from the
// bytes, as IsoToDateTime reads them; false for any other form, which the caller then reads
// the general way.
inline bool StoredDateTime(const char* p, int n, TDateTime& out)
{
    if (n != 10 && n != 23) return false;
    const auto digits = [p](int at, int len, int& v) {
        v = 0;
        bool ok = true;
        for (int k = at; k < at + len; ++k) {
            const unsigned digit = static_cast<unsigned char>(p[k]) - unsigned('0');
            ok &= digit <= 9;
            v = v * 10 + static_cast<int>(digit);
        }
        return ok;
    };
    int y, m, d;
    if (p[4] != '-' || p[7] != '-' || !digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return false;
    // EncodeDate's day count without its month loop: a query converts several stamps a row
    static constexpr int kDaysBefore[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                               {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
    const int leap = IsLeapYear(y) ? 1 : 0;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDaysBefore[leap][m] - kDaysBefore[leap][m - 1]) return false;
    const int64_t py = y - 1;
    const TDateTime date = static_cast<double>(py * 365 + py / 4 - py / 100 + py / 400 + kDaysBefore[leap][m - 1] + d - DateDelta1899);
    if (n == 10) {
        out = date;
        return true;
    }
    int h, mi, sec, ms;
    if (p[10] != 'T' || p[13] != ':' || p[16] != ':' || p[19] != '.' || !digits(11, 2, h) || !digits(14, 2, mi) ||
        !digits(17, 2, sec) || !digits(20, 3, ms))
        return false;
    if (h > 23 || mi > 59 || sec > 59) return false;
    const TDateTime time = (((h * 60.0 + mi) * 60.0 + sec) * 1000.0 + ms) / MSecsPerDay; // as EncodeTime
    out = date >= 0 ? date + time : date - time;
    return true;
}

} // namespace dbutil
