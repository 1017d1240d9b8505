#pragma once
// Plain fields of chunk payloads read and written in a row: integers and floats go straight
// from memory into the chunk (documents are little-endian, as the machine is).
#include <algorithm>
#include <cstdint>

#include "sdk/chunk.hpp"

// Reads each value in order and stops at the first failure, whose status it returns; the
// values after it are left unchanged.
template <class... T>
int32_t read_fields(ChunkReaderC* reader, T*... values) {
  int32_t status = CHUNK_OK;
  ((status = status == CHUNK_OK ? reader->read(values, sizeof *values) : status), ...);
  return status;
}

// Writes each value in order; the writer's status.
template <class... T>
int32_t write_fields(ChunkWriterC* writer, const T&... values) {
  (writer->write(&values, sizeof values), ...);
  return writer->get_status();
}

// Reads and drops `count` bytes of the payload.
inline int32_t skip_bytes(ChunkReaderC* reader, uint32_t count) {
  uint8_t scrap[256];
  while (count > 0) {
    const uint32_t part = std::min<uint32_t>(count, sizeof scrap);
    const int32_t status = reader->read(scrap, part);
    if (status != CHUNK_OK) return status;
    count -= part;
  }
  return CHUNK_OK;
}
