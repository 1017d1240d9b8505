/*
 * Describes the scene classes to the class registry: each function hands its class, with type,
 * uid, kind and display texts, to one shared descriptor template and returns the resulting
 * pointer. The functions do not depend on one another.
 */
#include "player/scene_classes.hpp"

#include "player/scene_effect.hpp"
#include "player/scene_import.hpp"
#include "player/scene_to_image.hpp"

// The three answer with no extensions and need no device.

PluginClass::ClassDescC* get_scene_importable_desc() {
  // The same uid is returned by SceneImportC::get_class_uid and given to the scene effect's
  // "Scene" parameter, so these must stay in agreement.
  return PluginClass::class_desc<SceneImportC>(
      {.type = CLASS_TYPE_SCENE_IMPORTABLE, .uid = CLASS_UID_SCENE_IMPORT,
       .kind = CLASS_KIND_IMPORTABLE, .name = "Scene", .description = "Scene",
       .help_path = "int://SceneImport.html"});
}

PluginClass::ClassDescC* get_scene_image_desc() {
  return PluginClass::class_desc<SceneToImageImportC>(
      {.type = CLASS_TYPE_SCENE_TO_IMAGE, .uid = CLASS_UID_SCENE_TO_IMAGE,
       .kind = CLASS_KIND_IMAGE, .name = "Scene to Image", .description = "Scene to Image",
       .help_path = "int://SceneToImageImport.html"});
}

PluginClass::ClassDescC* get_scene_effect_desc() {
  return PluginClass::class_desc<SceneEffectC>(
      {.type = CLASS_TYPE_EFFECT, .uid = CLASS_UID_SCENE_EFFECT, .kind = CLASS_KIND_EFFECT,
       .name = "Scene Effect", .description = "Scene Effect",
       .help_path = "int://SceneEffect.html"});
}
