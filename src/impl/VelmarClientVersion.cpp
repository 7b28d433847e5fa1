#include "impl/VelmarClientVersion.h"

#include <cstdio>

namespace Velmar {

uint32_t PackVersion(const std::string& version) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(version.c_str(), "%u,%u,%u,%u", &a, &b, &c, &d);
  return ((a * 16u + b) * 256u + c) * 4096u + d;
}

}  // namespace Velmar
