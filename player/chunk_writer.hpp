#pragma once
// Document writers: the memory writer builds a document in a growing buffer, the file writer
// builds it the same way and writes it out when closed. Both produce exactly the bytes the
// readers read: the signature, then nested chunks whose sizes are filled in as they end.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sdk/chunk.hpp"

class MemChunkWriterC : public ChunkWriterC {
 public:
  MemChunkWriterC() = default;

  // Starts the document with `length` signature bytes (none for a bare run of chunks).
  // 3 when a document was started already.
  int32_t open_memory(const void* signature, uint32_t length);
  // The bytes written so far; complete once every chunk has ended.
  const std::vector<uint8_t>& get_data() const { return data_; }

  int32_t get_status() const override;
  uint32_t get_depth() const override;
  // Without a document started, or for `end_chunk` with no chunk begun: status 3. A chunk
  // too large for its u32 size: status 5. The first failure is kept and later calls do
  // nothing.
  void begin_chunk(uint32_t id, uint32_t version) override;
  void end_chunk() override;
  int32_t write(const void* source, uint32_t count) override;
  void write_string(const char* text) override;

 protected:
  int32_t fail(int32_t status);
  bool is_open() const { return open_; }

 private:
  void append(const void* source, size_t count);

  std::vector<uint8_t> data_;
  std::vector<size_t> starts_;  // where each chunk begun and not yet ended starts
  int32_t status_ = CHUNK_OK;
  bool open_ = false;
};

class FileChunkWriterC : public MemChunkWriterC {
 public:
  FileChunkWriterC() = default;
  ~FileChunkWriterC() override;

  // Creates the file and starts the document: 3 when the file cannot be created or a
  // document was started already.
  int32_t open(const char* file_name, const void* signature, uint32_t length);
  // Writes the document and closes the file: the writer's status; 3 when no file is open or
  // a chunk has not ended, 5 when the file cannot be written.
  int32_t close();

 private:
  std::FILE* file_ = nullptr;
};
