// The document writers: the exact bytes they produce, their failures, and the value helpers
// of the SDK read back through the memory reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "platform/fs.hpp"
#include "sdk/chunk_values.hpp"
#include "tests/player/sample_documents.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Compares with bytes written out by hand instead of reading the document back, so a mistake
// shared by writer and reader cannot cancel itself out.
TEST(ChunkWriter, WritesTheDocumentFormatByteForByte) {
  MemChunkWriterC w;
  ASSERT_EQ(w.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH), CHUNK_OK);
  w.begin_chunk(0x1000, 0x10001);
  const uint32_t flags = 0x01020304;
  EXPECT_EQ(w.write(&flags, 4), CHUNK_OK);
  w.begin_chunk(0x2000, 1);
  EXPECT_EQ(w.get_depth(), 2u);
  w.write_string("ab");
  w.end_chunk();
  // The outer size is known only here, once the nested chunk has ended: 12 + 4 + 16 is 32, stored
  // as 0x20.
  w.end_chunk();
  w.begin_chunk(0x6001, 0);
  w.end_chunk();
  ASSERT_EQ(w.get_status(), CHUNK_OK);
  EXPECT_EQ(w.get_depth(), 0u);

  const Bytes expected = {
      'V', 'E', 'L', 'T', 'O', '|', 'O', 'S', 'T', 'I', 'N', 'A', 'R', 'O',
      0x00, 0x10, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00,  // 12+4+16
      0x04, 0x03, 0x02, 0x01,
      0x00, 0x20, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,  // 12+2+2
      0x02, 0x00, 'a', 'b',
      0x01, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,  // empty
  };
  EXPECT_EQ(w.get_data(), expected);
}

// Every block makes its own writer, because a failure stays with the writer and would hide the
// next case.
TEST(ChunkWriter, FailuresAreKept) {
  {
    MemChunkWriterC w;  // no document started
    w.begin_chunk(1, 1);
    EXPECT_EQ(w.get_status(), CHUNK_NOT_OPEN);
  }
  {
    MemChunkWriterC w;
    // A null signature of length 0 starts a document with no signature bytes at all.
    w.open_memory(nullptr, 0);
    EXPECT_EQ(w.open_memory(nullptr, 0), CHUNK_NOT_OPEN);
    EXPECT_EQ(w.write("x", 1), CHUNK_NOT_OPEN);  // outside any chunk
    w.begin_chunk(1, 1);                          // ignored: the failure stays
    EXPECT_EQ(w.get_depth(), 0u);
    EXPECT_EQ(w.get_status(), CHUNK_NOT_OPEN);
  }
  {
    MemChunkWriterC w;
    w.open_memory(nullptr, 0);
    w.end_chunk();  // nothing begun
    EXPECT_EQ(w.get_status(), CHUNK_NOT_OPEN);
  }
  {
    MemChunkWriterC w;
    w.open_memory(nullptr, 0);
    w.begin_chunk(1, 1);
    // The length is stored in two bytes, so 65535 is the longest text that fits; this one must be
    // refused, not cut.
    const std::string too_long(70000, 't');
    w.write_string(too_long.c_str());
    EXPECT_EQ(w.get_status(), CHUNK_IO_ERROR);
    // Just the chunk's header: not even the two length bytes were left behind.
    EXPECT_EQ(w.get_data().size(), 12u);  // nothing of the text was written
  }
}

TEST(ChunkWriter, NamesAreCutTo255Characters) {
  const std::string name(300, 'e');
  MemChunkWriterC w;
  w.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  w.begin_chunk(0x1000, 1);
  w.write_name(name.c_str());
  w.write_name("short");
  // A null name is stored like an empty one, as a length of 0 without characters.
  w.write_name(nullptr);
  w.end_chunk();
  // 14 for the signature, 12 for the header, then 257, 7 and 2 for the three names: 292 bytes.
  ASSERT_EQ(w.get_data().size(), 14 + 12 + (2 + 255) + (2 + 5) + 2);

  // The reader works on the writer's own buffer, so the writer must stay alive and unchanged while
  // it reads.
  MemChunkReaderC r(nullptr);
  ASSERT_EQ(r.open_memory(w.get_data().data(), uint32_t(w.get_data().size()), DOCUMENT_SIGNATURE,
                          DOCUMENT_SIGNATURE_LENGTH),
            CHUNK_OK);
  ASSERT_EQ(r.open_chunk(), CHUNK_OK);
  char text[NAME_BUFFER_SIZE];
  ASSERT_EQ(r.read_string(text, sizeof text), CHUNK_OK);
  EXPECT_EQ(std::string(text), name.substr(0, 255));
  ASSERT_EQ(r.read_string(text, sizeof text), CHUNK_OK);
  EXPECT_STREQ(text, "short");
  ASSERT_EQ(r.read_string(text, sizeof text), CHUNK_OK);
  EXPECT_STREQ(text, "");
}

TEST(ChunkValues, RoundTripFieldByField) {
  MemChunkWriterC w;
  w.open_memory(nullptr, 0);
  w.begin_chunk(0x10, 1);
  EXPECT_EQ(write_class_uid(&w, ClassUidC(0x11223344, 0x55667788)), CHUNK_OK);
  EXPECT_EQ(write_vec2(&w, Vec2C(1.5f, -2.0f)), CHUNK_OK);
  EXPECT_EQ(write_vec3(&w, Vec3C(0.25f, 3.0f, -7.5f)), CHUNK_OK);
  EXPECT_EQ(write_rgba(&w, RgbaC(0.1f, 0.2f, 0.3f, 1.0f)), CHUNK_OK);
  w.end_chunk();
  const Bytes& data = w.get_data();
  // The header, then two words, two floats, three floats and four floats: 56 bytes with no padding
  // between the values.
  ASSERT_EQ(data.size(), 12u + 8 + 8 + 12 + 16);
  // The identifier is its two words in order, little-endian: no vtable pointer in the data.
  EXPECT_EQ(Bytes(data.begin() + 12, data.begin() + 20),
            (Bytes{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));

  MemChunkReaderC r(nullptr);
  // Must match how the document was written: without a signature the first header is at offset 0.
  ASSERT_EQ(r.open_memory(data.data(), uint32_t(data.size()), nullptr, 0), CHUNK_OK);
  ASSERT_EQ(r.open_chunk(), CHUNK_OK);
  ClassUidC uid;
  Vec2C v2;
  Vec3C v3;
  RgbaC c;
  ASSERT_EQ(read_class_uid(&r, &uid), CHUNK_OK);
  ASSERT_EQ(read_vec2(&r, &v2), CHUNK_OK);
  ASSERT_EQ(read_vec3(&r, &v3), CHUNK_OK);
  ASSERT_EQ(read_rgba(&r, &c), CHUNK_OK);
  EXPECT_EQ(uid, ClassUidC(0x11223344, 0x55667788));
  EXPECT_EQ(v2, Vec2C(1.5f, -2.0f));
  EXPECT_EQ(v3, Vec3C(0.25f, 3.0f, -7.5f));
  // Exact comparison is right even for 0.1f, since a float's bytes are stored without conversion.
  EXPECT_EQ(c.r, 0.1f);
  EXPECT_EQ(c.g, 0.2f);
  EXPECT_EQ(c.b, 0.3f);
  EXPECT_EQ(c.a, 1.0f);
  // A failed read leaves the value as it was.
  EXPECT_EQ(read_class_uid(&r, &uid), CHUNK_IO_ERROR);
  EXPECT_EQ(uid, ClassUidC(0x11223344, 0x55667788));
}

TEST(FileChunkWriter, WritesWhatTheMemoryWriterBuilds) {
  const std::string path =
      testing::TempDir() + "chunk_writer_" + std::to_string(getpid()) + ".dmo";
  FileChunkWriterC w;
  ASSERT_EQ(w.open(path.c_str(), DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH), CHUNK_OK);
  // Refused while the first document is open; the writer carries on with that one, as the
  // comparison below shows.
  EXPECT_EQ(w.open(path.c_str(), DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH), CHUNK_NOT_OPEN);
  w.begin_chunk(0x5000, 1);
  w.end_chunk();
  ASSERT_EQ(w.close(), CHUNK_OK);
  EXPECT_EQ(w.close(), CHUNK_NOT_OPEN);
  Bytes on_disk;
  ASSERT_TRUE(plat::read_whole_file(path, on_disk));
  // Read back only after the close, when the file is complete.
  EXPECT_EQ(on_disk, sample_documents::single_empty_chunk());

  FileChunkWriterC unfinished;
  ASSERT_EQ(unfinished.open(path.c_str(), nullptr, 0), CHUNK_OK);
  unfinished.begin_chunk(1, 1);
  // Closing reports the unfinished chunk, so a caller that checks only this status still learns
  // that the document is not whole.
  EXPECT_EQ(unfinished.close(), CHUNK_NOT_OPEN);  // a chunk that never ended
  std::remove(path.c_str());

  FileChunkWriterC nowhere;
  EXPECT_EQ(nowhere.open("/nonexistent-folder/x.dmo", nullptr, 0), CHUNK_NOT_OPEN);
}

// The fuzz target's seeds are the writer's output: they change only when the writer does.
TEST(ChunkWriter, SeedCorpusIsWhatTheWriterProduces) {
  for (const sample_documents::SeedC& seed : sample_documents::seeds()) {
    SCOPED_TRACE(seed.name);
    Bytes stored;
    // A seed file that cannot be read ends the test here, while one that merely differs is
    // reported and the loop goes on.
    ASSERT_TRUE(plat::read_whole_file(std::string(CHUNK_SEED_DIR) + "/" + seed.name, stored));
    EXPECT_EQ(stored, seed.bytes);
  }
}

}  // namespace
