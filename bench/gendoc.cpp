// Writes large benchmark documents of English-like prose, the same text three ways: a MORVA
// document (doc-N.mor), an equivalent plain groff document (doc-N.roff) and the bare
// paragraphs for fmt (doc-N.txt). The text comes from a fixed-seed generator, so every run
// writes the same bytes, and a smaller document is the start of a larger one.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kSeed = 0x4d4f5256414265ull;  // the generator's fixed start
constexpr long kBytesPerMb = 1000000;            // a megabyte of the sizes [bytes]
constexpr int kMaxSizeMb = 10000;                // the largest size accepted [MB]
constexpr int kLineBytes = 128;                  // one input line and its NUL [bytes]
constexpr int kMinLineColumns = 60;              // shortest wrapped input line [columns]
constexpr int kMaxLineColumns = 75;              // longest wrapped input line [columns]
constexpr int kPathBytes = 4096;                 // one output file name [bytes]
constexpr int kFileBufBytes = 1 << 16;           // stdio buffer of each output file [bytes]

// Short words that make up almost half of running English text.
constexpr const char* kFunctionWords[] = {
    "the",  "of",   "and",   "to",   "in",    "a",     "is",    "that", "for",  "it",
    "as",   "was",  "with",  "be",   "by",    "on",    "not",   "he",   "this", "are",
    "or",   "his",  "from",  "at",   "which", "but",   "have",  "an",   "had",  "they",
    "you",  "were", "their", "one",  "all",   "we",    "can",   "her",  "has",  "there",
    "been", "if",   "more",  "when", "will",  "would", "who",   "so",   "no",   "its",
    "into", "than", "them",  "only", "some",  "could", "these", "may",  "then", "do",
    "any",  "what", "about", "over", "such",  "our",   "out",   "up",   "very", "most",
};

// Content words of all lengths, from two letters to fifteen.
constexpr const char* kContentWords[] = {
    "time",
    "year",
    "people",
    "way",
    "day",
    "man",
    "thing",
    "woman",
    "life",
    "child",
    "world",
    "school",
    "state",
    "family",
    "student",
    "group",
    "country",
    "problem",
    "hand",
    "part",
    "place",
    "case",
    "week",
    "company",
    "system",
    "program",
    "question",
    "work",
    "government",
    "number",
    "night",
    "point",
    "home",
    "water",
    "room",
    "mother",
    "area",
    "money",
    "story",
    "fact",
    "month",
    "lot",
    "right",
    "study",
    "book",
    "eye",
    "job",
    "word",
    "business",
    "issue",
    "side",
    "kind",
    "head",
    "house",
    "service",
    "friend",
    "father",
    "power",
    "hour",
    "game",
    "line",
    "end",
    "member",
    "law",
    "car",
    "city",
    "community",
    "name",
    "president",
    "team",
    "minute",
    "idea",
    "kid",
    "body",
    "information",
    "back",
    "parent",
    "face",
    "others",
    "level",
    "office",
    "door",
    "health",
    "person",
    "art",
    "war",
    "history",
    "party",
    "result",
    "change",
    "morning",
    "reason",
    "research",
    "girl",
    "guy",
    "moment",
    "air",
    "teacher",
    "force",
    "education",
    "printer",
    "paper",
    "margin",
    "column",
    "heading",
    "paragraph",
    "sentence",
    "document",
    "manual",
    "chapter",
    "letter",
    "report",
    "archive",
    "formatter",
    "keyboard",
    "console",
    "terminal",
    "character",
    "machine",
    "harbour",
    "river",
    "mountain",
    "valley",
    "garden",
    "village",
    "library",
    "window",
    "evening",
    "winter",
    "summer",
    "journey",
    "morning",
    "silence",
    "weather",
    "distance",
    "say",
    "make",
    "go",
    "know",
    "take",
    "see",
    "come",
    "think",
    "look",
    "want",
    "give",
    "use",
    "find",
    "tell",
    "ask",
    "seem",
    "feel",
    "try",
    "leave",
    "call",
    "keep",
    "begin",
    "help",
    "show",
    "hear",
    "play",
    "run",
    "move",
    "live",
    "believe",
    "bring",
    "happen",
    "write",
    "provide",
    "sit",
    "stand",
    "lose",
    "pay",
    "meet",
    "include",
    "continue",
    "set",
    "learn",
    "lead",
    "understand",
    "watch",
    "follow",
    "stop",
    "create",
    "speak",
    "read",
    "spend",
    "grow",
    "open",
    "walk",
    "win",
    "offer",
    "remember",
    "consider",
    "appear",
    "buy",
    "wait",
    "serve",
    "die",
    "send",
    "expect",
    "build",
    "stay",
    "fall",
    "reach",
    "remain",
    "suggest",
    "raise",
    "pass",
    "sell",
    "require",
    "report",
    "decide",
    "pull",
    "measure",
    "print",
    "justify",
    "arrange",
    "gather",
    "describe",
    "other",
    "new",
    "good",
    "high",
    "old",
    "great",
    "big",
    "small",
    "large",
    "long",
    "young",
    "different",
    "black",
    "little",
    "important",
    "white",
    "real",
    "best",
    "early",
    "public",
    "able",
    "human",
    "local",
    "late",
    "hard",
    "major",
    "better",
    "economic",
    "strong",
    "possible",
    "whole",
    "free",
    "military",
    "true",
    "federal",
    "international",
    "full",
    "special",
    "easy",
    "clear",
    "recent",
    "certain",
    "personal",
    "open",
    "red",
    "difficult",
    "available",
    "likely",
    "short",
    "single",
    "medical",
    "current",
    "wrong",
    "private",
    "past",
    "foreign",
    "fine",
    "common",
    "poor",
    "natural",
    "significant",
    "similar",
    "hot",
    "dead",
    "central",
    "happy",
    "serious",
    "ready",
    "simple",
    "left",
    "physical",
    "general",
    "environmental",
    "financial",
    "blue",
    "democratic",
    "dark",
    "various",
    "entire",
    "close",
    "legal",
    "religious",
    "cold",
    "final",
    "main",
    "green",
    "nice",
    "huge",
    "popular",
    "traditional",
    "quiet",
    "narrow",
    "patient",
    "careful",
    "ancient",
    "always",
    "often",
    "never",
    "again",
    "still",
    "perhaps",
    "already",
    "together",
    "however",
    "almost",
    "enough",
    "rather",
    "quickly",
    "slowly",
    "certainly",
    "probably",
    "finally",
    "especially",
    "nevertheless",
    "approximately",
    "characteristically",
    "responsibilities",
    "understanding",
    "administration",
    "development",
    "relationship",
    "environment",
    "organization",
    "particularly",
    "information",
    "experience",
    "performance",
    "independence",
};

constexpr int kFunctionCount = sizeof kFunctionWords / sizeof kFunctionWords[0];
constexpr int kContentCount = sizeof kContentWords / sizeof kContentWords[0];

// The generator: splitmix64, small and with good statistics for this use.
struct Random {
  uint64_t state;
};

uint64_t next(Random& g) {
  uint64_t z = (g.state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// A number from lo to hi, both included.
int between(Random& g, int lo, int hi) {
  return lo + static_cast<int>(next(g) % static_cast<uint64_t>(hi - lo + 1));
}

bool chance(Random& g, int percent) {
  return between(g, 1, 100) <= percent;
}

const char* pick_word(Random& g) {
  if (chance(g, 45)) return kFunctionWords[between(g, 0, kFunctionCount - 1)];
  return kContentWords[between(g, 0, kContentCount - 1)];
}

// The three documents being written and the bytes of the MORVA one so far.
struct Output {
  std::FILE* mor;
  std::FILE* roff;
  std::FILE* txt;
  long mor_bytes;
};

void put_all(Output& o, const char* text) {
  std::fputs(text, o.mor);
  std::fputs(text, o.roff);
  o.mor_bytes += static_cast<long>(std::strlen(text));
}

// One paragraph, wrapped into input lines of 60 to 75 columns. Sentences end in a period
// or a question mark; within a line two blanks follow the end of a sentence, as typists do,
// so that every formatter sees where sentences end.
void paragraph(Random& g, Output& o) {
  char line[kLineBytes];
  int len = 0;
  int limit = between(g, kMinLineColumns, kMaxLineColumns);
  bool after_sentence = false;
  int sentences = between(g, 2, 8);
  for (int s = 0; s < sentences; ++s) {
    int words = between(g, 5, 22);
    for (int w = 0; w < words; ++w) {
      char word[32];
      std::snprintf(word, sizeof word, "%s", pick_word(g));
      if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      std::size_t n = std::strlen(word);
      if (w == words - 1)
        word[n++] = chance(g, 8) ? '?' : '.';
      else if (w > 1 && chance(g, 9))
        word[n++] = ',';
      word[n] = 0;
      int gap = len == 0 ? 0 : (after_sentence ? 2 : 1);
      if (len > 0 && len + gap + static_cast<int>(n) > limit) {
        line[len++] = '\n';
        line[len] = 0;
        put_all(o, line);
        std::fputs(line, o.txt);
        len = 0;
        gap = 0;
        limit = between(g, kMinLineColumns, kMaxLineColumns);
      }
      for (int k = 0; k < gap; ++k) line[len++] = ' ';
      std::memcpy(line + len, word, n);
      len += static_cast<int>(n);
      after_sentence = w == words - 1;
    }
  }
  line[len++] = '\n';
  line[len] = 0;
  put_all(o, line);
  std::fputs(line, o.txt);
}

// A heading of two to five capitalised words after its section number.
void heading_text(Random& g, long section, char* out, std::size_t cap) {
  int len = std::snprintf(out, cap, "%ld.", section);
  int words = between(g, 2, 5);
  for (int w = 0; w < words; ++w) {
    const char* word = kContentWords[between(g, 0, kContentCount - 1)];
    len += std::snprintf(out + len, cap - static_cast<std::size_t>(len), " %c%s",
                         word[0] - 'a' + 'A', word + 1);
  }
  std::snprintf(out + len, cap - static_cast<std::size_t>(len), "\n");
}

// The page layout of MORVA's start values in plain groff: page length 66, text from
// column 10 to 70, the header on page line 1, text on lines 4 to 61, the footer on line 64,
// filled and adjusted on both sides, no hyphenation, no blank lines at a page top. The traps
// come first: a request that breaks (.in) would begin the first page before them.
constexpr const char* kRoffSetup =
    ".pl 66v\n"
    ".de hd\n"
    "'sp 1\n"
    ".tl 'MORVA benchmark''Page %'\n"
    "'sp 2\n"
    ".ns\n"
    "..\n"
    ".de fo\n"
    "'sp 2\n"
    ".tl ''- % -''\n"
    "'bp\n"
    "..\n"
    ".wh 0 hd\n"
    ".wh 62v fo\n"
    ".po 0\n"
    ".ll 70n\n"
    ".lt 80n\n"
    ".in 10n\n"
    ".nh\n"
    ".fi\n"
    ".ad b\n";

constexpr const char* kMorvaSetup =
    ".ST 0\n"
    ".HE /MORVA benchmark//Page #/\n"
    ".FO //- # -//\n";

std::FILE* open_output(const char* dir, int size_mb, const char* ext) {
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s/doc-%d.%s", dir, size_mb, ext);
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "morva_gendoc: cannot create %s: %s\n", path, std::strerror(errno));
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IOFBF, kFileBufBytes);
  return f;
}

int close_output(std::FILE* f) {
  return f != nullptr && std::fclose(f) == 0 ? 0 : 1;
}

// Writes the three documents of one size into dir; 0 on success.
int generate(const char* dir, int size_mb) {
  Output o{open_output(dir, size_mb, "mor"), open_output(dir, size_mb, "roff"),
           open_output(dir, size_mb, "txt"), 0};
  if (o.mor == nullptr || o.roff == nullptr || o.txt == nullptr) {
    close_output(o.mor);
    close_output(o.roff);
    close_output(o.txt);
    return 1;
  }
  std::fputs(kMorvaSetup, o.mor);
  std::fputs(kRoffSetup, o.roff);
  o.mor_bytes = static_cast<long>(std::strlen(kMorvaSetup));

  Random g{kSeed};
  const long target = size_mb * kBytesPerMb;
  long section = 0;
  bool first_paragraph = true;
  while (o.mor_bytes < target) {
    char head[kLineBytes];
    heading_text(g, ++section, head, sizeof head);
    if (section > 1) put_all(o, "\n");
    std::fputs(".NE 4\n.CE 1\n", o.mor);
    std::fputs(".ne 4\n.ce 1\n", o.roff);
    o.mor_bytes += 12;
    put_all(o, head);
    int paragraphs = between(g, 4, 10);
    for (int p = 0; p < paragraphs && (p == 0 || o.mor_bytes < target); ++p) {
      put_all(o, "\n");
      if (!first_paragraph) std::fputs("\n", o.txt);
      first_paragraph = false;
      paragraph(g, o);
    }
  }
  int failed = close_output(o.mor) | close_output(o.roff) | close_output(o.txt);
  if (failed) std::fprintf(stderr, "morva_gendoc: writing the documents failed\n");
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: morva_gendoc DIR SIZE_MB...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    long size = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != 0 || size < 1 || size > kMaxSizeMb) {
      std::fprintf(stderr, "morva_gendoc: bad size %s (1 to %d MB)\n", argv[i], kMaxSizeMb);
      return 2;
    }
    if (generate(argv[1], static_cast<int>(size)) != 0) return 1;
  }
  return 0;
}
