// Checked integer arithmetic for the program's own code: an overflow raises EIntOverflow
// instead of wrapping (the crypto code uses plain unsigned wrapping instead).
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/exceptions.h"

namespace quorl {

template <typename T>
T CheckedAdd(T a, T b) {
    static_assert(std::is_integral_v<T>);
    T r;
    if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
    return r;
}

template <typename T>
T CheckedMul(T a, T b) {
    static_assert(std::is_integral_v<T>);
    T r;
    if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
    return r;
}

}  // namespace quorl
