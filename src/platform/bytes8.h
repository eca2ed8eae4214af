// Tests on eight bytes at a time, for the scanning loops of the hot path. Each mask has the
// high bit set in the bytes that have the property, and may have it set in bytes above
// (later in memory than) one that has it, never below: a borrow runs only upwards from a byte
// that has the property. So "mask != 0" answers exactly whether some byte has it.
#pragma once

#include <cstdint>
#include <cstring>

namespace morva::bytes8 {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

inline uint64_t load(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

inline constexpr uint64_t repeat(unsigned char c) {
  return kOnes * c;
}

// Bytes that are 0.
inline uint64_t zero(uint64_t w) {
  return (w - kOnes) & ~w & kHighs;
}

// Bytes equal to the byte of `all` (made with repeat()).
inline uint64_t equal(uint64_t w, uint64_t all) {
  return zero(w ^ all);
}

// Bytes below n, for 1 <= n <= 128.
inline uint64_t below(uint64_t w, unsigned char n) {
  return (w - kOnes * n) & ~w & kHighs;
}

// Bytes of 128 or above.
inline uint64_t high(uint64_t w) {
  return w & kHighs;
}

}  // namespace morva::bytes8
