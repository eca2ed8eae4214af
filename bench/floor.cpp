// The per-byte floor that MORVA's speed on plain text is held against: the file read through a
// buffered stream one byte at a time, each byte handed to a function of its own, not inlined,
// which appends it to a buffered stream on standard output. A formatter that looks at every
// byte once and sends it on through one call pays at least this much; MORVA should pay less.
//
//   morva_floor FILE > OUT
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

std::streambuf* out_buf = nullptr;

[[gnu::noinline]] void send(int c) {
  out_buf->sputc(static_cast<char>(c));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: morva_floor FILE > OUT\n");
    return 2;
  }
  std::ios_base::sync_with_stdio(false);
  out_buf = std::cout.rdbuf();
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "morva_floor: cannot open %s\n", argv[1]);
    return 2;
  }
  std::streambuf* in_buf = in.rdbuf();
  for (int c = in_buf->sbumpc(); c != std::char_traits<char>::eof(); c = in_buf->sbumpc()) send(c);
  std::cout.flush();
  return std::cout ? 0 : 1;
}
