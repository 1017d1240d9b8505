// "kvr_ps.dll" as the player meets it: mapped from the executable's resources by the
// in-memory loader, or opened from disk by the system loader. Either way it reports interface
// version 7 and one descriptor, and the effect made through that descriptor works through
// the SDK's interfaces alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ParticleSystem/particle_system_effect.hpp"
#include "launcher/mem_image.hpp"
#include "platform/dynlib.hpp"
#include "platform/resources.hpp"
#include "player/chunk_writer.hpp"
#include "player/class_registry.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "sdk/plugin_api.hpp"

namespace {

// The library's four functions, however it was loaded.
struct BoundLibrary {
  GetApiVersionFn version = nullptr;
  GetClassDescFn classdesc = nullptr;
  GetClassDescCountFn count = nullptr;
  GetDllNameFn dll_name = nullptr;
  std::function<void*(const char*)> symbol;  // any other export
  std::function<void()> close;
};

// Null stays null through the cast, so a missing export shows up in the SetUp assertion and not as
// a bad call.
template <class F>
F as(void* address) {
  return reinterpret_cast<F>(address);
}

// The four exports are looked up before the lookup function is moved into the struct; after the
// move the local one must not be called.
BoundLibrary bind(std::function<void*(const char*)> symbol, std::function<void()> close) {
  BoundLibrary lib;
  lib.version = as<GetApiVersionFn>(symbol("get_api_version"));
  lib.classdesc = as<GetClassDescFn>(symbol("get_classdesc"));
  lib.count = as<GetClassDescCountFn>(symbol("get_classdesc_count"));
  lib.dll_name = as<GetDllNameFn>(symbol("get_dll_name"));
  lib.symbol = std::move(symbol);
  lib.close = std::move(close);
  return lib;
}

BoundLibrary from_memory() {
  const plat::Blob blob = plat::load_resource("DLL", "kvr_ps.dll");
  void* module = blob.data ? image_map(blob.data, blob.size, 0) : nullptr;
  // A failed load gives a library with null pointers and no close function, which SetUp then
  // reports.
  if (!module) return {};
  // Both lambdas capture the module handle by value, so the mapping stays usable after this
  // function returns and ends only when close is called.
  return bind([module](const char* name) { return image_get_proc(module, name); },
              [module] { image_free(module); });
}

BoundLibrary from_disk() {
  plat::DynLib* lib = plat::dynlib_open(KVR_PS_PATH);
  if (!lib) return {};
  return bind([lib](const char* name) { return plat::dynlib_symbol(lib, name); },
              [lib] { plat::dynlib_close(lib); });
}

std::vector<uint8_t> saved(LayerEffectC& effect) {
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  EXPECT_EQ(effect.save(&writer), CHUNK_OK);
  return writer.get_data();
}

// The test parameter is the loader function itself, so each test loads its own library in SetUp
// and closes it in TearDown.
class KvrPsLibrary : public ::testing::TestWithParam<BoundLibrary (*)()> {
 protected:
  void SetUp() override {
    lib_ = GetParam()();
    // A fatal failure here skips the test body, so the tests may call the four pointers unchecked.
    ASSERT_TRUE(lib_.version && lib_.classdesc && lib_.count && lib_.dll_name);
  }
  void TearDown() override {
    // TearDown runs even after SetUp failed, and calling an empty std::function would throw.
    if (lib_.close) lib_.close();
  }
  BoundLibrary lib_;
};

TEST_P(KvrPsLibrary, ReportsVersionSevenAndOneDescriptor) {
  EXPECT_EQ(lib_.version(), 7);
  EXPECT_EQ(lib_.count(), 1);
  // With a count of 1 only index 0 is valid; the index on either side of it must give null.
  EXPECT_EQ(lib_.classdesc(1), nullptr);
  EXPECT_EQ(lib_.classdesc(-1), nullptr);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test and
  // the rest of the name is free.
  EXPECT_EQ(std::string(lib_.dll_name()).rfind("ParticleSystem.dll - Particle System", 0), 0u);
  // The SDK's own names stay inside the library.
  EXPECT_EQ(lib_.symbol("_ZN21ParticleSystemEffectC6renderEiP10DeviceSetCP9TimeBaseC"), nullptr);

  PluginClass::ClassDescC* desc = lib_.classdesc(0);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->get_class_type(), CLASS_TYPE_EFFECT);
  EXPECT_TRUE(desc->get_class_uid() == ClassUidC(0xFFFE6187, 0x5EFF4D55));
  EXPECT_TRUE(desc->get_class_kind() == CLASS_KIND_EFFECT);
  EXPECT_STREQ(desc->get_name(), "Particle System");
  EXPECT_STREQ(desc->get_description(), "Particle System Effect");
  EXPECT_EQ(desc->get_extension_count(), 0);
  EXPECT_EQ(desc->get_extension(0), nullptr);
  EXPECT_EQ(desc->get_required_device_count(), 1);
  EXPECT_TRUE(desc->get_required_device(0) == CLASS_UID_OPENGL_DEVICE);
  // One device is required, so index 1 lies past the end and gives the null class id.
  EXPECT_TRUE(desc->get_required_device(1) == CLASS_UID_NULL);
}

TEST_P(KvrPsLibrary, EffectCreatedByClassIdWorksAcrossTheBoundary) {
  ClassRegistryC registry;
  registry.add_class(lib_.classdesc(0));
  DataObjectC* object = registry.create(PARTICLE_SYSTEM_UID);
  ASSERT_NE(object, nullptr);
  auto* effect = static_cast<LayerEffectC*>(object);
  EXPECT_STREQ(effect->get_class_name(), "Particle System");
  ASSERT_EQ(effect->get_group_count(), 5);
  EXPECT_STREQ(effect->get_group(2)->get_name(), "Explosion");
  EXPECT_STREQ(effect->get_default_param(DEFAULT_PARAM_ROTATION)->get_name(), "Rotation");
  // Neither a device set nor a time base is passed; the bounding box and hit test must still
  // answer afterwards.
  effect->render(100, nullptr, nullptr);
  EXPECT_NEAR(effect->get_bbox().corner[1].x, 25, 1e-5f);
  EXPECT_TRUE(effect->hit_test({0, 0}));

  // Saved through the host's writer, it gives the bytes of the effect built here.
  ParticleSystemEffectC here;
  EXPECT_EQ(saved(*effect), saved(here));
  // The object's code lives in the library, so it must be released before TearDown closes that
  // library.
  DataObjectC::release(object);
}

INSTANTIATE_TEST_SUITE_P(Loaders, KvrPsLibrary, ::testing::Values(&from_memory, &from_disk),
                         [](const auto& info) {
                           // The index follows the order in Values above; swapping the loaders
                           // there would swap the test names.
                           return info.index == 0 ? std::string("FromMemory")
                                                  : std::string("FromDisk");
                         });

// The four names are in alphabetical order, and ordinals 0 to 3 follow that order.
TEST(KvrPsLibraryImage, ExportsTheFourFunctionsInOrdinalOrderAndNothingElse) {
  const plat::Blob blob = plat::load_resource("DLL", "kvr_ps.dll");
  ASSERT_NE(blob.data, nullptr);
  void* module = image_map(blob.data, blob.size, 0);
  ASSERT_NE(module, nullptr);
  const char* const names[] = {"get_api_version", "get_classdesc", "get_classdesc_count",
                               "get_dll_name"};
  for (uintptr_t i = 0; i < 4; ++i) {
    // An ordinal travels as the pointer value itself, not as the address of a string; ordinal 2
    // must find the same function as "get_classdesc_count".
    const char* position = reinterpret_cast<const char*>(i);
    EXPECT_NE(image_get_proc(module, position), nullptr) << names[i];
    EXPECT_EQ(image_get_proc(module, position), image_get_proc(module, names[i]));
  }
  // Ordinal 4 is one past the last export, so null here shows there is no fifth.
  EXPECT_EQ(image_get_proc(module, reinterpret_cast<const char*>(4)), nullptr);
  image_free(module);
}

}  // namespace
