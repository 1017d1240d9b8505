// The document reader of sdk/chunk.hpp, over a file or (for MemChunkReaderC) a memory block.
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "sdk/chunk.hpp"

namespace {

// Assembles a little-endian value byte by byte, so neither the host's byte order nor the pointer's
// alignment matters: 01 02 00 00 gives 513.
uint32_t u32_at(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

ChunkReaderC::ChunkReaderC(ClassRegistryC* registry) : registry_(registry) {}

ChunkReaderC::~ChunkReaderC() { close(); }

int32_t ChunkReaderC::open(const char* file_name, const void* signature, uint32_t length) {
  if (is_open() || !file_name) return CHUNK_NOT_OPEN;
  std::FILE* file = std::fopen(file_name, "rb");
  if (!file) return CHUNK_NOT_OPEN;
  // Stays −1 when the seek fails, so the test below rejects that case together with a failing
  // ftello.
  off_t end = -1;
  if (fseeko(file, 0, SEEK_END) == 0) end = ftello(file);
  // Positions in a document are u32.
  if (end < 0 || end > off_t(std::numeric_limits<uint32_t>::max()) ||
      fseeko(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return CHUNK_NOT_OPEN;
  }
  file_ = file;
  size_ = uint32_t(end);
  position_ = 0;
  return check_signature(signature, length);
}

int32_t ChunkReaderC::open_block(const uint8_t* block, uint32_t size, const void* signature,
                                 uint32_t length) {
  if (is_open() || !block) return CHUNK_NOT_OPEN;
  // The block is neither copied nor freed here: it stays the caller's and must outlive the
  // reading.
  block_ = block;
  size_ = size;
  position_ = 0;
  return check_signature(signature, length);
}

// Compares in pieces of up to 16 bytes, so a 20-byte signature takes pieces of 16 and 4. Length 0
// accepts any data, while a null signature with a length is a mismatch. On success the position is
// just past the signature, where the first chunk header is expected; on a mismatch the reader is
// closed again.
int32_t ChunkReaderC::check_signature(const void* signature, uint32_t length) {
  const auto* expected = static_cast<const uint8_t*>(signature);
  bool match = expected || length == 0;
  uint8_t part[16];
  for (uint32_t done = 0; match && done < length;) {
    const uint32_t n = std::min<uint32_t>(sizeof part, length - done);
    match = read_raw(part, n) == n && std::memcmp(part, expected + done, n) == 0;
    done += n;
  }
  if (!match) {
    close();
    return CHUNK_WRONG_SIGNATURE;
  }
  return CHUNK_OK;
}

int32_t ChunkReaderC::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  block_ = nullptr;
  size_ = 0;
  position_ = 0;
  return CHUNK_OK;
}

int32_t ChunkReaderC::open_chunk() {
  if (status_ != CHUNK_OK) return status_;
  if (!is_open()) return CHUNK_NOT_OPEN;
  // Tested before the end of the data, so a parent that ends exactly there still reports CHUNK_END
  // to a loop over its children.
  if (!stack_.empty() && position_ >= stack_.back().end) return CHUNK_END;
  if (position_ >= size_) return CHUNK_END_OF_FILE;
  // A header that does not fit into its parent is corrupt; one cut short by the end of the
  // data is an ordinary short read, after which the reader stands at the end.
  if (!stack_.empty() && limit() - position_ < CHUNK_HEADER_SIZE) return fail(CHUNK_IO_ERROR);
  uint8_t header[CHUNK_HEADER_SIZE];
  if (read_raw(header, CHUNK_HEADER_SIZE) != CHUNK_HEADER_SIZE) return CHUNK_IO_ERROR;
  const uint32_t size = u32_at(header + 8);
  // The stored size includes the header. With a 12-byte header at 100 and a stored size of 20, the
  // position is now 112, the payload 8 and the chunk's end 120. Subtracting on both sides, rather
  // than adding size to position_, keeps a huge stored size from wrapping around.
  if (size < CHUNK_HEADER_SIZE || size - CHUNK_HEADER_SIZE > limit() - position_)
    return fail(CHUNK_IO_ERROR);
  const uint32_t payload = size - CHUNK_HEADER_SIZE;
  stack_.push_back({u32_at(header), u32_at(header + 4), payload, position_ + payload});
  return CHUNK_OK;
}

uint32_t ChunkReaderC::get_chunk_id() const { return stack_.empty() ? 0 : stack_.back().id; }

uint32_t ChunkReaderC::get_chunk_version() const {
  return stack_.empty() ? 0 : stack_.back().version;
}

uint32_t ChunkReaderC::get_chunk_size() const {
  return stack_.empty() ? 0 : stack_.back().payload_size;
}

uint32_t ChunkReaderC::get_depth() const { return uint32_t(stack_.size()); }

// Goes to the end of the innermost chunk however much of it was read, so unknown trailing data and
// unopened children are passed over.
int32_t ChunkReaderC::skip_chunk() {
  if (status_ != CHUNK_OK) return status_;
  if (!is_open() || stack_.empty()) return CHUNK_NOT_OPEN;
  if (!seek(stack_.back().end)) return fail(CHUNK_IO_ERROR);
  stack_.pop_back();
  return CHUNK_OK;
}

int32_t ChunkReaderC::close_chunk() {
  const int32_t status = skip_chunk();
  if (status != CHUNK_OK) return status;
  // Latches CHUNK_END once the data is used up; later open, read and skip calls then return it at
  // once. A plain skip_chunk leaves status_ alone.
  if (position_ >= size_) status_ = CHUNK_END;
  return CHUNK_OK;
}

int32_t ChunkReaderC::read(void* destination, uint32_t count) {
  if (status_ != CHUNK_OK) return status_;
  if (!is_open() || stack_.empty()) return CHUNK_NOT_OPEN;
  // The limit is checked first, so a read past the chunk's end fails before any byte is copied.
  // The failure is latched in status_.
  if (count > limit() - position_ || read_raw(destination, count) != count)
    return fail(CHUNK_IO_ERROR);
  return CHUNK_OK;
}

// Reads a 16-bit length and then that many bytes, cutting the text to fit but always consuming all
// of it. Length 10 with capacity 4 keeps 3 bytes, seeks past the other 7 and puts the terminator
// at index 3. A null buffer counts as capacity 0 and just skips the string.
int32_t ChunkReaderC::read_string(char* buffer, uint32_t capacity) {
  if (!buffer) capacity = 0;
  // Leaves an empty string if the length can't be read or exceeds the chunk.
  if (capacity) buffer[0] = '\0';
  uint8_t stored[2];
  const int32_t status = read(stored, 2);
  if (status != CHUNK_OK) return status;
  const uint32_t length = uint32_t(stored[0]) | uint32_t(stored[1]) << 8;
  if (length > limit() - position_) return fail(CHUNK_IO_ERROR);
  const uint32_t kept = capacity ? std::min(length, capacity - 1) : 0;
  if (read_raw(buffer, kept) != kept || !seek(position_ + (length - kept)))
    return fail(CHUNK_IO_ERROR);
  if (capacity) buffer[kept] = '\0';
  return CHUNK_OK;
}

int32_t ChunkReaderC::get_status() const { return status_; }

// Only records the pair; nothing is written through the slot here.
void ChunkReaderC::add_patch(FileHandleC** slot, int32_t file_index) {
  patches_.push_back({slot, file_index});
}

uint32_t ChunkReaderC::get_patch_count() const { return uint32_t(patches_.size()); }

FileHandleC** ChunkReaderC::get_patch_slot(uint32_t i) const {
  return i < patches_.size() ? patches_[i].slot : nullptr;
}

int32_t ChunkReaderC::get_patch_index(uint32_t i) const {
  return i < patches_.size() ? patches_[i].file_index : -1;
}

ClassRegistryC* ChunkReaderC::get_registry() const { return registry_; }

uint32_t ChunkReaderC::get_error_count() const { return uint32_t(errors_.size()); }

const char* ChunkReaderC::get_error_text(uint32_t i) const {
  return i < errors_.size() ? errors_[i].c_str() : nullptr;
}

// Null text is stored as an empty entry, so the error still counts.
void ChunkReaderC::add_error(const char* text) { errors_.emplace_back(text ? text : ""); }

uint32_t ChunkReaderC::get_size() const { return size_; }

uint32_t ChunkReaderC::tell() const { return is_open() ? position_ : 0; }

// Knows nothing of chunk limits, which callers check beforehand. It may return less than asked,
// and position_ advances by what was really read.
uint32_t ChunkReaderC::read_raw(void* destination, uint32_t count) {
  uint32_t got = 0;
  if (file_) {
    got = uint32_t(std::fread(destination, 1, count, file_));
  } else if (block_) {
    got = std::min(count, size_ - position_);
    if (got) std::memcpy(destination, block_ + position_, got);
  }
  position_ += got;
  return got;
}

// position_ changes only after the file has moved, which keeps the two in step. Seeking to size_
// itself is allowed, as the last chunk ends there.
bool ChunkReaderC::seek(uint32_t position) {
  if (position > size_) return false;
  if (file_ && fseeko(file_, off_t(position), SEEK_SET) != 0) return false;
  position_ = position;
  return true;
}

uint32_t ChunkReaderC::limit() const { return stack_.empty() ? size_ : stack_.back().end; }

int32_t ChunkReaderC::fail(int32_t status) {
  status_ = status;
  return status;
}
