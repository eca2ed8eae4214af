// The printer's escape codes, one table by letter: the count of parameter bytes of every code
// of the ESC/P family, the image and extended codes whose data length the parameters give.
#include "codes.h"

namespace morva::view {

namespace {

struct Row {
  unsigned char letter;
  EscCode code;
};

constexpr Row kRows[] = {
    // Reset, faces, pitch, super- and subscript, double width: no parameter.
    {'@', {Shape::kFixed, 0}},
    {'E', {Shape::kFixed, 0}},
    {'F', {Shape::kFixed, 0}},
    {'G', {Shape::kFixed, 0}},
    {'H', {Shape::kFixed, 0}},
    {'4', {Shape::kFixed, 0}},
    {'5', {Shape::kFixed, 0}},
    {'M', {Shape::kFixed, 0}},
    {'P', {Shape::kFixed, 0}},
    {'g', {Shape::kFixed, 0}},
    {'T', {Shape::kFixed, 0}},
    {'0', {Shape::kFixed, 0}},
    {'1', {Shape::kFixed, 0}},
    {'2', {Shape::kFixed, 0}},
    // One parameter byte.
    {'-', {Shape::kFixed, 1}},
    {'W', {Shape::kFixed, 1}},
    {'x', {Shape::kFixed, 1}},
    {'k', {Shape::kFixed, 1}},
    {'R', {Shape::kFixed, 1}},
    {'t', {Shape::kFixed, 1}},
    {'3', {Shape::kFixed, 1}},
    {'A', {Shape::kFixed, 1}},
    {'J', {Shape::kFixed, 1}},
    {'j', {Shape::kFixed, 1}},
    {'l', {Shape::kFixed, 1}},
    {'Q', {Shape::kFixed, 1}},
    {'S', {Shape::kFixed, 1}},
    {'!', {Shape::kFixed, 1}},
    {'U', {Shape::kFixed, 1}},
    {'p', {Shape::kFixed, 1}},
    {'r', {Shape::kFixed, 1}},
    {'N', {Shape::kFixed, 1}},
    {'w', {Shape::kFixed, 1}},
    {' ', {Shape::kFixed, 1}},
    {'a', {Shape::kFixed, 1}},
    {'+', {Shape::kFixed, 1}},
    {'I', {Shape::kFixed, 1}},
    {'s', {Shape::kFixed, 1}},
    {'i', {Shape::kFixed, 1}},
    {'/', {Shape::kFixed, 1}},
    {'%', {Shape::kFixed, 1}},
    {'q', {Shape::kFixed, 1}},
    {25, {Shape::kFixed, 1}},
    // Two parameter bytes.
    {'$', {Shape::kFixed, 2}},
    {'\\', {Shape::kFixed, 2}},
    {'?', {Shape::kFixed, 2}},
    {'e', {Shape::kFixed, 2}},
    {'f', {Shape::kFixed, 2}},
    {'c', {Shape::kFixed, 2}},
    // Three parameter bytes.
    {'X', {Shape::kFixed, 3}},
    // Counted by their parameters.
    {'C', {Shape::kPageLength, 1}},
    {'K', {Shape::kImage, 2}},
    {'L', {Shape::kImage, 2}},
    {'Y', {Shape::kImage, 2}},
    {'Z', {Shape::kImage, 2}},
    {'*', {Shape::kStarImage, 3}},
    {'(', {Shape::kExtended, 3}},
    {'D', {Shape::kNulList, 0}},
    {'B', {Shape::kNulList, 0}},
    {'b', {Shape::kNulList, 1}},
};

}  // namespace

EscCode esc_code(unsigned char letter) {
  for (const Row& r : kRows)
    if (r.letter == letter) return r.code;
  return EscCode{Shape::kFixed, 0};
}

int bytes_per_column(unsigned char m) {
  if (m >= 32 && m <= 40) return 3;
  if (m >= 64 && m <= 73) return 6;
  return 1;
}

int32_t esc_data_bytes(unsigned char letter, const unsigned char* p) {
  EscCode c = esc_code(letter);
  switch (c.shape) {
    case Shape::kImage:
      return p[0] + 256 * p[1];
    case Shape::kStarImage:
      return (p[1] + 256 * p[2]) * bytes_per_column(p[0]);
    case Shape::kExtended:
      return p[1] + 256 * p[2];
    default:
      return 0;
  }
}

}  // namespace morva::view
