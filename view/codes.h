// The printer's escape codes: how many bytes follow each ESC code, so that every code is
// passed over by its length (and never shown), whether or not the printer model acts on it.
#pragma once

#include <cstdint>

namespace morva::view {

constexpr unsigned char kESC = 27;
constexpr int kMaxParams = 3;  // parameter bytes an escape code reads before any data

// How the bytes after ESC and its letter are counted.
enum class Shape : uint8_t {
  kFixed,       // `params` bytes
  kPageLength,  // ESC C: one byte, or two when the first is 0 (the length in inches)
  kImage,       // ESC K, L, Y, Z: n1 n2, then n1 + 256 n2 columns of one byte each
  kStarImage,   // ESC *: m n1 n2, then n1 + 256 n2 columns of bytes_per_column(m) bytes
  kExtended,    // ESC ( c: nL nH, then nL + 256 nH bytes
  kNulList,     // ESC D, ESC B, ESC b n: tab stops up to a NUL
};

struct EscCode {
  Shape shape;
  uint8_t params;  // parameter bytes read before the data (kFixed: all of them)
};

// The shape of ESC followed by `letter`; any letter not in the table takes no parameter.
EscCode esc_code(unsigned char letter);

// Bytes per column of a bit image of ESC * in mode m: 1 for the 8-dot modes, 3 for the 24-dot
// ones, 6 for the 48-dot ones.
int bytes_per_column(unsigned char m);

// Bytes of data after the parameters of `letter` (p holds its params): the image columns or
// the extended code's bytes. 0 for the fixed codes.
int32_t esc_data_bytes(unsigned char letter, const unsigned char* p);

// Longest list of ESC D (32 stops), ESC B (16) and ESC b (16), with its NUL [bytes].
constexpr int kMaxNulList = 33;

}  // namespace morva::view
