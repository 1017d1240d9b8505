#pragma once
// What a graphics device is given of the document: the scene, the import list and the device
// set together, none of them owned.
#include <cstdint>

class DemoSceneC;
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

// The drawing of one frame at `tick`: the layers from the last index down to 0; for each layer
// visible at the tick, its effects from the last index down to 0; each effect visible at the
// layer-relative time (tick minus the layer's offset) renders at its own time (that minus the
// effect's offset). Index 0 is thus drawn last, on top.
void render_scene(DemoSceneC* scene, int32_t tick, DeviceSetC* devices, TimeBaseC* time_base);
