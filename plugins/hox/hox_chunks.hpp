#pragma once
// What the HOX classes check stored counts against: the bytes left in the chunk being read.
#include <cstdint>

#include "sdk/chunk.hpp"

// Where the chunk just opened ends; taken right after `open_chunk`.
inline uint32_t chunk_end(const ChunkReaderC* reader) {
  return reader->tell() + reader->get_chunk_size();
}

// The bytes between the reader's position and `end`.
inline uint32_t chunk_left(const ChunkReaderC* reader, uint32_t end) {
  const uint32_t at = reader->tell();
  return at < end ? end - at : 0;
}

// Whether `count` records of at least `record_size` bytes each fit in what is left.
inline bool count_fits(const ChunkReaderC* reader, uint32_t end, int64_t count,
                       int64_t record_size) {
  return count >= 0 && count * record_size <= int64_t(chunk_left(reader, end));
}
