// The byte values and character tests that every stage uses: the line end, the carriage
// return, the blank and the NUL, the end mark of a DOS text file, and ASCII's classes and upper
// case (the program's texts are bytes, never locale-dependent characters).
#pragma once

namespace morva {

constexpr unsigned char kNul = 0;
constexpr unsigned char kBellByte = 7;
constexpr unsigned char kTabByte = 9;
constexpr unsigned char kLf = 10;
constexpr unsigned char kCr = 13;
constexpr unsigned char kCtrlZ = 26;  // the end mark of a DOS text file
constexpr unsigned char kBlankByte = 32;

// a to z become A to Z; every other byte stays.
constexpr unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
constexpr bool is_blank_or_tab(unsigned char c) {
  return c == kBlankByte || c == kTabByte;
}
constexpr bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace morva
