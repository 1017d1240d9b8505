// Importer chunks come from documents: each top-level chunk loads into a fresh PNG importer
// (even id) or JPEG importer (odd id), whose chunks hold the name, the loaded flag and the
// stored file bytes that are then decoded and scaled. No input may read outside the block,
// a load that succeeds has its pixels, and the importer saves again.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/debug.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/image/jpg_image.hpp"
#include "plugins/image/png_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  plat::set_debug_sink([](const char*, void*) {}, nullptr);
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(data, uint32_t(size), DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH) !=
      CHUNK_OK) {
    return 0;
  }
  read_chunks(&reader, [&]() -> int32_t {
    std::unique_ptr<TextureImportableC> image;
    if (reader.get_chunk_id() & 1) {
      image = std::make_unique<JpgImageC>();
    } else {
      image = std::make_unique<PngImageC>();
    }
    const int32_t status = image->load(&reader);
    if (status == CHUNK_END &&
        (!image->get_data() || image->get_data_width() <= 0 || image->get_data_height() <= 0)) {
      std::abort();
    }
    MemChunkWriterC writer;
    writer.open_memory(nullptr, 0);
    image->save(&writer);
    return status == TEXTURE_LOAD_FAILED ? CHUNK_OK : status;
  });
  return 0;
}
