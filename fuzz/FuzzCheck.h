#pragma once

// The fuzz targets' property check: a property that does not hold is a finding, reported by
// name and ended with abort so that the fuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

namespace Velmar::Fuzz {

inline void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

}  // namespace Velmar::Fuzz
