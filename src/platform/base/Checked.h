#pragma once
// Integer arithmetic that raises instead of wrapping, for the places where
// the program's arithmetic is checked.
#include "Exceptions.h"
#include <cstdint>
#include <type_traits>

namespace checked {

[[noreturn]] void ThrowOverflow();
[[noreturn]] void ThrowRange();

template <typename T>
T Add(T a, T b)
{
    static_assert(std::is_integral_v<T>);
    T r;
    if (__builtin_add_overflow(a, b, &r))
        ThrowOverflow();
    return r;
}

template <typename T>
T Sub(T a, T b)
{
    static_assert(std::is_integral_v<T>);
    T r;
    if (__builtin_sub_overflow(a, b, &r))
        ThrowOverflow();
    return r;
}

template <typename T>
T Mul(T a, T b)
{
    static_assert(std::is_integral_v<T>);
    T r;
    if (__builtin_mul_overflow(a, b, &r))
        ThrowOverflow();
    return r;
}

// Converts a floating value to a 32-bit integer, raising when it does not fit.
int32_t ToInt32(double value);
int32_t ToInt32(int64_t value);

// Index check for arrays and lists.
inline void CheckIndex(long long index, long long count)
{
    if (index < 0 || index >= count)
        ThrowRange();
}

} // namespace checked
