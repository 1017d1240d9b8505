#include "platform/resources.hpp"

#include "platform/fs.hpp"

namespace {

struct ResourceEntry {
  const char* type;
  const char* name;
  const uint8_t* data;
  uint64_t size;
};

}  // namespace

// Defined by the generated resource file of an executable that embeds resources; weak, so
// that a program without any links and simply finds nothing.
extern "C" {
extern const ResourceEntry plat_resource_table[] __attribute__((weak));
extern const uint64_t plat_resource_count __attribute__((weak));
}

namespace plat {

Blob load_resource(const char* type, const char* name) {
  if (!type || !name || !&plat_resource_count || !plat_resource_table) return {nullptr, 0};
  for (uint64_t i = 0; i < plat_resource_count; ++i) {
    const ResourceEntry& e = plat_resource_table[i];
    if (iequals_ascii(e.type, type) && iequals_ascii(e.name, name))
      return {e.data, static_cast<size_t>(e.size)};
  }
  return {nullptr, 0};
}

}  // namespace plat
