/*
 * Builds a chunked document in memory; the file variant writes it out in one go on close. Chunks
 * nest through a stack of start offsets: begin_chunk appends a header with size 0, and end_chunk
 * patches the size once the content is known. The first failure is latched in the status and stops
 * later writing.
 */
#include "player/chunk_writer.hpp"

#include <bit>
#include <cstring>
#include <limits>

// Headers and sizes go straight from memory into the little-endian document.
static_assert(std::endian::native == std::endian::little);

int32_t MemChunkWriterC::open_memory(const void* signature, uint32_t length) {
  if (open_) return CHUNK_NOT_OPEN;
  open_ = true;
  if (length) append(signature, length);
  return CHUNK_OK;
}

int32_t MemChunkWriterC::get_status() const { return status_; }

uint32_t MemChunkWriterC::get_depth() const { return uint32_t(starts_.size()); }

void MemChunkWriterC::begin_chunk(uint32_t id, uint32_t version) {
  if (status_ != CHUNK_OK) return;
  if (!open_) {
    fail(CHUNK_NOT_OPEN);
    return;
  }
  // An offset, not a pointer, because appending may reallocate data_.
  starts_.push_back(data_.size());
  const uint32_t header[3] = {id, version, 0};  // the size is filled in by end_chunk
  append(header, sizeof header);
}

void MemChunkWriterC::end_chunk() {
  if (status_ != CHUNK_OK) return;
  if (starts_.empty()) {
    fail(CHUNK_NOT_OPEN);
    return;
  }
  const size_t start = starts_.back();
  starts_.pop_back();
  // Counts the header as the reader expects: a chunk starting at 4 with 8 payload bytes stores 20,
  // at offset 12.
  const size_t size = data_.size() - start;
  if (size > std::numeric_limits<uint32_t>::max()) {
    fail(CHUNK_IO_ERROR);
    return;
  }
  const uint32_t stored = uint32_t(size);
  std::memcpy(data_.data() + start + 8, &stored, sizeof stored);
}

int32_t MemChunkWriterC::write(const void* source, uint32_t count) {
  if (status_ != CHUNK_OK) return status_;
  if (starts_.empty()) return fail(CHUNK_NOT_OPEN);
  append(source, count);
  return CHUNK_OK;
}

void MemChunkWriterC::write_string(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  // Text over 65535 bytes doesn't fit the 16-bit length and fails rather than being cut; null is
  // written as length 0.
  if (length > std::numeric_limits<uint16_t>::max()) {
    if (status_ == CHUNK_OK) fail(CHUNK_IO_ERROR);
    return;
  }
  const uint16_t stored = uint16_t(length);
  if (write(&stored, sizeof stored) == CHUNK_OK) write(text, uint32_t(length));
}

int32_t MemChunkWriterC::fail(int32_t status) {
  status_ = status;
  return status;
}

void MemChunkWriterC::append(const void* source, size_t count) {
  if (!count) return;
  const auto* bytes = static_cast<const uint8_t*>(source);
  data_.insert(data_.end(), bytes, bytes + count);
}

FileChunkWriterC::~FileChunkWriterC() {
  // Without a close() the collected data is dropped and the file stays empty.
  if (file_) std::fclose(file_);
}

int32_t FileChunkWriterC::open(const char* file_name, const void* signature, uint32_t length) {
  if (is_open() || file_ || !file_name) return CHUNK_NOT_OPEN;
  file_ = std::fopen(file_name, "wb");
  if (!file_) return CHUNK_NOT_OPEN;
  return open_memory(signature, length);
}

int32_t FileChunkWriterC::close() {
  if (!file_) return CHUNK_NOT_OPEN;
  // A chunk still open has size 0 in its header, so such a document is refused before anything is
  // written.
  if (get_status() == CHUNK_OK && get_depth() != 0) fail(CHUNK_NOT_OPEN);
  const std::vector<uint8_t>& data = get_data();
  if (get_status() == CHUNK_OK && std::fwrite(data.data(), 1, data.size(), file_) != data.size())
    fail(CHUNK_IO_ERROR);
  // Buffered bytes may reach the disk only here, so a failing fclose counts as a write error. The
  // file is closed after earlier errors too.
  if (std::fclose(file_) != 0 && get_status() == CHUNK_OK) fail(CHUNK_IO_ERROR);
  file_ = nullptr;
  return get_status();
}
