#pragma once
// A loaded document written back through the classes' own save code, in the order the
// authoring tool writes a document: one import entry (with flags and parent folder) per handle
// of the import list, the scene, the music file name when there is one, and the devices.
#include <cstdint>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/demo_scene.hpp"
#include "player/import_list.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/device.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/importable.hpp"

namespace saved_document {

inline constexpr uint32_t IMPORT_CHUNK = 0x1000;
inline constexpr uint32_t SCENE_CHUNK = 0x2000;
inline constexpr uint32_t MUSIC_CHUNK = 0x4000;
inline constexpr uint32_t DEVICE_CHUNK = 0x5000;
inline constexpr uint32_t IMPORT_VERSION = 0x10001;
inline constexpr uint32_t FOLDER_FLAG = 1;

inline std::vector<uint8_t> save(ImportListC* imports, DemoSceneC* scene, DeviceSetC* devices,
                                 const std::string& music_file = "") {
  MemChunkWriterC w;
  w.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  for (uint32_t i = 0; imports && i < imports->get_file_count(); ++i) {
    FileHandleC* handle = imports->get_file(int32_t(i));
    ImportableC* importable = handle->get_importable();
    w.begin_chunk(IMPORT_CHUNK, IMPORT_VERSION);
    if (!importable) {
      write_fields(&w, FOLDER_FLAG, handle->get_parent_folder());
      w.write_name(handle->get_name());
    } else {
      write_fields(&w, uint32_t(0), handle->get_parent_folder());
      const ClassUidC uid = importable->get_class_uid();
      write_fields(&w, uid.get_first(), uid.get_second());
      w.write_name(importable->get_class_name());
      importable->save(&w);
    }
    w.end_chunk();
  }
  if (scene) {
    w.begin_chunk(SCENE_CHUNK, 1);
    scene->save(&w);
    w.end_chunk();
  }
  if (!music_file.empty()) {
    w.begin_chunk(MUSIC_CHUNK, 1);
    w.write_name(music_file.c_str());
    w.end_chunk();
  }
  for (uint32_t i = 0; devices && i < devices->get_count(); ++i) {
    DeviceC* device = devices->get(i);
    w.begin_chunk(DEVICE_CHUNK, 1);
    const ClassUidC uid = device->get_class_uid();
    write_fields(&w, uid.get_first(), uid.get_second());
    w.write_name(device->get_name());
    device->save(&w);
    w.end_chunk();
  }
  return w.get_data();
}

// The offset of the first byte where `a` and `b` differ; the common size when one is the
// other's start, and the size when they are equal.
inline size_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

}  // namespace saved_document
