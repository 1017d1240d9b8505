#pragma once
// Documents built with the memory writer, in the shapes chunk_walk.hpp reads. They are the
// tests' fixtures and the fuzz target's seeds.
#include <cstdint>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"

namespace sample_documents {

// Top-level chunks as the authoring system writes them (a text, an import entry with a
// nested file chunk, a scene with layers, the music file name), with empty and opaque chunks.
inline std::vector<uint8_t> composition() {
  MemChunkWriterC w;
  w.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  w.begin_chunk(0x3003, 1);
  w.write("Ostinaro", 8);
  w.end_chunk();
  w.begin_chunk(0x1002, 0x10001);
  const uint32_t flags = 0;
  w.write(&flags, 4);
  w.begin_chunk(0x1001, 1);
  w.write_string("logo.png");
  w.end_chunk();
  w.begin_chunk(0x2000, 1);
  w.end_chunk();
  w.end_chunk();
  w.begin_chunk(0x2000, 1);
  w.begin_chunk(0x1001, 1);
  w.write_string("Scene");
  w.end_chunk();
  for (uint32_t layer = 0; layer < 2; ++layer) {
    w.begin_chunk(0x2000, 1);
    w.begin_chunk(0x1002, 1);
    w.write(&layer, 4);
    w.begin_chunk(0x3, 2);
    const uint8_t raw[5] = {1, 2, 3, 4, 5};
    w.write(raw, sizeof raw);
    w.end_chunk();
    w.end_chunk();
    w.end_chunk();
  }
  w.end_chunk();
  w.begin_chunk(0x4001, 1);
  w.write_string("C:\\music\\track.mp3");
  w.end_chunk();
  return w.get_data();
}

// The smallest document with content: one empty chunk.
inline std::vector<uint8_t> single_empty_chunk() {
  MemChunkWriterC w;
  w.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  w.begin_chunk(0x5000, 1);
  w.end_chunk();
  return w.get_data();
}

// Containers nested `depth` deep with a text at the bottom.
inline std::vector<uint8_t> deep_nesting(int depth) {
  MemChunkWriterC w;
  w.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  for (int i = 0; i < depth; ++i) w.begin_chunk(0x100 * uint32_t(i + 1), 1);
  w.begin_chunk(0x1, 1);
  w.write_string("bottom");
  w.end_chunk();
  for (int i = 0; i < depth; ++i) w.end_chunk();
  return w.get_data();
}

inline std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// The seeds of the fuzz target, by file name.
struct SeedC {
  std::string name;
  std::vector<uint8_t> bytes;
};
inline std::vector<SeedC> seeds() {
  const std::vector<uint8_t> full = composition();
  return {
      {"composition.dmo", full},
      {"single_empty_chunk.dmo", single_empty_chunk()},
      {"deep_nesting.dmo", deep_nesting(12)},
      {"cut_in_nested_header.dmo", cut(full, 14 + 20 + 12 + 4 + 5)},
      {"cut_in_text.dmo", cut(full, full.size() - 6)},
  };
}

}  // namespace sample_documents
