// The SDK inside a separately linked library talks to the executable's reader and writer
// through their virtual operations alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"

namespace {

TEST(SdkInALibrary, SavesAndLoadsThroughTheHostsReaderAndWriter) {
  // RTLD_NOW resolves all symbols here, so a probe with an undefined symbol fails at this line and
  // not in the middle of a call. RTLD_LOCAL keeps the library's own copy of the SDK out of the
  // lookups of other libraries.
  void* library = dlopen(SDK_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto save = reinterpret_cast<int32_t (*)(ChunkWriterC*)>(dlsym(library, "probe_save"));
  auto load = reinterpret_cast<int32_t (*)(ChunkReaderC*)>(dlsym(library, "probe_load"));
  ASSERT_NE(save, nullptr);
  ASSERT_NE(load, nullptr);

  MemChunkWriterC writer;
  writer.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  EXPECT_EQ(save(&writer), CHUNK_OK);
  ASSERT_EQ(writer.get_status(), CHUNK_OK);

  MemChunkReaderC reader(nullptr);
  const std::vector<uint8_t>& doc = writer.get_data();
  ASSERT_EQ(reader.open_memory(doc.data(), uint32_t(doc.size()), DOCUMENT_SIGNATURE,
                               DOCUMENT_SIGNATURE_LENGTH),
            CHUNK_OK);
  EXPECT_EQ(load(&reader), CHUNK_OK);
  // save and load point into the library's code, so both calls have to come before this.
  dlclose(library);
}

}  // namespace
