#include "player/scene_classes.hpp"

#include "player/scene_effect.hpp"
#include "player/scene_import.hpp"
#include "player/scene_to_image.hpp"

namespace {

// What the three descriptors share: the makers' texts, no extensions, no required device.
class BuiltInDescC : public PluginClass::ClassDescC {
 public:
  const char* get_author() override { return "The demo player team"; }
  const char* get_copyright() override { return "Copyright (c) the demo player team"; }
  const char* get_home_url() override { return "https://demo.invalid/"; }
  int32_t get_extension_count() override { return 0; }
  const char* get_extension(int32_t) override { return nullptr; }
  int32_t get_required_device_count() override { return 0; }
  const ClassUidC& get_required_device(int32_t) override { return CLASS_UID_NULL; }
};

class SceneImportDescC : public BuiltInDescC {
 public:
  DataObjectC* create() override { return new SceneImportC; }
  int32_t get_class_type() override { return CLASS_TYPE_SCENE_IMPORTABLE; }
  ClassUidC get_class_uid() override { return CLASS_UID_SCENE_IMPORT; }
  ClassKindC get_class_kind() override { return CLASS_KIND_IMPORTABLE; }
  const char* get_name() override { return "Scene"; }
  const char* get_description() override { return "Scene"; }
  const char* get_help_path() override { return "int://SceneImport.html"; }
};

class SceneToImageImportDescC : public BuiltInDescC {
 public:
  DataObjectC* create() override { return new SceneToImageImportC; }
  int32_t get_class_type() override { return CLASS_TYPE_SCENE_TO_IMAGE; }
  ClassUidC get_class_uid() override { return CLASS_UID_SCENE_TO_IMAGE; }
  ClassKindC get_class_kind() override { return CLASS_KIND_IMAGE; }
  const char* get_name() override { return "Scene to Image"; }
  const char* get_description() override { return "Scene to Image"; }
  const char* get_help_path() override { return "int://SceneToImageImport.html"; }
};

class SceneEffectDescC : public BuiltInDescC {
 public:
  DataObjectC* create() override { return new SceneEffectC; }
  int32_t get_class_type() override { return CLASS_TYPE_EFFECT; }
  ClassUidC get_class_uid() override { return CLASS_UID_SCENE_EFFECT; }
  ClassKindC get_class_kind() override { return CLASS_KIND_EFFECT; }
  const char* get_name() override { return "Scene Effect"; }
  const char* get_description() override { return "Scene Effect"; }
  const char* get_help_path() override { return "int://SceneEffect.html"; }
};

}  // namespace

PluginClass::ClassDescC* get_scene_importable_desc() {
  static SceneImportDescC desc;
  return &desc;
}

PluginClass::ClassDescC* get_scene_image_desc() {
  static SceneToImageImportDescC desc;
  return &desc;
}

PluginClass::ClassDescC* get_scene_effect_desc() {
  static SceneEffectDescC desc;
  return &desc;
}
