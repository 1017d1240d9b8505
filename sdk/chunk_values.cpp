/*
 * Moves value types in and out of chunk payloads through a local array of plain words or floats.
 * Each reader fills its array with a single read and builds the value only on status 0, so a short
 * payload never leaves a half-changed value. Each writer lists the members in the order its reader
 * takes them; changing one side alone would misread saved documents.
 */
#include "sdk/chunk_values.hpp"

#include <bit>

// Documents are little-endian, and values go straight from memory to the chunk.
static_assert(std::endian::native == std::endian::little);

int32_t read_class_uid(ChunkReaderC* reader, ClassUidC* uid) {
  // Eight bytes, first word first: the identifier (0, 10000) is stored as 0, then 10000.
  uint32_t w[2];
  const int32_t status = reader->read(w, sizeof w);
  if (status == CHUNK_OK) *uid = ClassUidC(w[0], w[1]);
  return status;
}

int32_t write_class_uid(ChunkWriterC* writer, const ClassUidC& uid) {
  const uint32_t w[2] = {uid.get_first(), uid.get_second()};
  return writer->write(w, sizeof w);
}

int32_t read_vec2(ChunkReaderC* reader, Vec2C* value) {
  float f[2];
  const int32_t status = reader->read(f, sizeof f);
  if (status == CHUNK_OK) *value = Vec2C(f[0], f[1]);
  return status;
}

int32_t write_vec2(ChunkWriterC* writer, const Vec2C& value) {
  const float f[2] = {value.x, value.y};
  return writer->write(f, sizeof f);
}

int32_t read_vec3(ChunkReaderC* reader, Vec3C* value) {
  float f[3];
  const int32_t status = reader->read(f, sizeof f);
  if (status == CHUNK_OK) *value = Vec3C(f[0], f[1], f[2]);
  return status;
}

int32_t write_vec3(ChunkWriterC* writer, const Vec3C& value) {
  const float f[3] = {value.x, value.y, value.z};
  return writer->write(f, sizeof f);
}

int32_t read_rgba(ChunkReaderC* reader, RgbaC* value) {
  // Sixteen bytes in the order r, g, b, a, with alpha stored as well.
  float f[4];
  const int32_t status = reader->read(f, sizeof f);
  if (status == CHUNK_OK) *value = RgbaC(f[0], f[1], f[2], f[3]);
  return status;
}

int32_t write_rgba(ChunkWriterC* writer, const RgbaC& value) {
  const float f[4] = {value.r, value.g, value.b, value.a};
  return writer->write(f, sizeof f);
}
