#pragma once

#include <limits>

// The build stops at configure time on either of these; this is for builds
// that do not go through it.
#if defined(__FAST_MATH__)
#error "Kestravo cannot be built with -ffast-math: its tables must come out bit for bit"
#endif

namespace kestravo {

// Every value the evaluator produces and every intermediate of the generators.
// Results must match the x87 unit bit for bit, so nothing narrower will do.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64 && std::numeric_limits<Extended>::max_exponent == 16384,
              "Kestravo needs long double to be the x87 80-bit extended type "
              "(64-bit significand, 15-bit exponent): build with GCC or Clang on x86 or x86-64");

}  // namespace kestravo
