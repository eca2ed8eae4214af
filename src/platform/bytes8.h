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

// Short runs of bytes, for names and values: exact reads and writes of n bytes (none beyond
// them), with two overlapping moves where n is 4 to 16.
inline uint32_t load4(const unsigned char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

inline void copy_short(unsigned char* dst, const unsigned char* src, int n) {
  if (n < 4) {
    if (n <= 0) return;
    // Bytes 0, n / 2 and n - 1 are all the bytes there are.
    dst[0] = src[0];
    const unsigned half = static_cast<unsigned>(n) >> 1;
    dst[half] = src[half];
    dst[n - 1] = src[n - 1];
  } else if (n < 8) {
    const uint32_t a = load4(src), b = load4(src + n - 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n <= 16) {
    const uint64_t a = load(src), b = load(src + n - 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else {
    std::memcpy(dst, src, static_cast<std::size_t>(n));
  }
}

// The bytes of a run of 1 to 3: 0, n / 2 and n - 1, in one number.
inline uint32_t load_upto3(const unsigned char* p, int n) {
  const unsigned half = static_cast<unsigned>(n) >> 1;
  return p[0] | static_cast<uint32_t>(p[half]) << 8 | static_cast<uint32_t>(p[n - 1]) << 16;
}

inline bool same_short(const unsigned char* a, const unsigned char* b, int n) {
  if (n < 4) return n <= 0 || load_upto3(a, n) == load_upto3(b, n);
  if (n < 8) return ((load4(a) ^ load4(b)) | (load4(a + n - 4) ^ load4(b + n - 4))) == 0;
  if (n <= 16) return ((load(a) ^ load(b)) | (load(a + n - 8) ^ load(b + n - 8))) == 0;
  return std::memcmp(a, b, static_cast<std::size_t>(n)) == 0;
}

}  // namespace morva::bytes8
