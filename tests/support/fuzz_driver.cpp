// Runs a fuzz target once over every file of the folders or files named on the command
// line, so that the seed corpus is exercised by ordinary (and sanitized) builds.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int run_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!plat::read_whole_file(path, bytes)) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

int main(int argc, char** argv) {
  int failures = 0, runs = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    if (::stat(argv[i], &st) != 0) {
      std::fprintf(stderr, "no such input %s\n", argv[i]);
      ++failures;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      failures += run_file(argv[i]);
      ++runs;
      continue;
    }
    std::vector<std::string> names;
    plat::list_files_with_suffix(argv[i], "", names);
    for (const std::string& n : names) {
      failures += run_file(plat::join_path(argv[i], n));
      ++runs;
    }
  }
  std::printf("%d inputs run\n", runs);
  return failures ? 1 : 0;
}
