/*
 * Binds libraries and media to the player at start-up. A plug-in library is mapped from a resource
 * or opened from a file, its two descriptor functions are looked up, and the descriptors they
 * return are added to the player. Classes compiled into the program need no loading and are only
 * gathered in order. A step that fails goes to fatal_error, so callers get no status to check.
 */
#include "launcher/startup.hpp"

#include <cstdio>
#include <cstdlib>

#include "gldevice/gldevice_classes.hpp"
#include "launcher/launcher.hpp"
#include "launcher/mem_image.hpp"
#include "platform/dynlib.hpp"
#include "platform/resources.hpp"
#include "platform/window.hpp"
#include "player/fmod_binding.hpp"
#include "player/player.hpp"
#include "plugins/hox/hox_classes.hpp"
#include "plugins/image/image_classes.hpp"
#include "plugins/image/png_image.hpp"
#include "sdk/plugin_api.hpp"

namespace {

// Positions among a mapped library's exports sorted by name.
const char* const CLASSDESC_POSITION = reinterpret_cast<const char*>(1);
// The positions depend on the whole export list: with get_api_version, get_classdesc,
// get_classdesc_count and get_dll_name they sort to 0, 1, 2 and 3. Another export that sorts
// before these two would shift them.
const char* const CLASSDESC_COUNT_POSITION = reinterpret_cast<const char*>(2);

[[noreturn]] void library_not_loaded(const char* name) {
  char text[300];
  std::snprintf(text, sizeof text, "%s failed to be loaded.", name);
  fatal_error(text, 1);
}

// Registers every descriptor the library returns; the count is asked again before each one.
void register_classes(const char* name, GetClassDescFn get_classdesc,
                      GetClassDescCountFn get_classdesc_count, PlayerC& player) {
  // A library without the two functions cannot be used at all.
  if (!get_classdesc || !get_classdesc_count) library_not_loaded(name);
  // A null descriptor is skipped and does not end the loop.
  for (int32_t i = 0; i < get_classdesc_count(); ++i)
    if (PluginClass::ClassDescC* desc = get_classdesc(i)) player.add_class(desc);
}

void* image_symbol(void* module, const char* name) { return image_get_proc(module, name); }

}  // namespace

void load_plugin_resource(const char* name, PlayerC& player) {
  // A resource without data takes the same error path as an image that cannot be mapped. The
  // handle is not kept, so the library stays mapped after the call.
  const plat::Blob blob = plat::load_resource(LIBRARY_RESOURCE_TYPE, name);
  void* module = blob.data ? image_map(blob.data, blob.size, 0) : nullptr;
  if (!module) library_not_loaded(name);
  register_classes(name,
                   reinterpret_cast<GetClassDescFn>(image_get_proc(module, CLASSDESC_POSITION)),
                   reinterpret_cast<GetClassDescCountFn>(
                       image_get_proc(module, CLASSDESC_COUNT_POSITION)),
                   player);
}

void load_plugin_file(const char* name, PlayerC& player) {
  plat::DynLib* lib = plat::dynlib_open(name);
  if (!lib) library_not_loaded(name);
  register_classes(name,
                   reinterpret_cast<GetClassDescFn>(plat::dynlib_symbol(lib, "get_classdesc")),
                   reinterpret_cast<GetClassDescCountFn>(
                       plat::dynlib_symbol(lib, "get_classdesc_count")),
                   player);
}

void load_sound_library(bool from_disk) {
  bool bound = false;
  if (from_disk) {
    plat::DynLib* lib = plat::dynlib_open(SOUND_LIBRARY);
    if (!lib) fatal_error("fmod.dll failed to be loaded.", 1);
    bound = bind_fmod_module(lib);
  } else {
    const plat::Blob blob = plat::load_resource(LIBRARY_RESOURCE_TYPE, SOUND_LIBRARY);
    void* module = blob.data ? image_map(blob.data, blob.size, 0) : nullptr;
    if (!module) fatal_error("fmod.dll failed to be loaded.", 1);
    // The binder looks names up through image_symbol, because the system loader's lookup does not
    // know an image mapped by image_map.
    bound = bind_fmod_image(module, image_symbol);
  }
  if (!bound) fatal_error("fmod.dll failed to be initialized.", 1);
}

std::vector<PluginClass::ClassDescC*> builtin_classes() {
  std::vector<PluginClass::ClassDescC*> classes = gldevice_classes();
  // The HOX scene importer and the HOX player effect come after the PNG importer and before
  // the image effect.
  for (PluginClass::ClassDescC* desc : image_classes()) {
    // The PNG importer itself is pushed first, then the HOX classes, so for image classes A, PNG,
    // B the result ends in A, PNG, HOX, B.
    classes.push_back(desc);
    if (desc->get_class_uid() == CLASS_UID_PNG_IMAGE)
      for (PluginClass::ClassDescC* hox : hox_classes()) classes.push_back(hox);
  }
  return classes;
}

void read_music_file(const char* file_name, const void*& data, uint32_t& size) {
  std::FILE* file = std::fopen(file_name, "rb");
  if (!file) fatal_error("loading music failed.", 10);
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  // The block is the player's for the whole run.
  void* block =
      length >= 0 && length <= long(UINT32_MAX) ? std::malloc(size_t(length) + 1) : nullptr;
  // The extra byte in the allocation gives an empty file a real block too, so it counts as read,
  // with size 0. A failed seek leaves length at -1, which gives no block and ends in the error
  // below.
  const bool read = block && std::fseek(file, 0, SEEK_SET) == 0 &&
                    std::fread(block, 1, size_t(length), file) == size_t(length);
  std::fclose(file);
  if (!read) fatal_error("loading music failed.", 10);
  data = block;
  size = uint32_t(length);
}

void hide_cursor() {
  int count = plat::show_cursor(false);
  for (int i = 0; i < 100 && count > 0; ++i) count = plat::show_cursor(false);
}

void show_cursor() {
  int count = plat::show_cursor(true);
  // Stops at the first count of 0 or more; the cap ends the loop even if the count stays negative.
  for (int i = 0; i < 100 && count < 0; ++i) count = plat::show_cursor(true);
}
