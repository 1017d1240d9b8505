// A library built the way plug-in libraries are: its own copy of the SDK, everything hidden
// but its exports, no undefined symbols. It reads and writes through the reader and writer the
// executable hands it.
#include "sdk/chunk.hpp"
#include "sdk/chunk_values.hpp"

#include <string>

extern "C" __attribute__((visibility("default"))) int32_t probe_save(ChunkWriterC* writer) {
  writer->begin_chunk(0x7000, 2);
  writer->write_name("probe");
  const int32_t status = write_class_uid(writer, CLASS_UID_OPENGL_BUFFER);
  writer->end_chunk();
  return status;
}

// Reads what probe_save wrote: 0 when the name and the identifier came back.
extern "C" __attribute__((visibility("default"))) int32_t probe_load(ChunkReaderC* reader) {
  char name[NAME_BUFFER_SIZE];
  ClassUidC uid;
  int32_t status = read_chunks(reader, [&] {
    if (reader->get_chunk_id() != 0x7000 || reader->get_chunk_version() != 2) return CHUNK_OK;
    const int32_t s = reader->read_string(name, sizeof name);
    return s != CHUNK_OK ? s : read_class_uid(reader, &uid);
  });
  if (status == CHUNK_OK && !(uid == CLASS_UID_OPENGL_BUFFER && std::string(name) == "probe"))
    status = -1;
  return status;
}
