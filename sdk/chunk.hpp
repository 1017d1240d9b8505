#pragma once
// The document's chunk interfaces. A document is a 14-byte signature followed by nested chunks;
// each chunk is a 12-byte header (u32 id, u32 version, u32 size of the whole chunk, header
// included; all little-endian) and a payload of plain values and further chunks. Every
// framework object saves itself through `ChunkWriterC` and loads itself through `ChunkReaderC`.
//
// The readers themselves are the player's (player/chunk_reader.cpp, player/mem_chunk_reader.*):
// plug-in code only ever holds a reader handed to it and calls its virtual operations.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ClassRegistryC;
class FileHandleC;

inline constexpr char DOCUMENT_SIGNATURE[] = "VELTO|OSTINARO";
inline constexpr uint32_t DOCUMENT_SIGNATURE_LENGTH = 14;
inline constexpr uint32_t CHUNK_HEADER_SIZE = 12;

// Statuses of the reader and the writer.
inline constexpr int32_t CHUNK_OK = 0;
// The enclosing chunk has ended; at the top level, the data has ended.
inline constexpr int32_t CHUNK_END = 1;
inline constexpr int32_t CHUNK_END_OF_FILE = 2;
// Nothing open: no file, no chunk for an operation that needs one, or a file already open.
inline constexpr int32_t CHUNK_NOT_OPEN = 3;
// A short read or write, or bytes that do not form a valid chunk.
inline constexpr int32_t CHUNK_IO_ERROR = 5;
inline constexpr int32_t CHUNK_WRONG_SIGNATURE = 6;

// Names are saved cut to this many characters and read into buffers of NAME_BUFFER_SIZE.
inline constexpr uint32_t NAME_MAX_LENGTH = 255;
inline constexpr uint32_t NAME_BUFFER_SIZE = NAME_MAX_LENGTH + 1;

// Reads a document from a file (MemChunkReaderC: from a memory block). Every read is bounded
// by the innermost open chunk and by the data: a chunk that claims more bytes than its parent
// or the data holds is an error, never an over-read. The status sticks: once a read fails or a
// chunk proves corrupt, every later operation returns 5, and once the last top-level chunk is
// closed, 1.
class ChunkReaderC {
 public:
  explicit ChunkReaderC(ClassRegistryC* registry);
  ChunkReaderC(const ChunkReaderC&) = delete;
  ChunkReaderC& operator=(const ChunkReaderC&) = delete;
  virtual ~ChunkReaderC();

  // Opens the file and checks its first `length` bytes against `signature`.
  // 3 when the file cannot be opened or one is open already, 6 on a mismatch.
  virtual int32_t open(const char* file_name, const void* signature, uint32_t length);
  // Closes the file; the chunk stack is kept.
  virtual int32_t close();
  // Reads the next chunk header and makes that chunk the innermost: 0; 1 at the end of the
  // enclosing chunk (or of the data, at the top level); 2 at the end of the data; 5 when the
  // header is cut short or its size is below 12 or runs past the parent chunk or the data.
  virtual int32_t open_chunk();
  // Of the innermost open chunk; 0 when none is open. The size is the payload's.
  virtual uint32_t get_chunk_id() const;
  virtual uint32_t get_chunk_version() const;
  virtual uint32_t get_chunk_size() const;
  virtual uint32_t get_depth() const;
  // Leaves the innermost chunk, whatever is left of its payload unread.
  virtual int32_t skip_chunk();
  // `skip_chunk`; reaching the end of the data ends the top level (the next `open_chunk`
  // returns 1).
  virtual int32_t close_chunk();
  // Exactly `count` bytes of the innermost chunk's payload, or 5.
  virtual int32_t read(void* destination, uint32_t count);
  // A stored text (u16 length, then the bytes) into `buffer`, always terminated. A text longer
  // than `capacity - 1` is cut to fit and the rest of it skipped.
  virtual int32_t read_string(char* buffer, uint32_t capacity);
  virtual int32_t get_status() const;
  // A reference to patch after loading: `*slot` is to receive the handle of file `file_index`.
  virtual void add_patch(FileHandleC** slot, int32_t file_index);
  virtual uint32_t get_patch_count() const;
  // Null and -1 for an index outside the records.
  virtual FileHandleC** get_patch_slot(uint32_t i) const;
  virtual int32_t get_patch_index(uint32_t i) const;
  virtual ClassRegistryC* get_registry() const;
  virtual uint32_t get_error_count() const;
  // Null for an index outside the lines.
  virtual const char* get_error_text(uint32_t i) const;
  // Keeps a copy of the text.
  virtual void add_error(const char* text);
  // The size of the data and the current position in it; 0 when nothing is open.
  virtual uint32_t get_size() const;
  virtual uint32_t tell() const;

 protected:
  // For the memory reader: opens `block` as the data, as `open` opens a file.
  int32_t open_block(const uint8_t* block, uint32_t size, const void* signature,
                     uint32_t length);

 private:
  struct ChunkRecordC {
    uint32_t id;
    uint32_t version;
    uint32_t payload_size;
    uint32_t end;  // the position of the first byte after the chunk
  };
  struct PatchC {
    FileHandleC** slot;
    int32_t file_index;
  };

  bool is_open() const { return file_ || block_; }
  // Checks the next `length` bytes against `signature`: 0, or 6 after closing.
  int32_t check_signature(const void* signature, uint32_t length);
  // Copies up to `count` bytes from the position and advances it; the number copied.
  uint32_t read_raw(void* destination, uint32_t count);
  bool seek(uint32_t position);
  // Where the innermost chunk ends; at the top level, the end of the data.
  uint32_t limit() const;
  // Makes `status` the sticky status and returns it.
  int32_t fail(int32_t status);

  std::FILE* file_ = nullptr;
  const uint8_t* block_ = nullptr;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  std::vector<ChunkRecordC> stack_;
  std::vector<PatchC> patches_;
  std::vector<std::string> errors_;
  int32_t status_ = CHUNK_OK;
  ClassRegistryC* registry_ = nullptr;
};

// The reading pattern of every loader: opens each chunk of the current level in turn, lets
// `on_chunk` read its payload (branching on the chunk's id and version; an id it does not
// know is left unread) and closes the chunk. Stops at the first status other than 0 or 1,
// from the payload or from closing, and returns it; 0 once the level has ended.
template <class OnChunk>
int32_t read_chunks(ChunkReaderC* reader, OnChunk&& on_chunk) {
  int32_t status;
  while ((status = reader->open_chunk()) == CHUNK_OK) {
    const int32_t result = on_chunk();
    const int32_t closed = reader->close_chunk();
    if (result != CHUNK_OK && result != CHUNK_END) return result;
    if (closed != CHUNK_OK && closed != CHUNK_END) return closed;
  }
  return status == CHUNK_END ? CHUNK_OK : status;
}

// The writing side. Sizes are filled in when a chunk ends, so chunks nest freely.
class ChunkWriterC {
 public:
  virtual ~ChunkWriterC();
  // 0 while everything went well; the first failure is kept.
  virtual int32_t get_status() const = 0;
  // The number of chunks begun and not yet ended.
  virtual uint32_t get_depth() const = 0;
  virtual void begin_chunk(uint32_t id, uint32_t version) = 0;
  virtual void end_chunk() = 0;
  // Appends bytes to the innermost chunk's payload; the writer's status.
  virtual int32_t write(const void* source, uint32_t count) = 0;
  // A text as u16 length and bytes. A text too long for the u16 length is an error.
  virtual void write_string(const char* text) = 0;

  // A name: `write_string` of its first NAME_MAX_LENGTH characters.
  void write_name(const char* name);
};
