#pragma once

#include <cstdint>

namespace Velmar {

// A pseudo-random generator with exactly the sequence of the Microsoft C runtime's
// srand/rand: the 32-bit state x becomes x * 214013 + 2531011 (mod 2^32) at each draw, which
// yields bits 16 to 30 of the new state. The desktop client derives message keys from this
// sequence. Unlike rand, the state belongs to the object, so derivations on different threads
// never disturb each other.
class RandGenerator {
 public:
  // A fresh runtime behaves as if seeded with 1.
  explicit RandGenerator(uint32_t seed = 1) : state(seed) {}

  // srand(seed).
  void Seed(uint32_t seed) { state = seed; }

  // rand(): a value from 0 to 32767.
  uint32_t Next() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
  }

 private:
  uint32_t state;
};

}  // namespace Velmar
