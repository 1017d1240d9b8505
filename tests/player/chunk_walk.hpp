#pragma once
// A loader for documents of any shape, as the fuzz target and the tests read them. It reads
// with `read_chunks`, as every real loader does, and gives a payload a meaning by the low
// digit of its chunk id:
//   0: nested chunks only        1: a text, then nested chunks
//   2: a u32, then nested chunks 3: opaque bytes, left unread
#include <cstdint>

#include "sdk/chunk.hpp"

namespace chunk_walk {

inline constexpr uint32_t CONTAINER = 0, TEXT = 1, WORD = 2, OPAQUE = 3;
inline constexpr int MAX_DEPTH = 64;

inline int32_t walk_level(ChunkReaderC* reader, int depth);

// Reads the payload of the chunk just opened.
inline int32_t walk_payload(ChunkReaderC* reader, int depth) {
  int32_t status = CHUNK_OK;
  switch (reader->get_chunk_id() & 0xF) {
    case TEXT: {
      char text[NAME_BUFFER_SIZE];
      status = reader->read_string(text, sizeof text);
      break;
    }
    case WORD: {
      uint32_t word;
      status = reader->read(&word, sizeof word);
      break;
    }
    case OPAQUE:
      return CHUNK_OK;
    default:
      break;
  }
  if (status != CHUNK_OK || depth >= MAX_DEPTH) return status;
  return walk_level(reader, depth + 1);
}

// Reads every chunk of the current level: 0 when the level ended normally, else the status
// that ended it (at the top level, 2 or 5 for a document that does not end cleanly).
inline int32_t walk_level(ChunkReaderC* reader, int depth) {
  return read_chunks(reader, [&] { return walk_payload(reader, depth); });
}

}  // namespace chunk_walk
