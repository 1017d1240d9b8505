// Documents come from outside: the memory reader must walk any bytes, chunk by chunk and at
// every depth, without reading outside the block, and end with one of its statuses.
#include <cstdint>
#include <cstdlib>

#include "player/mem_chunk_reader.hpp"
#include "tests/player/chunk_walk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(data, uint32_t(size), DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH) !=
      CHUNK_OK) {
    return 0;
  }
  const int32_t status = chunk_walk::walk_level(&reader, 0);
  switch (status) {
    case CHUNK_OK:
    case CHUNK_END_OF_FILE:
    case CHUNK_IO_ERROR:
      break;
    default:
      std::abort();
  }
  if (reader.tell() > reader.get_size()) std::abort();
  return 0;
}
