#pragma once
// What a graphics device is given of the document: the scene, the import list and the device
// set together, none of them owned.
#include <cstdint>

#include "player/demo_scene.hpp"
#include "player/effect_layer.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/timeline.hpp"

class DeviceSetC;
class ImportListC;
class TimeBaseC;

class DemoHostC {
 public:
  DemoHostC() = default;
  DemoHostC(const DemoHostC&) = delete;
  DemoHostC& operator=(const DemoHostC&) = delete;
  virtual ~DemoHostC();

  virtual void set_scene(DemoSceneC* scene);
  virtual void set_import_list(ImportListC* import_list);
  virtual void set_device_set(DeviceSetC* devices);
  // With scene, import list and device set all set: `init_document` with them.
  virtual void reinit(int32_t reason);

  DemoSceneC* get_scene() const { return scene_; }
  ImportListC* get_import_list() const { return import_list_; }
  DeviceSetC* get_device_set() const { return devices_; }

 private:
  DemoSceneC* scene_ = nullptr;
  ImportListC* import_list_ = nullptr;
  DeviceSetC* devices_ = nullptr;
};

// One initialisation pass before playback: with a time base of the scene's timing values
// (frame word 0), every effect of every layer in index order, then every imported file of the
// list in order, is initialised with `reason`, the device set and that time base. Null
// layers, effects and handles without an importable are passed over; a null scene or list
// contributes nothing.
void init_document(DemoSceneC* scene, ImportListC* import_list, int32_t reason,
                   DeviceSetC* devices);

// The effects one frame at `tick` draws, in drawing order: the layers from the last index down
// to 0; for each layer visible at the tick, its effects from the last index down to 0; each
// effect visible at the layer-relative time (tick minus the layer's offset) is visited with
// its own time (that minus the effect's offset): `visit(effect, effect_time)`.
template <typename Visit>
void for_each_visible_effect(const DemoSceneC* scene, int32_t tick, Visit&& visit) {
  if (!scene) return;
  for (uint32_t l = scene->get_layer_count(); l-- > 0;) {
    const EffectLayerC* layer = scene->get_layer(l);
    const TimelineC* layer_timeline = layer ? layer->get_timeline() : nullptr;
    if (!layer_timeline || !layer_timeline->is_visible(tick)) continue;
    // Visible times lie between two i32 key times, so each relative time fits an i32.
    const int32_t layer_time = int32_t(int64_t(tick) - layer_timeline->get_offset());
    for (uint32_t e = layer->get_effect_count(); e-- > 0;) {
      LayerEffectC* effect = layer->get_effect(e);
      const TimelineC* timeline = effect ? effect->get_timeline() : nullptr;
      if (!timeline || !timeline->is_visible(layer_time)) continue;
      visit(effect, int32_t(int64_t(layer_time) - timeline->get_offset()));
    }
  }
}

// The drawing of one frame at `tick`: the layers from the last index down to 0; for each layer
// visible at the tick, its effects from the last index down to 0; each effect visible at the
// layer-relative time (tick minus the layer's offset) renders at its own time (that minus the
// effect's offset). Index 0 is thus drawn last, on top.
void render_scene(DemoSceneC* scene, int32_t tick, DeviceSetC* devices, TimeBaseC* time_base);
