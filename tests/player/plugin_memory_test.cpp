// Plug-in libraries carried as resources, mapped from memory and bound by export position as
// the launcher binds them: get_classdesc at position 1, get_classdesc_count at position 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "launcher/mem_image.hpp"
#include "platform/resources.hpp"
#include "player/class_registry.hpp"
#include "sdk/plugin_api.hpp"
#include "tests/player/registry_fixtures/fixture_class.hpp"

namespace {

const char* position(uintptr_t i) { return reinterpret_cast<const char*>(i); }

template <class F>
F proc(void* module, const char* name_or_position) {
  return reinterpret_cast<F>(image_get_proc(module, name_or_position));
}

// A library of the resources, mapped with its initialisers run.
class MappedLibrary {
 public:
  explicit MappedLibrary(const char* name) {
    const plat::Blob blob = plat::load_resource("DLL", name);
    if (blob.data) module_ = image_map(blob.data, blob.size, 0);
  }
  ~MappedLibrary() { image_free(module_); }
  void* module() const { return module_; }

 private:
  void* module_ = nullptr;
};

// Registers every descriptor of the library, the count asked again before each index.
void register_classes(void* module, ClassRegistryC& registry) {
  auto classdesc = proc<GetClassDescFn>(module, position(1));
  auto count = proc<GetClassDescCountFn>(module, position(2));
  ASSERT_NE(classdesc, nullptr);
  ASSERT_NE(count, nullptr);
  for (int32_t i = 0; i < count(); ++i)
    if (PluginClass::ClassDescC* desc = classdesc(i)) registry.add_class(desc);
}

TEST(PluginFromMemory, OutsideLibrariesBindByPositionAndByName) {
  for (const char* name : {"blurplugin.dll", "plasma.dll", "kvr_scr.dll"}) {
    SCOPED_TRACE(name);
    MappedLibrary library(name);
    void* module = library.module();
    ASSERT_NE(module, nullptr);
    const char* const names[] = {"get_api_version", "get_classdesc", "get_classdesc_count",
                                 "get_dll_name"};
    for (uintptr_t i = 0; i < 4; ++i) {
      EXPECT_NE(image_get_proc(module, position(i)), nullptr) << names[i];
      EXPECT_EQ(image_get_proc(module, position(i)), image_get_proc(module, names[i]));
    }
    EXPECT_EQ(image_get_proc(module, position(4)), nullptr);  // nothing else is exported
    EXPECT_EQ(proc<GetApiVersionFn>(module, position(0))(), PLUGIN_API_VERSION);
    EXPECT_EQ(std::string(proc<GetDllNameFn>(module, position(3))()).rfind(name, 0), 0u);
    ClassRegistryC registry;
    register_classes(module, registry);
    // Each library's effect; "plasma.dll" also its effect-file importer.
    EXPECT_EQ(registry.get_class_count(), std::string(name) == "plasma.dll" ? 2u : 1u);
  }
}

TEST(PluginFromMemory, DescriptorsOfAMappedLibraryCreateItsObjects) {
  MappedLibrary library("plain.dll");
  ASSERT_NE(library.module(), nullptr);
  ClassRegistryC registry;
  register_classes(library.module(), registry);
  ASSERT_EQ(registry.get_class_count(), 2u);  // the null descriptor at index 1 is skipped
  EXPECT_STREQ(registry.get_class(1)->get_name(), "Plain third");
  EXPECT_STREQ(registry.get_dll_name(0), "<internal>");
  DataObjectC* object = registry.create(FIXTURE_SHARED_UID);
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(static_cast<FixtureObjectC*>(object)->origin(), "Plain first");
  DataObjectC::release(object);
}

}  // namespace
