// Two whole runs, one after the other in one process: nothing of the first leaks into the
// second, and a diversion file written by one run is read back by the next exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/sandbox.h"

namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    char tmpl[] = "/tmp/morva-runs-XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  ~Folder() { fs::remove_all(root_); }
  void write(const std::string& name, const std::string& data) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << data;
  }
  std::string read(const std::string& name) {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // One run; returns its standard output.
  std::string run(std::vector<std::string> args, int* status = nullptr) {
    morva::SandboxPlatform p(root_);
    args.insert(args.begin(), "morva");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int s = morva::run_program(p, static_cast<int>(args.size()), argv.data());
    if (status) *status = s;
    return p.out;
  }

 private:
  std::string root_;
};

TEST(TwoRuns, SecondRunStartsFresh) {
  Folder f;
  f.write("a", ".ST 0\n.RM 30\n.HE /head #//\n.DS /n/value/\n.BP 7\nWords \\n\\.\n");
  f.write("b", ".ST 0\nWords \\n\\.\n");
  f.write("c", ".ST 0\nWords value.\n");
  int status;
  f.run({"a"}, &status);
  EXPECT_EQ(status, 0);
  // The string, margin, title and page number of the first run are gone in the second: the
  // name is asked for (standard input is empty, so it stands for itself).
  std::string second = f.run({"b"}, &status);
  EXPECT_EQ(status, 0);
  std::string fresh = f.run({"c"});
  EXPECT_NE(second, fresh);
  f.write("d", ".ST 0\nWords n.\n");
  EXPECT_EQ(second, f.run({"d"}));
}

TEST(TwoRuns, DiversionFileIsReadBackExactly) {
  Folder f;
  std::string lines = "first line\n  indented \\#\\ line\n\n.SP 2\nlast^Hx line ~a\n";
  f.write("write", ".ST 0\n.DI saved\n" + lines + ".ED\n");
  int status;
  f.run({"write"}, &status);
  EXPECT_EQ(status, 0);
  std::string saved = f.read("SAVED");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.back(), '\x1a');  // closed at the end of the run with its end mark

  // Formatting the diversion in a second run gives what the lines themselves give (the
  // substitution of \#\ was made when the lines were diverted, before any page: 1).
  f.write("front", ".ST 0\n.NF\n");
  std::string via_file = f.run({"front", "SAVED"});
  f.write("direct", ".ST 0\n.NF\nfirst line\n  indented 1 line\n\n.SP 2\nlast^Hx line ~a\n");
  std::string direct = f.run({"direct"});
  EXPECT_EQ(via_file, direct);
  EXPECT_NE(via_file.find("first line"), std::string::npos);
}

}  // namespace
