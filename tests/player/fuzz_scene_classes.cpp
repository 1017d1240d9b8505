// The scene classes load from documents: any bytes must load into a scene importable, a scene
// effect and a scene-to-image importable without reading outside the block, and with every
// stored file reference pointing at the loaded scene importable (so that a nested scene may
// show itself), the three must initialise, draw on a graphics device and save again.
#include <cstdint>
#include <vector>

#include "player/class_registry.hpp"
#include "player/import_list.hpp"
#include "player/mem_chunk_reader.hpp"
#include "player/scene_classes.hpp"
#include "sdk/device_set.hpp"
#include "sdk/time_base.hpp"
#include "tests/player/fake_devices.hpp"
#include "tests/player/scene_class_seeds.hpp"
#include "tests/support/recording_effect.hpp"

namespace {

void load(const std::vector<uint8_t>& bytes, ClassRegistryC* registry, EditObjectC* object,
          FileHandleC* file) {
  MemChunkReaderC reader(registry);
  if (reader.open_memory(bytes.data(), uint32_t(bytes.size()), DOCUMENT_SIGNATURE,
                         DOCUMENT_SIGNATURE_LENGTH) != CHUNK_OK)
    return;
  if (reader.open_chunk() == CHUNK_OK) {
    object->load(&reader);
    reader.close_chunk();
  }
  // Every stored index names the one file, as if the document held it at each position.
  for (uint32_t i = 0; i < reader.get_patch_count(); ++i) *reader.get_patch_slot(i) = file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  static ClassRegistryC* registry = [] {
    auto* r = new ClassRegistryC;
    r->add_class(recording::recording_effect_desc());
    r->add_class(get_scene_importable_desc());
    r->add_class(get_scene_image_desc());
    r->add_class(get_scene_effect_desc());
    return r;
  }();
  const std::vector<uint8_t> bytes(data, data + size);
  FileHandleC file;
  SceneImportC import;
  file.set_importable(&import);
  SceneEffectC effect;
  SceneToImageImportC image;
  load(bytes, registry, &import, &file);
  load(bytes, registry, &effect, &file);
  load(bytes, registry, &image, &file);

  DeviceSetC devices;
  auto* device = new fake::GraphicsC;
  devices.add(device);
  const Box2C host(Vec2C(0, 0), Vec2C(640, 480));
  device->viewport.viewport = device->viewport.layout = host;
  const DemoSceneC* scene = import.get_scene();
  TimeBaseC time_base(scene->get_tempo(), scene->get_value_b(), scene->get_value_c());
  import.initialize(INIT_REASON_PLAY, &devices, &time_base);
  image.initialize(INIT_REASON_PLAY, &devices, &time_base);
  for (int32_t i = 0; i < import.get_file_ref_count() && i < 64; ++i) import.get_file_ref(i);
  import.get_info();
  image.get_info();
  import.get_end_frame(&time_base);
  for (int32_t tick : {0, 350, scene->get_end_time() / 2}) {
    effect.render(tick, &devices, &time_base);
    effect.hit_test(Vec2C(200, 175));
    image.eval(tick, &devices, &time_base);
    image.bind_texture(device, 0);
  }
  recording::calls().clear();
  fake::log().clear();
  for (EditObjectC* object : {static_cast<EditObjectC*>(&import),
                              static_cast<EditObjectC*>(&effect),
                              static_cast<EditObjectC*>(&image)}) {
    MemChunkWriterC writer;
    writer.open_memory(nullptr, 0);
    object->save(&writer);
  }
  return 0;
}
