/*
 * Initialises a document's effects and imported files for a device set, and draws single frames of
 * it. The host only stores pointers: setting one initialises nothing until reinit hands all three
 * to init_document. Drawing does not go through the host but takes everything it needs from the
 * caller.
 */
#include "player/demo_host.hpp"

#include "player/demo_scene.hpp"
#include "player/effect_layer.hpp"
#include "player/import_list.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/importable.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/time_base.hpp"
#include "sdk/timeline.hpp"

DemoHostC::~DemoHostC() = default;

void DemoHostC::set_scene(DemoSceneC* scene) { scene_ = scene; }

void DemoHostC::set_import_list(ImportListC* import_list) { import_list_ = import_list; }

void DemoHostC::set_device_set(DeviceSetC* devices) { devices_ = devices; }

void DemoHostC::reinit(int32_t reason) {
  // Stricter than init_document, which still initialises the effects when there is no import list.
  if (scene_ && import_list_ && devices_) init_document(scene_, import_list_, reason, devices_);
}

void init_document(DemoSceneC* scene, ImportListC* import_list, int32_t reason,
                   DeviceSetC* devices) {
  if (!scene) return;
  // This object ends with the call, so an initialize that needs the timing later must copy the
  // values rather than keep the address.
  TimeBaseC time_base(scene->get_tempo(), scene->get_value_b(), scene->get_value_c());
  scene->init_effects(reason, devices, &time_base);
  if (!import_list) return;
  for (uint32_t i = 0; i < import_list->get_file_count(); ++i) {
    FileHandleC* handle = import_list->get_file(int32_t(i));
    if (ImportableC* importable = handle ? handle->get_importable() : nullptr)
      importable->initialize(reason, devices, &time_base);
  }
}

void render_scene(DemoSceneC* scene, int32_t tick, DeviceSetC* devices, TimeBaseC* time_base) {
  // At tick 100, a layer offset of 40 and an effect offset of 10 give layer time 60 and effect
  // time 50; render receives the 50.
  for_each_visible_effect(scene, tick, [&](LayerEffectC* effect, int32_t time) {
    effect->render(time, devices, time_base);
  });
}
