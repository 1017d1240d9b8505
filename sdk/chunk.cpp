/*
 * Cuts a name to the length limit before the concrete writer's `write_string` stores it.
 */
#include "sdk/chunk.hpp"

#include <cstring>

ChunkWriterC::~ChunkWriterC() = default;

void ChunkWriterC::write_name(const char* name) {
  char cut[NAME_BUFFER_SIZE] = {};
  // At most 255 of the 256 zeroed bytes are filled, so the text stays terminated; null is written
  // as an empty name.
  if (name) std::memcpy(cut, name, strnlen(name, NAME_MAX_LENGTH));
  write_string(cut);
}
