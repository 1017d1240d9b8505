#pragma once
// Helpers of the scene classes' tests: nested scenes of a given size, files holding
// importables, an effect that logs its drawing, and the save-load round trip of an object.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/demo_scene.hpp"
#include "player/effect_layer.hpp"
#include "player/import_list.hpp"
#include "player/mem_chunk_reader.hpp"
#include "player/scene_import.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/timeline.hpp"
#include "tests/player/fake_devices.hpp"
#include "tests/player/scene_class_seeds.hpp"
#include "tests/support/recording_effect.hpp"

namespace scene_support {

using scene_seeds::bytes_of;

// An effect that logs "render <name> <time> <layout>" into the fake log, with the layout
// rectangle of the graphics device's viewport in force, and then evaluates `evaluates`, as an
// image effect evaluates its image before binding it.
class ProbeEffectC : public recording::RecordingEffectC {
 public:
  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override {
    RecordingEffectC::render(time, devices, time_base);
    std::string entry = std::string("render ") + get_name() + " " + std::to_string(time);
    auto* device =
        devices ? static_cast<GfxDeviceC*>(devices->find_by_super_class(CLASS_KIND_GFX_DEVICE))
                : nullptr;
    auto* viewport = device ? static_cast<GfxViewportC*>(
                                  device->query_interface(CLASS_KIND_GFX_VIEWPORT))
                            : nullptr;
    if (viewport) entry += " " + fake::box_text(viewport->get_layout());
    fake::log().push_back(entry);
    if (evaluates) evaluates->eval(time, devices, time_base);
  }
  ImportableC* evaluates = nullptr;
};

// A layer visible from 0 to `end` holding `effect` (visible over the same span).
inline EffectLayerC* add_layer(DemoSceneC* scene, LayerEffectC* effect, int32_t end = 1000) {
  auto* layer = new EffectLayerC;
  layer->get_timeline()->add_key(0);
  layer->get_timeline()->add_key(end);
  effect->get_timeline()->add_key(0);
  effect->get_timeline()->add_key(end);
  layer->add_effect(effect);
  scene->add_layer(layer);
  return layer;
}

inline ProbeEffectC* probe(const char* name) {
  auto* effect = new ProbeEffectC;
  effect->set_name(name);
  return effect;
}

// A scene importable of a width x height scene with that layout colour.
inline SceneImportC* scene_import(int32_t width, int32_t height,
                                  const RgbaC& colour = RgbaC(1, 0, 0, 1)) {
  auto* import = new SceneImportC;
  import->get_scene()->set_size(width, height);
  import->get_scene()->set_layout_color(colour);
  return import;
}

// An import list whose files are tagged with their positions, as a saver tags them.
struct FilesC {
  FileHandleC* add(ImportableC* importable) {
    FileHandleC* handle = list.add_file(importable, 0);
    handle->set_tag(int32_t(list.get_file_count()) - 1);
    handles.push_back(handle);
    return handle;
  }
  ImportListC list;
  std::vector<FileHandleC*> handles;
};

// A device set holding one fake graphics device.
struct FakeDevicesC {
  FakeDevicesC() : device(new fake::GraphicsC) { set.add(device); }
  DeviceSetC set;
  fake::GraphicsC* device;
};

// Loads what `bytes_of` wrote into `object`, patching file references with `handles`. The
// object's load status.
inline int32_t load_from(const std::vector<uint8_t>& bytes, EditObjectC* object,
                         MemChunkReaderC* reader, const std::vector<FileHandleC*>& handles) {
  EXPECT_EQ(reader->open_memory(bytes.data(), uint32_t(bytes.size()), DOCUMENT_SIGNATURE,
                                DOCUMENT_SIGNATURE_LENGTH),
            CHUNK_OK);
  EXPECT_EQ(reader->open_chunk(), CHUNK_OK);
  const int32_t status = object->load(reader);
  reader->close_chunk();
  patch_file_handles(reader, handles);
  return status;
}

}  // namespace scene_support
