#pragma once
// Reading and writing the SDK's value types inside chunk payloads. These types have a
// virtual destructor, so they are stored field by field, never as raw memory:
// a class identifier as its two u32 words, vectors and colours as their floats in order.
#include <cstdint>

#include "sdk/chunk.hpp"
#include "sdk/class_id.hpp"
#include "sdk/math2d.hpp"

// Each returns the reader's or writer's status; a failed read leaves the value unchanged.
int32_t read_class_uid(ChunkReaderC* reader, ClassUidC* uid);
int32_t write_class_uid(ChunkWriterC* writer, const ClassUidC& uid);
int32_t read_vec2(ChunkReaderC* reader, Vec2C* value);
int32_t write_vec2(ChunkWriterC* writer, const Vec2C& value);
int32_t read_vec3(ChunkReaderC* reader, Vec3C* value);
int32_t write_vec3(ChunkWriterC* writer, const Vec3C& value);
int32_t read_rgba(ChunkReaderC* reader, RgbaC* value);
int32_t write_rgba(ChunkWriterC* writer, const RgbaC& value);
