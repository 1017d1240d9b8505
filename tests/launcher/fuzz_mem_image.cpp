// Maps arbitrary bytes as a library image, binding only (nothing of the image runs), and
// looks up its exports. The libraries an image names are never opened: each gets a stand-in
// handle with no symbols, so the run exercises the loader alone and no other library's
// initialisers (symbols not defined by the image come from the global scope or stay
// unresolved).
#include <cstddef>
#include <cstdint>

#include "launcher/mem_image.hpp"
#include "platform/debug.hpp"

namespace {

void discard(const char*, void*) {}

int g_stand_in = 0;
void* open_stand_in(const char*) { return &g_stand_in; }
void* no_symbol(void*, const char*, const char*) { return nullptr; }
void close_stand_in(void*) {}
constexpr ImageLibraries kStandIns = {open_stand_in, no_symbol, close_stand_in};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready =
      (plat::set_debug_sink(discard, nullptr), image_set_libraries(&kStandIns), true);
  (void)ready;
  void* module = image_map(data, size, 1);
  if (!module) return 0;
  for (uintptr_t position = 0; position < 6; ++position)
    image_get_proc(module, reinterpret_cast<const char*>(position));
  image_get_proc(module, "get_classdesc");
  image_get_proc(module, "no such export");
  image_free(module);
  return 0;
}
