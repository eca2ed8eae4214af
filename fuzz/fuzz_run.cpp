// Whole runs in a sandbox folder for the fuzz targets.
#include "fuzz_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "driver/driver.h"
#include "platform/sandbox.h"

namespace morva::fuzz {

namespace {

constexpr int kMaxArgs = 8;         // arguments taken from the fuzzer's bytes
constexpr std::size_t kMaxFile = 4096;  // bytes of each of the two small files

void write_file(const std::string& path, const std::string& data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, data.data(), data.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace

int run_in_sandbox(const Input& in) {
  char tmpl[] = "/tmp/morva-fuzz-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  std::string root = tmpl;
  for (const auto& [name, data] : in.files) write_file(root + "/" + name, data);
  SandboxPlatform platform(root, "");
  platform.keep_output = false;
  std::vector<std::string> args = {"morva"};
  args.insert(args.end(), in.args.begin(), in.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = run_program(platform, static_cast<int>(args.size()), argv.data());
  std::filesystem::remove_all(root);
  return status;
}

Input document_input(const uint8_t* data, std::size_t size) {
  Input in;
  in.files.emplace_back("IN.TXT", std::string(reinterpret_cast<const char*>(data), size));
  in.args = {"IN.TXT", "+&OUT.TXT"};
  return in;
}

// The bytes are cut at NULs: the first two pieces are the files A and B, the next ones (at
// most eight) the arguments.
Input command_line_input(const uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
      if (pieces.size() > 2 + kMaxArgs) break;
    } else {
      pieces.back() += static_cast<char>(data[i]);
    }
  }
  Input in;
  in.files.emplace_back("A", pieces[0].substr(0, kMaxFile));
  in.files.emplace_back("B", pieces.size() > 1 ? pieces[1].substr(0, kMaxFile) : "");
  for (std::size_t i = 2; i < pieces.size() && in.args.size() < kMaxArgs; ++i)
    in.args.push_back(pieces[i]);
  return in;
}

}  // namespace morva::fuzz
