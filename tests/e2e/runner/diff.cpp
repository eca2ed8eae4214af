// Line differences for failing cases: a shortest edit script of lines (Myers' greedy method,
// bounded), printed as unified diff hunks with the control bytes of every line made visible.
#include "diff.h"

#include <cstdio>

namespace e2e {

namespace {

constexpr int kContext = 3;             // lines of context around a change
constexpr int kMaxEdits = 2000;         // edit distance searched before giving up on alignment
constexpr std::size_t kMaxShown = 400;  // diff lines printed before the rest is cut

enum class Op { kSame, kDel, kIns };

struct Edit {
  Op op;
  int a;  // line index in the expected lines (for kSame and kDel)
  int b;  // line index in the actual lines (for kSame and kIns)
};

// The shortest edit script from a to b, or, when it is longer than kMaxEdits, one that keeps
// only the common first and last lines.
std::vector<Edit> edit_script(const std::vector<std::string>& a,
                              const std::vector<std::string>& b) {
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  const int max = n + m;
  std::vector<int> v(2 * static_cast<std::size_t>(max) + 3, 0);
  const int off = max + 1;
  std::vector<std::vector<int>> trace;  // trace[d][k + d]: furthest x on diagonal k after d edits
  int found = -1;
  for (int d = 0; d <= max && d <= kMaxEdits && found < 0; ++d) {
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1]
                                                                       : v[off + k - 1] + 1;
      int y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      v[off + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    if (found < 0) trace.emplace_back(v.begin() + off - d, v.begin() + off + d + 1);
  }
  std::vector<Edit> rev;
  if (found < 0) {
    int pre = 0, suf = 0;
    while (pre < n && pre < m && a[pre] == b[pre]) ++pre;
    while (suf < n - pre && suf < m - pre && a[n - 1 - suf] == b[m - 1 - suf]) ++suf;
    std::vector<Edit> out;
    for (int i = 0; i < pre; ++i) out.push_back({Op::kSame, i, i});
    for (int i = pre; i < n - suf; ++i) out.push_back({Op::kDel, i, 0});
    for (int j = pre; j < m - suf; ++j) out.push_back({Op::kIns, 0, j});
    for (int i = 0; i < suf; ++i) out.push_back({Op::kSame, n - suf + i, m - suf + i});
    return out;
  }
  int x = n, y = m;
  for (int d = found; d > 0; --d) {
    const std::vector<int>& prev = trace[d - 1];  // indexed k + (d - 1)
    int k = x - y;
    auto at = [&](int kk) { return prev[kk + d - 1]; };
    int pk = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
    int px = at(pk), py = px - pk;
    int sx = pk == k + 1 ? px : px + 1;  // where the snake of this step began
    while (x > sx) rev.push_back({Op::kSame, --x, --y});
    if (pk == k + 1)
      rev.push_back({Op::kIns, 0, py});
    else
      rev.push_back({Op::kDel, px, 0});
    x = px;
    y = py;
  }
  while (x > 0) rev.push_back({Op::kSame, --x, --y});
  return std::vector<Edit>(rev.rbegin(), rev.rend());
}

std::string range(int start, int count) {
  // Lines are numbered from 1; an empty range names the line before it.
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

}  // namespace

std::string visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r':
        out += "<CR>";
        break;
      case '\n':
        out += "<LF>";
        break;
      case '\f':
        out += "<FF>";
        break;
      case '\a':
        out += "<BEL>";
        break;
      case 26:
        out += "<^Z>";
        break;
      case 27:
        out += "<ESC>";
        break;
      case 0:
        out += "<NUL>";
        break;
      default:
        if (c < 32 || c >= 127) {
          char tag[8];
          std::snprintf(tag, sizeof tag, "<x%02X>", c);
          out += tag;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::vector<std::string> split_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t lf = bytes.find('\n', pos);
    std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string unified_diff(const std::string& expected, const std::string& actual,
                         const std::string& expected_label, const std::string& actual_label) {
  if (expected == actual) return "";
  std::vector<std::string> a = split_lines(expected), b = split_lines(actual);
  std::vector<Edit> script = edit_script(a, b);
  std::string out = "--- " + expected_label + "\n+++ " + actual_label + "\n";
  std::size_t shown = 0;
  const int total = static_cast<int>(script.size());
  int i = 0;
  while (i < total) {
    while (i < total && script[i].op == Op::kSame) ++i;
    if (i == total) break;
    // A hunk: from kContext lines before this change to kContext lines after the last change
    // that lies within 2 * kContext unchanged lines of the one before.
    int start = i - kContext < 0 ? 0 : i - kContext;
    while (start < i && script[start].op != Op::kSame) ++start;
    int end = i;
    for (;;) {
      while (end < total && script[end].op != Op::kSame) ++end;
      int same = 0;
      while (end + same < total && script[end + same].op == Op::kSame) ++same;
      if (end + same < total && same <= 2 * kContext) {
        end += same;
        continue;
      }
      end += same < kContext ? same : kContext;
      break;
    }
    int a0 = -1, b0 = -1, na = 0, nb = 0;
    for (int j = start; j < end; ++j) {
      const Edit& e = script[j];
      if (e.op != Op::kIns) {
        if (a0 < 0) a0 = e.a;
        ++na;
      }
      if (e.op != Op::kDel) {
        if (b0 < 0) b0 = e.b;
        ++nb;
      }
    }
    // Where a side has no line in the hunk, its position is that of the lines before it.
    if (a0 < 0) {
      a0 = 0;
      for (int j = start - 1; j >= 0; --j)
        if (script[j].op != Op::kIns) {
          a0 = script[j].a + 1;
          break;
        }
    }
    if (b0 < 0) {
      b0 = 0;
      for (int j = start - 1; j >= 0; --j)
        if (script[j].op != Op::kDel) {
          b0 = script[j].b + 1;
          break;
        }
    }
    out += "@@ -" + range(a0, na) + " +" + range(b0, nb) + " @@\n";
    for (int j = start; j < end; ++j) {
      if (shown == kMaxShown) {
        out += "... (diff cut after " + std::to_string(kMaxShown) + " lines)\n";
        return out;
      }
      const Edit& e = script[j];
      if (e.op == Op::kSame)
        out += " " + visible(a[e.a]) + "\n";
      else if (e.op == Op::kDel)
        out += "-" + visible(a[e.a]) + "\n";
      else
        out += "+" + visible(b[e.b]) + "\n";
      ++shown;
    }
    i = end;
  }
  return out;
}

}  // namespace e2e
