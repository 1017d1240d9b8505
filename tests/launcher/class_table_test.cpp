// Every class descriptor demo registers, the built-in ones and those of the plug-in libraries
// it carries, with the answers the registry, the documents and the authoring tool rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gldevice/gldevice_classes.hpp"
#include "launcher/startup.hpp"
#include "platform/dynlib.hpp"
#include "player/player.hpp"
#include "plugins/hox/hox_classes.hpp"
#include "plugins/image/image_classes.hpp"
#include "sdk/class_desc.hpp"
#include "sdk/data_object.hpp"
#include "sdk/device.hpp"
#include "sdk/importable.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "sdk/plugin_api.hpp"

namespace {

// The expected answers of one descriptor. The numbers are written out instead of using the SDK's
// constants, so a constant whose value changes shows up as a mismatch.
struct Row {
  int32_t type;
  ClassUidC uid;
  uint32_t kind;
  const char* name;
  const char* description;
  const char* help;
  std::vector<std::string> extensions;
  int32_t device_count;  // 1: the OpenGL device
};

const Row DEVICE = {3,  ClassUidC(0, 10000), 0x3000001, "OpenGL Device Driver",
                    "OpenGL Device Driver", "res://OpenGLDeviceHelp.html", {}, 0};
// The order of the extensions counts, since they are compared index by index.
const Row JPG = {2,
                 ClassUidC(0x66600004, 0x10),
                 0x2000001,
                 "KVR JPG Image",
                 "KVR JPG/JPEG-2000 Importer",
                 "int://JpgImage.html",
                 {"jpg", "jp2", "jpc", "j2k", "j2c", "jpx"},
                 1};
const Row PNG = {2,       ClassUidC(0x66600003, 0x10), 0x2000001, "KVR PNG Image",
                 "KVR PNG Image Importer", "int://PngImage.html", {"png"}, 1};
const Row EXT_IMAGE = {1, ClassUidC(0x66600011, 0x10), 0x1000000, "KVR Extended Image",
                       "KVR Extended Image Effect", "", {}, 1};
const Row HOX_SCENE = {2,  ClassUidC(0x66600009, 0x10), 0x2000000, "KVR HOX Scene",
                       "KVR HOX Scene Importer", "int://HoxScene.html", {"hox"}, 1};
const Row HOX_PLAYER = {1, ClassUidC(0x6660000a, 0x10), 0x1000000, "KVR HOX Player",
                        "KVR HOX Player Effect", "int://HoxPlayer.html", {}, 1};
const Row SCENE_IMPORT = {5, ClassUidC(0, 11), 0x2000000, "Scene", "Scene",
                          "int://SceneImport.html", {}, 0};
const Row SCENE_TO_IMAGE = {4, ClassUidC(0, 12), 0x2000001, "Scene to Image", "Scene to Image",
                            "int://SceneToImageImport.html", {}, 0};
const Row SCENE_EFFECT = {1, ClassUidC(0, 10), 0x1000000, "Scene Effect", "Scene Effect",
                          "int://SceneEffect.html", {}, 0};
const Row BLUR = {1,  ClassUidC(0x424c5552, 0x00010001), 0x1000000, "Blur",
                  "blurs what lies below it", "", {}, 1};
const Row PLASMA = {1,  ClassUidC(0x504c4153, 0x00010001), 0x1000000, "Plasma",
                    "animated plasma between two colours", "", {}, 1};
const Row SCROLLER = {1,  ClassUidC(0x5343524c, 0x00010001), 0x1000000, "Text Scroller",
                      "text scrolling across the screen", "", {}, 1};
// Compared only in builds that define KVR_PS_PATH.
const Row PARTICLES = {1, ClassUidC(0xFFFE6187, 0x5EFF4D55), 0x1000000, "Particle System",
                       "Particle System Effect", "res://ParticleSystemHelp.html", {}, 1};

// The uid of the object the descriptor makes, read through the interface of its type.
ClassUidC made_uid(PluginClass::ClassDescC* desc) {
  DataObjectC* object = desc->create();
  // A descriptor that makes nothing yields the null uid, which matches no row and so fails the
  // caller's comparison.
  if (!object) return CLASS_UID_NULL;
  ClassUidC uid = CLASS_UID_NULL;
  // The uid is asked for through the interface that belongs to the type, and the casts are
  // unchecked, so a descriptor reporting the wrong type would be read through the wrong class.
  // Whatever is neither an effect nor a device is taken as an importable.
  switch (desc->get_class_type()) {
    case CLASS_TYPE_EFFECT: uid = static_cast<LayerEffectC*>(object)->get_class_uid(); break;
    case CLASS_TYPE_DEVICE: uid = static_cast<DeviceC*>(object)->get_class_uid(); break;
    default: uid = static_cast<ImportableC*>(object)->get_class_uid(); break;
  }
  // The uid is already held in a local, so the object can go before it is returned.
  DataObjectC::release(object);
  return uid;
}

// Compares each answer of one descriptor with its row, then makes an object and checks that it
// carries the same uid. The ASSERT lines leave only this function, so a caller's loop goes on to
// the next row.
void expect_answers(PluginClass::ClassDescC* desc, const Row& row) {
  ASSERT_NE(desc, nullptr);
  SCOPED_TRACE(row.name);
  EXPECT_EQ(desc->get_class_type(), row.type);
  EXPECT_EQ(desc->get_class_uid(), row.uid);
  EXPECT_EQ(desc->get_class_kind(), ClassKindC(row.kind));
  EXPECT_STREQ(desc->get_name(), row.name);
  EXPECT_STREQ(desc->get_description(), row.description);
  EXPECT_STREQ(desc->get_help_path(), row.help);
  EXPECT_STREQ(desc->get_author(), "The Ostinaro team");
  EXPECT_STREQ(desc->get_copyright(), "Copyright (c) The Ostinaro team");
  EXPECT_STREQ(desc->get_home_url(), "http://www.ostinaro.org");

  const int32_t count = int32_t(row.extensions.size());
  // Fatal, because the loop and the range checks below take this count as the descriptor's own.
  ASSERT_EQ(desc->get_extension_count(), count);
  for (int32_t i = 0; i < count; ++i)
    EXPECT_STREQ(desc->get_extension(i), row.extensions[size_t(i)].c_str());
  // Indexes just past the end and below zero must give null instead of reading outside the list.
  EXPECT_EQ(desc->get_extension(count), nullptr);
  EXPECT_EQ(desc->get_extension(-1), nullptr);

  ASSERT_EQ(desc->get_required_device_count(), row.device_count);
  if (row.device_count == 1) {
    EXPECT_EQ(desc->get_required_device(0), CLASS_UID_OPENGL_DEVICE);
  }
  // With a count of 1 this asks for index 1, with a count of 0 for index 0; either way it is the
  // first one past the end.
  EXPECT_EQ(desc->get_required_device(row.device_count), CLASS_UID_NULL);
  EXPECT_EQ(desc->get_required_device(-1), CLASS_UID_NULL);

  EXPECT_EQ(made_uid(desc), row.uid);
}

// Each folder's list, in the order demo registers it.
void expect_list(const std::vector<PluginClass::ClassDescC*>& descs,
                 const std::vector<const Row*>& rows) {
  // Fatal, since the loop indexes both lists by the same i.
  ASSERT_EQ(descs.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) expect_answers(descs[i], *rows[i]);
}

// The order checked here matters beyond this test: PlacementParametersCarryTheirStyleWords picks
// its effects out of these lists by index.
TEST(ClassTable, BuiltInClassesAnswerAsRegistered) {
  expect_list(gldevice_classes(), {&DEVICE});
  expect_list(image_classes(), {&JPG, &PNG, &EXT_IMAGE});
  expect_list(hox_classes(), {&HOX_SCENE, &HOX_PLAYER});
  // demo's own list: the HOX classes between the PNG importer and the image effect.
  expect_list(builtin_classes(), {&DEVICE, &JPG, &PNG, &HOX_SCENE, &HOX_PLAYER, &EXT_IMAGE});
  expect_list(builtin_scene_classes(), {&SCENE_IMPORT, &SCENE_TO_IMAGE, &SCENE_EFFECT});
}

// The style words of the effects' placement parameters, which the authoring tool edits them by:
// group index, parameter index, style.
struct StyleRow {
  // Both indexes count from zero, and the parameter index is within its group.
  int32_t group, param, style;
};

// Makes the effect, looks up each row's parameter through its group and compares the style word.
// Pass only descriptors of effects, because the created object is cast to LayerEffectC without a
// check.
void expect_styles(PluginClass::ClassDescC* desc, const std::vector<StyleRow>& rows) {
  ASSERT_NE(desc, nullptr);
  SCOPED_TRACE(desc->get_name());
  auto* effect = static_cast<LayerEffectC*>(desc->create());
  ASSERT_NE(effect, nullptr);
  for (const StyleRow& row : rows) {
    // Packs both indexes into one number for the failure message: group 4, parameter 38 reads 438.
    SCOPED_TRACE(row.group * 100 + row.param);
    const ParamGroupC* group = effect->get_group(row.group);
    // A missing group ends up as a missing parameter, so the one assertion below catches both.
    const ParameterC* param = group ? group->get_param(row.param) : nullptr;
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->get_style(), row.style);
  }
  // The groups and parameters were reached through the effect, so it is released only after the
  // last comparison.
  DataObjectC::release(effect);
}

TEST(ClassTable, PlacementParametersCarryTheirStyleWords) {
  // Position, pivot, rotation, scale; the image effect's blur angles and scales.
  expect_styles(image_classes()[2], {{0, 0, 0x81},
                                     {0, 1, 0x301},
                                     {0, 2, 0x41},
                                     {0, 3, 0x21},
                                     {4, 9, 0x41},
                                     {4, 10, 0x41},
                                     {4, 30, 0x21},
                                     {4, 38, 0x21}});
  // Position and scale.
  expect_styles(builtin_scene_classes()[2], {{0, 0, 0x81}, {0, 1, 0x21}});
  expect_styles(hox_classes()[1], {{0, 0, 0x81}, {0, 1, 0x21}});
#ifdef KVR_PS_PATH
  plat::DynLib* lib = plat::dynlib_open(KVR_PS_PATH);
  ASSERT_NE(lib, nullptr) << plat::dynlib_error();
  // The cast is unchecked: GetClassDescFn has to match the signature the library exports under
  // this name.
  auto at = reinterpret_cast<GetClassDescFn>(plat::dynlib_symbol(lib, "get_classdesc"));
  ASSERT_NE(at, nullptr);
  // The transform, and the particles' own scale.
  expect_styles(at(0), {{0, 0, 0x81}, {0, 1, 0x301}, {0, 2, 0x41}, {0, 3, 0x21}, {3, 4, 0x21}});
  // Closed last, because the descriptor and the code of the effect it makes come from the library.
  // By now expect_styles has released the effect.
  plat::dynlib_close(lib);
#endif
}

// Loads each library by path and asks it through its two exported functions, as opposed to the
// linked-in lists above. The path is in the trace, so a failure names its library.
TEST(ClassTable, PluginLibrariesAnswerAsRegistered) {
  const struct {
    const char* path;
    const Row* row;
  } libraries[] = {
      {BLURPLUGIN_PATH, &BLUR},
      {PLASMA_PATH, &PLASMA},
      {KVR_SCR_PATH, &SCROLLER},
#ifdef KVR_PS_PATH
      {KVR_PS_PATH, &PARTICLES},
#endif
  };
  for (const auto& library : libraries) {
    SCOPED_TRACE(library.path);
    plat::DynLib* lib = plat::dynlib_open(library.path);
    ASSERT_NE(lib, nullptr) << plat::dynlib_error();
    auto count =
        reinterpret_cast<GetClassDescCountFn>(plat::dynlib_symbol(lib, "get_classdesc_count"));
    auto at = reinterpret_cast<GetClassDescFn>(plat::dynlib_symbol(lib, "get_classdesc"));
    // Checked before either is called, as a lookup that fails would leave a null function pointer.
    ASSERT_TRUE(count && at);
    // "plasma.dll" also holds the effect-file importer, after its effect.
    const int32_t classes = library.row == &PLASMA ? 2 : 1;
    // The row is recognised by its address, not its contents. For the plasma library the count
    // must be 2 and index 2 must give null; only the descriptor at index 0 is compared with a row.
    EXPECT_EQ(count(), classes);
    expect_answers(at(0), *library.row);
    EXPECT_EQ(at(classes), nullptr);
    // No descriptor may be used after this; the object expect_answers made was released inside
    // made_uid.
    plat::dynlib_close(lib);
  }
}

}  // namespace
