// File names inside documents come from outside: splitting any bytes must be safe and
// must give back parts that put together make the input again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  plat::PathParts p = plat::split_path(s);
  if (p.drive + p.dir + p.name + p.ext != s) std::abort();
  return 0;
}
