// Writes demo's default composition: a scene of the default timing (tempo 120, timing value
// b 4, 2048 ticks a second, ten seconds long, 640 x 480) on a blue background with two
// layers that are on for the whole scene, and the OpenGL device as its graphics device.
//   make_document <out.dmo>
#include <cstdio>

#include "gldevice/opengl_device.hpp"
#include "player/chunk_writer.hpp"
#include "player/demo_scene.hpp"
#include "player/effect_layer.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/class_desc.hpp"
#include "sdk/device.hpp"
#include "sdk/timeline.hpp"

namespace {

// Top-level chunks of a document.
constexpr uint32_t CHUNK_SCENE = 0x2000;
constexpr uint32_t CHUNK_DEVICE = 0x5000;
constexpr uint32_t DOCUMENT_CHUNK_VERSION = 1;

// The background every frame is cleared to.
const RgbaC LAYOUT_COLOR{0.125f, 0.25f, 0.5f, 1.0f};

void add_layer(DemoSceneC* scene, const char* name) {
  auto* layer = new EffectLayerC;
  layer->set_name(name);
  layer->get_timeline()->add_key(0);
  layer->get_timeline()->add_key(scene->get_end_time());
  scene->add_layer(layer);
}

void write_scene(ChunkWriterC* writer, DemoSceneC* scene) {
  writer->begin_chunk(CHUNK_SCENE, DOCUMENT_CHUNK_VERSION);
  scene->save(writer);
  writer->end_chunk();
}

// The device chunk: the class identifier and name of the device's class, then its own data.
void write_device(ChunkWriterC* writer, PluginClass::ClassDescC* desc) {
  auto* device = static_cast<DeviceC*>(desc->create());
  const ClassUidC uid = desc->get_class_uid();
  writer->begin_chunk(CHUNK_DEVICE, DOCUMENT_CHUNK_VERSION);
  write_fields(writer, uid.get_first(), uid.get_second());
  writer->write_name(desc->get_name());
  device->save(writer);
  writer->end_chunk();
  device->release();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_document <out.dmo>\n");
    return 2;
  }
  auto* scene = new DemoSceneC;
  scene->set_name("demo");
  scene->set_layout_color(LAYOUT_COLOR);
  add_layer(scene, "Foreground");
  add_layer(scene, "Background");

  FileChunkWriterC writer;
  int32_t status = writer.open(argv[1], DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  if (status == CHUNK_OK) {
    write_scene(&writer, scene);
    write_device(&writer, get_opengl_device_desc());
    status = writer.close();
  }
  scene->release();
  if (status != CHUNK_OK) {
    std::fprintf(stderr, "make_document: cannot write %s (status %d)\n", argv[1], status);
    return 1;
  }
  return 0;
}
