/*
 * Keeps one list of class descriptors, filled from the plug-in libraries of a folder and from
 * classes registered directly, and answers lookups by identifier or by index from it. Searches run
 * from the front, so the class registered earlier wins. The list holds plain pointers obtained
 * from the libraries, so accepted libraries are kept until the registry itself is destroyed.
 */
#include "player/class_registry.hpp"

#include "platform/debug.hpp"
#include "platform/fs.hpp"
#include "player/plugin_dll.hpp"
#include "sdk/plugin_api.hpp"

ClassRegistryC::~ClassRegistryC() {
  for (PluginDllC* dll : dlls_) delete dll;
  dlls_.clear();
  entries_.clear();
}

int32_t ClassRegistryC::load_plugins(const std::string& folder) {
  std::vector<std::string> names;
  if (!plat::list_files_with_suffix(folder, ".dll", names)) return -1;
  for (const std::string& name : names) {
    plat::debug_printf("Loading plugin %s...\n", name.c_str());
    PluginDllC* dll = new PluginDllC;
    if (!dll->load(plat::join_path(folder, name))) {
      plat::debug_out("Failed.\n");
      delete dll;
      continue;
    }
    const uint32_t version = static_cast<uint32_t>(dll->get_api_version());
    // The high 16 bits are printed before the dot and the low 16 after it, so 7 appears as 0.7;
    // the check below compares the whole value.
    plat::debug_printf("API version: %d.%d\n", int(version >> 16), int(version & 0xFFFF));
    if (version != PLUGIN_API_VERSION) {
      plat::debug_out("Failed.\n");
      delete dll;
      continue;
    }
    plat::debug_printf("%d classes\n", int(dll->get_classdesc_count()));
    for (int32_t i = 0; i < dll->get_classdesc_count(); ++i) {
      PluginClass::ClassDescC* desc = dll->get_classdesc(i);
      // A null descriptor gets no entry because find_class dereferences desc unchecked, so fewer
      // entries may be added than the count just printed.
      if (!desc) continue;
      const char* class_name = desc->get_name();
      plat::debug_printf(" * %s\n", class_name ? class_name : "");
      entries_.push_back({desc, name});
    }
    dlls_.push_back(dll);
  }
  return 0;
}

void ClassRegistryC::add_class(PluginClass::ClassDescC* desc) {
  if (desc) entries_.push_back({desc, "<internal>"});
}

DataObjectC* ClassRegistryC::create(const ClassUidC& uid) {
  PluginClass::ClassDescC* desc = find_class(uid);
  return desc ? desc->create() : nullptr;
}

uint32_t ClassRegistryC::get_class_count() { return static_cast<uint32_t>(entries_.size()); }

PluginClass::ClassDescC* ClassRegistryC::find_class(const ClassUidC& uid) {
  // With one identifier registered at index 0 and again at index 3, index 0 is returned and the
  // other is reachable only through get_class.
  for (const EntryC& e : entries_)
    if (e.desc->get_class_uid() == uid) return e.desc;
  return nullptr;
}

PluginClass::ClassDescC* ClassRegistryC::get_class(uint32_t index) {
  return index < entries_.size() ? entries_[index].desc : nullptr;
}

const char* ClassRegistryC::get_dll_name(uint32_t index) {
  return index < entries_.size() ? entries_[index].dll_name.c_str() : nullptr;
}
