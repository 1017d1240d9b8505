#pragma once
// The document reader over a memory block: the document is read in place (from the
// executable's resources, say), never copied.
#include <cstdint>

#include "sdk/chunk.hpp"

class MemChunkReaderC : public ChunkReaderC {
 public:
  explicit MemChunkReaderC(ClassRegistryC* registry);

  // Opens `size` bytes at `block`, which must outlive the reader, and checks their first
  // `length` bytes against `signature`. 3 for a null block or when one is open already,
  // 6 on a mismatch (a block shorter than the signature included).
  virtual int32_t open_memory(const void* block, uint32_t size, const void* signature,
                              uint32_t length);
};
