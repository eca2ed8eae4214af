// Microbenchmarks of the hot pieces of formatting: put byte, the word reader, STRLN3, spread
// (in place, and laid out into the line image), a printing pass over a filled line image,
// filling a text line, and a whole run that formats one page, all on a platform that keeps its
// input in memory and drops its output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "driver/driver.h"
#include "driver/run.h"
#include "fill/fill.h"
#include "output/output.h"

namespace {

constexpr int kInputFd = 3;  // the descriptor of the one input file

// A platform with one input file in memory whose output is counted and dropped.
class MemoryPlatform : public morva::Platform {
 public:
  // Standard input is no keyboard: the keyboard test asks for no key, as in a real run
  // whose standard input is a file or a pipe.
  explicit MemoryPlatform(std::string input = "") : input_(std::move(input)) {
    keys_possible_ = false;
  }

  long long written = 0;  // bytes the run sent to standard output

  int open_read(const char*) override {
    pos_ = 0;
    return kInputFd;
  }
  int open_write(const char*) override { return -1; }
  bool can_create(const char*) override { return false; }
  int close_file(int) override { return 0; }
  int open_printer(const char**) override { return -1; }
  int open_serial(const char**) override { return -1; }
  int close_device(int) override { return 0; }
  bool write_all(int, const unsigned char*, std::size_t n) override {
    written += static_cast<long long>(n);
    return true;
  }
  long read_some(int fd, unsigned char* p, std::size_t n) override {
    if (fd != kInputFd) return 0;
    std::size_t k = std::min(n, input_.size() - pos_);
    std::memcpy(p, input_.data() + pos_, k);
    pos_ += k;
    return static_cast<long>(k);
  }
  void err_write(const char*, std::size_t) override {}
  void err_flush() override {}
  bool stdin_is_terminal() override { return false; }
  bool key_waiting() override { return false; }
  int read_key() override { return -1; }
  int read_line(unsigned char*, int, bool* complete) override {
    *complete = false;
    return -1;
  }
  void line_mode_begin() override {}
  void line_mode_end() override {}
  void terminal_setup() override {}
  void terminal_restore() override {}
  bool interrupted() override { return false; }
  void bell_pause() override {}
  const char* getenv(const char*) override { return nullptr; }

 private:
  std::string input_;
  std::size_t pos_ = 0;
};

// A run after the start-up reset, with the page pause off, on a platform that drops output.
struct BenchRun {
  MemoryPlatform plat;
  std::unique_ptr<morva::Run> run = std::make_unique<morva::Run>(plat);
  BenchRun() {
    morva::startup_reset(*run);
    run->par.pause = 0;
  }
  morva::Run& r() { return *run; }
};

// Input lines as the benchmark documents have them: 60 to 75 columns, sentences ending in a
// period followed by two blanks within a line.
constexpr const char* kInputLines[] = {
    "Then the people of the harbour would keep their time for the printer,\n",
    "and the whole village seemed to wait.  It was a long evening in the\n",
    "library, with a quiet column of paper beside every window of the old\n",
    "house.  Perhaps the formatter could justify the margin of each report\n",
    "before the morning, as the teacher had asked for the final chapter.\n",
    "Nevertheless the students continued to gather at the narrow door of\n",
};
constexpr int kInputLineCount = sizeof kInputLines / sizeof kInputLines[0];

// A justified line of 60 columns as the fill line holds it after spread.
constexpr const char kJustifiedLine[] =
    "Then  the  people  of  the harbour would keep their time for";

// One put_byte per byte of a justified output line, to the console.
void BM_PutByte(benchmark::State& state) {
  BenchRun b;
  const int n = static_cast<int>(std::strlen(kJustifiedLine));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i)
      morva::put_byte(b.r(), static_cast<unsigned char>(kJustifiedLine[i]));
    morva::put_byte(b.r(), '\n');
  }
  state.SetBytesProcessed(state.iterations() * (n + 1));
}
BENCHMARK(BM_PutByte);

// The word reader taking every word off a typical input line of 70 columns.
void BM_ReadWord(benchmark::State& state) {
  const char* line = kInputLines[0];
  const std::size_t len = std::strlen(line);
  unsigned char text[morva::kWordBytes];
  unsigned char word[morva::kWordBytes];
  int16_t eos = 0;
  long words = 0;
  for (auto _ : state) {
    std::memcpy(text, line, len + 1);
    while (morva::read_word(text, word, &eos) != 0) ++words;
    benchmark::DoNotOptimize(word);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(len));
  state.counters["words"] =
      benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadWord);

// STRLN3 on the words of a line in word mode, as put word measures them.
void BM_Strln3Words(benchmark::State& state) {
  BenchRun b;
  static const unsigned char* const kWords[] = {
      reinterpret_cast<const unsigned char*>("Then"),
      reinterpret_cast<const unsigned char*>("the"),
      reinterpret_cast<const unsigned char*>("people"),
      reinterpret_cast<const unsigned char*>("of"),
      reinterpret_cast<const unsigned char*>("harbour"),
      reinterpret_cast<const unsigned char*>("would"),
      reinterpret_cast<const unsigned char*>("keep"),
      reinterpret_cast<const unsigned char*>("printer,"),
  };
  for (auto _ : state)
    for (const unsigned char* w : kWords)
      benchmark::DoNotOptimize(morva::strln3(b.r(), w, morva::Measure::kWord, 1));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(sizeof kWords / sizeof kWords[0]));
}
BENCHMARK(BM_Strln3Words);

// STRLN3 on a whole line in line mode, as centring and titles measure.
void BM_Strln3Line(benchmark::State& state) {
  BenchRun b;
  const auto* line = reinterpret_cast<const unsigned char*>(kInputLines[1]);
  for (auto _ : state)
    benchmark::DoNotOptimize(morva::strln3(b.r(), line, morva::Measure::kLine, 1));
  state.SetBytesProcessed(state.iterations() * static_cast<long>(std::strlen(kInputLines[1])));
}
BENCHMARK(BM_Strln3Line);

// Spread of a full fill line of 11 words that needs 5 extra blanks.
void BM_Spread(benchmark::State& state) {
  static const char kFull[] = "Then the people of the harbour would keep their time for ";
  unsigned char buf[morva::kFillBytes + 1];
  int16_t rotation = 0;
  for (auto _ : state) {
    std::memcpy(buf, kFull, sizeof kFull);
    morva::spread(buf, static_cast<int>(sizeof buf), 5, 11, &rotation);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Spread);

// The same justification as it is carried out on the way into the line image: the fill line
// of 11 words laid out with its 5 extra blanks.
void BM_LayOutJustified(benchmark::State& state) {
  static const char kFull[] = "Then the people of the harbour would keep their time for ";
  morva::FillState f{};
  morva::fill_reset(f);
  for (const char* p = kFull; *p != 0; ++p)
    if (p == kFull || p[-1] == ' ') f.starts[f.words++] = static_cast<int16_t>(p - kFull);
  std::memcpy(f.line, kFull, sizeof kFull);
  f.len = static_cast<int16_t>(sizeof kFull - 1);
  unsigned char image[morva::kFillCap + morva::kPieceBytes];
  for (auto _ : state) {
    f.pending_extra = 5;
    f.pending_acc = static_cast<int16_t>(f.rotation % 5);
    f.rotation = static_cast<int16_t>((f.rotation + 8) % 13);
    morva::lay_out_fill_line(f, image);
    benchmark::DoNotOptimize(image);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayOutJustified);

// The printing of level 0 of a filled line image (indent and a justified line).
void BM_PrintPass(benchmark::State& state) {
  BenchRun b;
  morva::Run& r = b.r();
  r.out.image_len = 0;
  morva::put_blank_characters(r, 10);
  for (const char* p = kJustifiedLine; *p; ++p)
    morva::put_character(r, static_cast<unsigned char>(*p));
  morva::put_character(r, 0);
  unsigned char saved[128];
  const std::size_t len = static_cast<std::size_t>(r.out.image_len) + 1;
  std::memcpy(saved, r.out.image, len);
  for (auto _ : state) {
    std::memcpy(r.out.image, saved, len);  // a pass blanks out what it printed
    morva::print_one_level(r, 0);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(len - 1));
}
BENCHMARK(BM_PrintPass);

// Filling: text_line over typical input lines in fill mode, pages and titles included.
void BM_TextLine(benchmark::State& state) {
  BenchRun b;
  unsigned char* line = b.r().in.line;  // where the line reader leaves each line
  long bytes = 0;
  int k = 0;
  for (auto _ : state) {
    const char* src = kInputLines[k];
    k = k + 1 == kInputLineCount ? 0 : k + 1;
    const std::size_t len = std::strlen(src);
    std::memcpy(line, src, len + 1);
    morva::text_line(b.r(), line);
    bytes += static_cast<long>(len);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_TextLine);

// A whole run (start-up reset, reading, filling, a page with its header and footer, output)
// on a document of one page of text.
void BM_WholePage(benchmark::State& state) {
  std::string doc = ".ST 0\n.HE /MORVA benchmark//Page #/\n.FO //- # -//\n.CE 1\n1. A Page\n\n";
  // About 58 lines of 60 columns: one page of text with the start values.
  while (doc.size() < 3300) doc += kInputLines[doc.size() % kInputLineCount];
  doc += "The end.\n";
  MemoryPlatform plat(doc);
  char name0[] = "morva";
  char name1[] = "page.mor";
  long long out_bytes = 0;
  for (auto _ : state) {
    char* argv[] = {name0, name1, nullptr};
    plat.written = 0;
    benchmark::DoNotOptimize(morva::run_program(plat, 2, argv));
    out_bytes = plat.written;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(doc.size()));
  state.counters["output_bytes"] = static_cast<double>(out_bytes);
}
BENCHMARK(BM_WholePage);

}  // namespace

BENCHMARK_MAIN();
