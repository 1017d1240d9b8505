#pragma once
// The class registry: every class descriptor of the process, with the name of the library it
// came from, in registration order. Objects of a document are created through it by class
// identifier. It owns the plug-in libraries its folder scan loaded.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sdk/class_desc.hpp"
#include "sdk/class_id.hpp"

class DataObjectC;
class PluginDllC;

class ClassRegistryC {
 public:
  ClassRegistryC() = default;
  ClassRegistryC(const ClassRegistryC&) = delete;
  ClassRegistryC& operator=(const ClassRegistryC&) = delete;
  // Frees every library the folder scan loaded, then forgets the entries.
  virtual ~ClassRegistryC();

  // Binds every "*.dll" file of `folder`, in sorted name order, and registers the descriptors
  // of each library that has the four functions and interface version 7. Each step is a
  // debugger line; a library that fails is skipped. The working directory is left alone.
  // 0, or -1 when the folder cannot be read (nothing is loaded then).
  virtual int32_t load_plugins(const std::string& folder);
  // Appends a descriptor compiled into the executable (library name "<internal>"); null is
  // ignored, so every entry has a descriptor.
  virtual void add_class(PluginClass::ClassDescC* desc);
  // A new object of the first registered class with this identifier, owned by the caller;
  // null when no class has it.
  virtual DataObjectC* create(const ClassUidC& uid);
  virtual uint32_t get_class_count();
  // The first registered descriptor with this identifier, or null.
  virtual PluginClass::ClassDescC* find_class(const ClassUidC& uid);
  // Null for an index outside the entries.
  virtual PluginClass::ClassDescC* get_class(uint32_t index);
  // The file name of the library entry `index` came from, "<internal>", or null for an index
  // outside the entries.
  virtual const char* get_dll_name(uint32_t index);

 private:
  struct EntryC {
    PluginClass::ClassDescC* desc;
    std::string dll_name;
  };

  std::vector<PluginDllC*> dlls_;
  // A deque never moves its elements, so the names get_dll_name hands out stay valid while
  // classes are added.
  std::deque<EntryC> entries_;
};
