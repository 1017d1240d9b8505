// Maps arbitrary bytes as a library image, binding only (nothing of the image runs), and
// looks up its exports.
#include <cstddef>
#include <cstdint>

#include "launcher/mem_image.hpp"
#include "platform/debug.hpp"

namespace {
void discard(const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (plat::set_debug_sink(discard, nullptr), true);
  (void)quiet;
  void* module = image_map(data, size, 1);
  if (!module) return 0;
  for (uintptr_t position = 0; position < 6; ++position)
    image_get_proc(module, reinterpret_cast<const char*>(position));
  image_get_proc(module, "get_classdesc");
  image_get_proc(module, "no such export");
  image_free(module);
  return 0;
}
