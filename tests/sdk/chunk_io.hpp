#pragma once
// Objects saved into one chunk of a document in memory, and read back from inside it, as a
// derived class or a container wraps the data of what it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"

namespace chunk_io {

inline constexpr uint32_t WRAPPER_ID = 0x4242;

// The document holding, in one chunk, what `save`(writer) writes.
template <class Save>
std::vector<uint8_t> saved(Save&& save) {
  MemChunkWriterC writer;
  writer.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  writer.begin_chunk(WRAPPER_ID, 1);
  save(&writer);
  writer.end_chunk();
  EXPECT_EQ(writer.get_status(), CHUNK_OK);
  return writer.get_data();
}

// A reader standing inside the wrapping chunk of `bytes`, which must outlive it.
class InputC {
 public:
  explicit InputC(const std::vector<uint8_t>& bytes, ClassRegistryC* registry = nullptr)
      : reader_(registry) {
    EXPECT_EQ(reader_.open_memory(bytes.data(), uint32_t(bytes.size()), DOCUMENT_SIGNATURE,
                                  DOCUMENT_SIGNATURE_LENGTH),
              CHUNK_OK);
    EXPECT_EQ(reader_.open_chunk(), CHUNK_OK);
  }
  ChunkReaderC* operator->() { return &reader_; }
  ChunkReaderC* get() { return &reader_; }

 private:
  MemChunkReaderC reader_;
};

// `load`(reader) run inside the wrapping chunk of `bytes`; its status.
template <class Load>
int32_t load(const std::vector<uint8_t>& bytes, Load&& load, ClassRegistryC* registry = nullptr) {
  InputC input(bytes, registry);
  return load(input.get());
}

}  // namespace chunk_io
