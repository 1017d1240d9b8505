// Document data comes from documents: any run of chunk bytes read through the document-data
// pass against a small scene must be safe, leave no registration behind and leave the scene
// whole (it still saves its data and its image).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DocumentDataScene.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const uint8_t empty[1] = {};
  SharedTextureScene scene;
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(size ? data : empty, static_cast<uint32_t>(size), nullptr, 0) != CHUNK_OK) std::abort();
  scene.stream.LoadDocumentData(reader);
  if (scene.stream.GetRegisteredCount() != 0) std::abort();

  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  if (scene.stream.SaveDocumentData(writer) != CHUNK_OK) std::abort();
  std::vector<uint8_t> image;
  if (!scene.stream.SaveToMemory(image)) std::abort();
  return 0;
}
