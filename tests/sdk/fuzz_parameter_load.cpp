// Parameters, controllers and keys load from documents that come from outside. Each top-level
// chunk is loaded into a fresh object chosen by the low digit of its id (0: a controller,
// 1 to 7: a parameter of that type), which is then evaluated, patched and saved again: no
// input may read or write outside what it was given.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/import_list.hpp"
#include "player/mem_chunk_reader.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/parameter.hpp"

namespace {

EditObjectC* make_object(uint32_t id) {
  switch (id & 0xF) {
    case 0: return AnimControllerC::create(CONTROLLER_FLOAT);
    case 1: return IntParameterC::create(nullptr, "i", 0, 1, 0, true, -5, 5, 1);
    case 2: return FloatParameterC::create(nullptr, "f", 0, 1, 0, true, 0, 0, 1);
    case 3: return Vec2ParameterC::create(nullptr, "v", {}, 1, 0, true, {}, {}, 1);
    case 4: return Vec3ParameterC::create(nullptr, "v", {}, 1, 0, true, {}, {}, 1);
    case 5: return ColorParameterC::create(nullptr, "c", {}, 1, 0, true);
    case 6: return TextParameterC::create(nullptr, "t", "", 1, 0);
    case 7:
      return FileParameterC::create(nullptr, "f", CLASS_KIND_NULL, CLASS_UID_NULL, 1, 0, true);
    default: return nullptr;
  }
}

// Reads every value the object offers at a few times.
void evaluate(EditObjectC* object, uint32_t id) {
  for (int32_t time : {INT32_MIN, -1000, 0, 7, 1000, INT32_MAX}) {
    float out[4];
    switch (id & 0xF) {
      case 0: static_cast<AnimControllerC*>(object)->evaluate(out, time); break;
      case 1: { int32_t v; static_cast<IntParameterC*>(object)->get_value(time, &v); break; }
      case 2: static_cast<FloatParameterC*>(object)->get_value(time, out); break;
      case 3: { Vec2C v; static_cast<Vec2ParameterC*>(object)->get_value(time, &v); break; }
      case 4: { Vec3C v; static_cast<Vec3ParameterC*>(object)->get_value(time, &v); break; }
      case 5: { RgbaC v; static_cast<ColorParameterC*>(object)->get_value(time, &v); break; }
      case 6: { char text[8]; static_cast<TextParameterC*>(object)->get_value(time, text, 8); break; }
      case 7: {
        auto* file = static_cast<FileParameterC*>(object);
        FileHandleC* handle;
        int32_t file_time;
        file->get_value(time, &handle, &file_time);
        file->get_duration(time, nullptr);
        file->get_time_scale(time);
        break;
      }
    }
    auto* controller = (id & 0xF) == 0 ? static_cast<AnimControllerC*>(object)
                                        : static_cast<ParameterC*>(object)->get_controller();
    if (controller) {
      controller->update_tangents();
      int32_t v;
      controller->eval_int(&v, time);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(data, uint32_t(size), DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH) !=
      CHUNK_OK) {
    return 0;
  }
  std::vector<std::unique_ptr<EditObjectC>> objects;
  std::vector<uint32_t> ids;
  const int32_t status = read_chunks(&reader, [&]() -> int32_t {
    const uint32_t id = reader.get_chunk_id();
    EditObjectC* object = make_object(id);
    if (!object) return CHUNK_OK;
    objects.emplace_back(object);
    ids.push_back(id);
    return object->load(&reader);
  });
  if (status == CHUNK_NOT_OPEN || status == CHUNK_WRONG_SIGNATURE) std::abort();

  // Two real handles; every other index fails to patch.
  FileHandleC files[2];
  patch_file_handles(&reader, {&files[0], &files[1]});
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  for (size_t i = 0; i < objects.size(); ++i) {
    evaluate(objects[i].get(), ids[i]);
    writer.begin_chunk(ids[i], 1);
    objects[i]->save(&writer);
    writer.end_chunk();
  }
  return 0;
}
