/*
 * Passes the caller's memory block to the chunk reader's open_block and returns the status it
 * gives.
 */
#include "player/mem_chunk_reader.hpp"

MemChunkReaderC::MemChunkReaderC(ClassRegistryC* registry) : ChunkReaderC(registry) {}

int32_t MemChunkReaderC::open_memory(const void* block, uint32_t size, const void* signature,
                                     uint32_t length) {
  return open_block(static_cast<const uint8_t*>(block), size, signature, length);
}
