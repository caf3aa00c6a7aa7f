/*
 * Out-of-line parts of the checked arithmetic: the two throw helpers with their fixed messages,
 * and narrowing to int32_t that throws EIntOverflow instead of wrapping.
 */
#include "Checked.h"
#include <cmath>
#include <limits>

namespace checked {

void ThrowOverflow()
{
    throw EIntOverflow(QStringLiteral("Integer-Überlauf"));
}

void ThrowRange()
{
    throw ERangeError(QStringLiteral("Fehler bei Bereichsprüfung"));
}

int32_t ToInt32(double value)
{
    // NaN and infinity are refused, and 2147483647.5 lies above the limit and throws. Values in
    // range are truncated toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(value) || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        ThrowOverflow();
    return static_cast<int32_t>(value);
}

int32_t ToInt32(int64_t value)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        ThrowOverflow();
    return static_cast<int32_t>(value);
}

} // namespace checked
