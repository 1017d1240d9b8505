// The document readers, over a file and over memory alike: every test runs on both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "tests/player/chunk_walk.hpp"
#include "tests/player/sample_documents.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian helpers for documents written by hand.
void put_u32(Bytes& b, uint32_t v) {
  // Lowest byte first: 0x12345678 is appended as 78 56 34 12.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// The 14 signature bytes alone, with no terminator, so the first chunk header starts at offset 14.
Bytes signature() { return Bytes(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE + 14); }
// Writes the size exactly as given, which lets a test store a false one. A truthful size counts
// these 12 header bytes too: 12 for an empty chunk, 16 for one with a 4-byte payload.
void put_header(Bytes& b, uint32_t id, uint32_t version, uint32_t size) {
  put_u32(b, id);
  put_u32(b, version);
  put_u32(b, size);
}

// The process id keeps test processes that run at the same time from writing over each other's
// files.
std::string temp_path(const char* name) {
  return testing::TempDir() + "chunk_reader_" + std::to_string(getpid()) + "_" + name;
}

// Opens a document through the reader under test: the file reader on a temporary file, or the
// memory reader on the bytes in place.
class ChunkReaderTest : public testing::TestWithParam<bool> {
 protected:
  bool from_file() const { return GetParam(); }

  // May be called several times in one test: each call replaces the bytes and the reader, so a
  // loop over documents starts every round with a fresh reader. The result is the status of the
  // open itself, and tests of bad signatures expect it to be an error.
  int32_t open(const Bytes& bytes, const void* sig = DOCUMENT_SIGNATURE, uint32_t length = 14) {
    bytes_ = bytes;
    if (from_file()) {
      path_ = temp_path("doc.dmo");
      std::FILE* f = std::fopen(path_.c_str(), "wb");
      EXPECT_NE(f, nullptr);
      if (!bytes_.empty()) std::fwrite(bytes_.data(), 1, bytes_.size(), f);
      std::fclose(f);
      reader_ = std::make_unique<ChunkReaderC>(nullptr);
      return reader_->open(path_.c_str(), sig, length);
    }
    auto mem = std::make_unique<MemChunkReaderC>(nullptr);
    // A copy of exactly the document's size, so that ASan sees any read past its end.
    block_ = std::make_unique<uint8_t[]>(bytes_.size() + 1);
    if (!bytes_.empty()) std::memcpy(block_.get(), bytes_.data(), bytes_.size());
    // Called through `mem`, because `reader_` has the base type, which is only used for the
    // operations both readers share.
    const int32_t status =
        mem->open_memory(block_.get(), uint32_t(bytes_.size()), sig, length);
    reader_ = std::move(mem);
    return status;
  }

  void TearDown() override {
    // The reader goes before the file it was reading is removed. In the memory runs `path_` stays
    // empty and there is nothing to remove.
    reader_.reset();
    if (!path_.empty()) std::remove(path_.c_str());
  }

  ChunkReaderC& r() { return *reader_; }

 private:
  Bytes bytes_;
  // The memory reader works on this block in place, so the block has to live as long as the
  // reader. Members are destroyed in reverse order, which is why `reader_` is declared last.
  std::unique_ptr<uint8_t[]> block_;
  std::string path_;
  std::unique_ptr<ChunkReaderC> reader_;
};

// The parameter is the answer of `from_file()`, and the name function turns it into a readable
// suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Readers, ChunkReaderTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "File" : "Memory";
                         });

TEST_P(ChunkReaderTest, ReadsNestedChunksWrittenByTheWriter) {
  MemChunkWriterC w;
  w.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  w.begin_chunk(0x1000, 0x10001);
  const uint32_t word = 0xA1B2C3D4;
  w.write(&word, 4);
  w.begin_chunk(0x2000, 7);
  w.write_string("inner");
  w.end_chunk();
  w.begin_chunk(0x2001, 8);  // empty: the stored size is 12
  w.end_chunk();
  w.end_chunk();
  w.begin_chunk(0x4000, 1);
  w.write_string("");
  w.end_chunk();
  ASSERT_EQ(w.get_status(), CHUNK_OK);
  ASSERT_EQ(open(w.get_data()), CHUNK_OK);

  EXPECT_EQ(r().get_depth(), 0u);
  EXPECT_EQ(r().get_chunk_id(), 0u);
  ASSERT_EQ(r().open_chunk(), CHUNK_OK);
  EXPECT_EQ(r().get_chunk_id(), 0x1000u);
  EXPECT_EQ(r().get_chunk_version(), 0x10001u);
  // The reported size leaves out the chunk's own header but counts nested chunks whole: 4 for the
  // word, 19 for the chunk with "inner" (12 header, 2 length, 5 characters) and 12 for the empty
  // one, 35 in all.
  EXPECT_EQ(r().get_chunk_size(), 4u + (12 + 2 + 5) + 12);
  uint32_t got = 0;
  ASSERT_EQ(r().read(&got, 4), CHUNK_OK);
  EXPECT_EQ(got, word);

  ASSERT_EQ(r().open_chunk(), CHUNK_OK);
  EXPECT_EQ(r().get_depth(), 2u);
  EXPECT_EQ(r().get_chunk_version(), 7u);
  char text[NAME_BUFFER_SIZE];
  ASSERT_EQ(r().read_string(text, sizeof text), CHUNK_OK);
  EXPECT_STREQ(text, "inner");
  // The text used up the payload. Inside a chunk this end is not an error that sticks, since the
  // close that follows must still succeed.
  EXPECT_EQ(r().open_chunk(), CHUNK_END);  // no chunk inside it
  ASSERT_EQ(r().close_chunk(), CHUNK_OK);

  ASSERT_EQ(r().open_chunk(), CHUNK_OK);
  EXPECT_EQ(r().get_chunk_id(), 0x2001u);
  EXPECT_EQ(r().get_chunk_size(), 0u);
  ASSERT_EQ(r().close_chunk(), CHUNK_OK);
  EXPECT_EQ(r().open_chunk(), CHUNK_END);
  ASSERT_EQ(r().close_chunk(), CHUNK_OK);
  EXPECT_EQ(r().get_depth(), 0u);

  ASSERT_EQ(r().open_chunk(), CHUNK_OK);
  // Filled with 'x' first, so the check below passes only if reading an empty text really writes
  // the terminator.
  std::memset(text, 'x', sizeof text);
  ASSERT_EQ(r().read_string(text, sizeof text), CHUNK_OK);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(r().close_chunk(), CHUNK_OK);
  // The last top-level chunk is closed: the walk of the top level ends, and stays ended.
  EXPECT_EQ(r().open_chunk(), CHUNK_END);
  // At the top level the end is kept as the reader's status, unlike the end met inside a chunk
  // above.
  EXPECT_EQ(r().get_status(), CHUNK_END);
  EXPECT_EQ(r().open_chunk(), CHUNK_END);
}

TEST_P(ChunkReaderTest, CloseAfterAPartialReadContinuesWithTheNextSibling) {
  MemChunkWriterC w;
  w.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  const uint32_t values[3] = {1, 2, 3};
  w.begin_chunk(0x10, 1);
  w.write(values, sizeof values);
  w.end_chunk();
  w.begin_chunk(0x20, 1);
  w.write(&values[2], 4);
  w.end_chunk();
  ASSERT_EQ(open(w.get_data()), CHUNK_OK);

  uint32_t v = 0;
  ASSERT_EQ(r().open_chunk(), CHUNK_OK);
  ASSERT_EQ(r().read(&v, 4), CHUNK_OK);
  EXPECT_EQ(v, 1u);
  // Only 4 of the 12 payload bytes were read. Closing has to jump over the other 8, from offset 30
  // to 38, or the next open would take the values 2 and 3 for the start of a header.
  ASSERT_EQ(r().close_chunk(), CHUNK_OK);
  ASSERT_EQ(r().open_chunk(), CHUNK_OK);
  EXPECT_EQ(r().get_chunk_id(), 0x20u);
  ASSERT_EQ(r().read(&v, 4), CHUNK_OK);
  EXPECT_EQ(v, 3u);
  // skip_chunk leaves a chunk as well, without ending the top level.
  ASSERT_EQ(r().skip_chunk(), CHUNK_OK);
  EXPECT_EQ(r().get_status(), CHUNK_OK);
}

TEST_P(ChunkReaderTest, OperationsNeedAnOpenDocumentAndChunk) {
  uint32_t v;
  char text[8];
  // Nothing open yet.
  ChunkReaderC unopened(nullptr);
  EXPECT_EQ(unopened.open_chunk(), CHUNK_NOT_OPEN);
  EXPECT_EQ(unopened.get_size(), 0u);
  EXPECT_EQ(unopened.tell(), 0u);

  // The document is open but no chunk is, so every operation on a payload is refused, and so is
  // leaving a chunk.
  ASSERT_EQ(open(sample_documents::single_empty_chunk()), CHUNK_OK);
  EXPECT_EQ(r().read(&v, 4), CHUNK_NOT_OPEN);
  EXPECT_EQ(r().read_string(text, sizeof text), CHUNK_NOT_OPEN);
  EXPECT_EQ(r().skip_chunk(), CHUNK_NOT_OPEN);
  EXPECT_EQ(r().close_chunk(), CHUNK_NOT_OPEN);
  EXPECT_EQ(r().get_status(), CHUNK_OK);  // these do not stick
  // A reader with a document open refuses a second one; it does not silently switch over.
  EXPECT_EQ(r().open(temp_path("other").c_str(), DOCUMENT_SIGNATURE, 14), CHUNK_NOT_OPEN);

  ASSERT_EQ(r().open_chunk(), CHUNK_OK);
  EXPECT_EQ(r().close(), CHUNK_OK);
  EXPECT_EQ(r().read(&v, 4), CHUNK_NOT_OPEN);
  EXPECT_EQ(r().get_depth(), 1u);  // closing keeps the chunk stack
}

TEST_P(ChunkReaderTest, AFailedReadSticksToEveryLaterOperation) {
  ASSERT_EQ(open(sample_documents::composition()), CHUNK_OK);
  ASSERT_EQ(r().open_chunk(), CHUNK_OK);  // 8 bytes of payload
  uint8_t buf[16];
  // One byte more than the payload holds. The later calls all repeat this status, even the read of
  // a single byte, so a loader may check once after several reads.
  EXPECT_EQ(r().read(buf, 9), CHUNK_IO_ERROR);
  char text[8];
  EXPECT_EQ(r().read(buf, 1), CHUNK_IO_ERROR);
  EXPECT_EQ(r().read_string(text, sizeof text), CHUNK_IO_ERROR);
  // A failed read still leaves a terminated, empty text, so a caller that prints the buffer does
  // not meet uninitialized bytes.
  EXPECT_STREQ(text, "");
  EXPECT_EQ(r().open_chunk(), CHUNK_IO_ERROR);
  EXPECT_EQ(r().skip_chunk(), CHUNK_IO_ERROR);
  EXPECT_EQ(r().close_chunk(), CHUNK_IO_ERROR);
  EXPECT_EQ(r().get_status(), CHUNK_IO_ERROR);
}

TEST_P(ChunkReaderTest, LongTextsAreCutToTheBufferAndTheRestSkipped) {
  const std::string long_text(300, 'n');
  MemChunkWriterC w;
  w.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  w.begin_chunk(0x1000, 1);
  w.write_string(long_text.c_str());
  w.write_string("after");
  w.write_string("abcdef");
  w.end_chunk();
  ASSERT_EQ(open(w.get_data()), CHUNK_OK);
  ASSERT_EQ(r().open_chunk(), CHUNK_OK);

  // The 8 extra bytes are a guard zone: they keep their '#' unless the reader writes beyond the
  // size it was given.
  char name[NAME_BUFFER_SIZE + 8];
  std::memset(name, '#', sizeof name);
  ASSERT_EQ(r().read_string(name, NAME_BUFFER_SIZE), CHUNK_OK);
  // 255 characters and the terminator fill the buffer. The 45 characters left over must be
  // skipped, or the next read would take two of them as the length of "after".
  EXPECT_EQ(std::string(name), long_text.substr(0, 255));
  EXPECT_EQ(name[NAME_BUFFER_SIZE], '#');  // nothing written past the buffer
  // Room for three characters and the terminator.
  char small[4];
  ASSERT_EQ(r().read_string(small, sizeof small), CHUNK_OK);
  EXPECT_STREQ(small, "aft");
  ASSERT_EQ(r().read_string(nullptr, 0), CHUNK_OK);  // skipped whole
  // The end is reached only if the null read above consumed all of "abcdef"; otherwise bytes would
  // be left in the payload.
  EXPECT_EQ(r().open_chunk(), CHUNK_END);
}

TEST_P(ChunkReaderTest, SignatureIsChecked) {
  Bytes wrong = sample_documents::single_empty_chunk();
  // One changed byte in the middle is enough for a mismatch; the length stays right.
  wrong[5] = '/';
  EXPECT_EQ(open(wrong), CHUNK_WRONG_SIGNATURE);
  EXPECT_EQ(r().open_chunk(), CHUNK_NOT_OPEN);  // a mismatch leaves nothing open
  // A document shorter than the signature counts as a mismatch, not as a read error, and so does
  // an empty one.
  EXPECT_EQ(open(Bytes(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE + 13)), CHUNK_WRONG_SIGNATURE);
  EXPECT_EQ(open(Bytes()), CHUNK_WRONG_SIGNATURE);
  // Only the signature: a document without chunks, which no walk accepts.
  ASSERT_EQ(open(signature()), CHUNK_OK);
  EXPECT_NE(chunk_walk::walk_level(&r(), 0), CHUNK_OK);
}

TEST(ChunkReader, MissingFileOrNullBlockCannotBeOpened) {
  ChunkReaderC reader(nullptr);
  EXPECT_EQ(reader.open(temp_path("missing.dmo").c_str(), DOCUMENT_SIGNATURE, 14),
            CHUNK_NOT_OPEN);
  // A null path is refused with the same status as a file that does not exist.
  EXPECT_EQ(reader.open(nullptr, DOCUMENT_SIGNATURE, 14), CHUNK_NOT_OPEN);
  MemChunkReaderC mem(nullptr);
  // The block is null although the size claims 40 bytes; the pointer has to be checked before the
  // signature is compared.
  EXPECT_EQ(mem.open_memory(nullptr, 40, DOCUMENT_SIGNATURE, 14), CHUNK_NOT_OPEN);
  const Bytes doc = sample_documents::single_empty_chunk();
  ASSERT_EQ(mem.open_memory(doc.data(), uint32_t(doc.size()), DOCUMENT_SIGNATURE, 14), CHUNK_OK);
  // The refusal concerns the second open, not the data: the same bytes were accepted a line
  // earlier.
  EXPECT_EQ(mem.open_memory(doc.data(), uint32_t(doc.size()), DOCUMENT_SIGNATURE, 14),
            CHUNK_NOT_OPEN);
}

TEST_P(ChunkReaderTest, SizeAndPositionFollowTheData) {
  const Bytes doc = sample_documents::single_empty_chunk();
  ASSERT_EQ(open(doc), CHUNK_OK);
  EXPECT_EQ(r().get_size(), doc.size());
  // Opening has consumed the signature. Opening the chunk then consumes its 12-byte header, which
  // gives 26.
  EXPECT_EQ(r().tell(), 14u);
  ASSERT_EQ(r().open_chunk(), CHUNK_OK);
  EXPECT_EQ(r().tell(), 26u);
}

// Chunk headers that lie about their size, one document per case. None may hang, read past
// its parent or the data, or load as if whole.
struct BadDocC {
  const char* what;
  Bytes bytes;
};

// Each document starts with a valid signature, so opening succeeds and the fault is met only by
// the walk. The low digit of an id decides how the walk reads the payload, so ids must be chosen
// with care: 0 holds nested chunks, 1 a text, 3 opaque bytes.
std::vector<BadDocC> bad_documents() {
  std::vector<BadDocC> docs;
  for (uint32_t size : {0u, 1u, 11u}) {  // below the header's own 12 bytes
    Bytes b = signature();
    put_header(b, 0x1000, 1, size);
    // A good chunk follows the bad one. A reader that moved on by the stored size would, with size
    // 0, come back to the same header for ever.
    put_header(b, 0x1000, 1, 12);
    docs.push_back({"size below 12", b});
  }
  {
    Bytes b = signature();
    put_header(b, 0x1000, 1, 12 + 4);  // runs past the data
    put_u32(b, 0);
    // The header promises 4 payload bytes and 3 remain.
    b.pop_back();
    docs.push_back({"chunk past the data", b});
  }
  {
    Bytes b = signature();
    // The parent's payload is 16 bytes: the child's header and one word. The child claims 20, and
    // believing it would run into the header of chunk 0x30.
    put_header(b, 0x10, 1, 12 + 12 + 4);
    put_header(b, 0x20, 1, 12 + 8);  // child claims 4 bytes more than its parent holds
    put_u32(b, 0);
    put_header(b, 0x30, 1, 12);
    docs.push_back({"child past its parent", b});
  }
  {
    Bytes b = signature();
    // Reading a 12-byte header here would take its last 6 bytes from the sibling, so the parent's
    // end must be checked and not just the document's.
    put_header(b, 0x10, 1, 12 + 6);  // 6 payload bytes: too few for a nested header
    put_u32(b, 0x12345678);
    b.push_back(0);
    b.push_back(0);
    put_header(b, 0x30, 1, 12);
    docs.push_back({"header cut by its parent's end", b});
  }
  {
    Bytes b = signature();
    put_header(b, 0x11, 1, 12 + 2 + 3);  // a text of 200 bytes in a 5-byte payload
    // The length is two bytes, low byte first: 200, 0. Only 3 characters follow inside the chunk.
    b.push_back(200);
    b.push_back(0);
    b.insert(b.end(), {'a', 'b', 'c'});
    // Supplies more than 200 real bytes after the text, so the over-long read stays within the
    // document and only the chunk's own bound can stop it.
    put_header(b, 0x13, 1, 12 + 200);
    b.resize(b.size() + 200, 'z');
    docs.push_back({"text past its chunk", b});
  }
  return docs;
}

TEST_P(ChunkReaderTest, LyingSizesAreErrorsNeverOverReads) {
  for (const BadDocC& doc : bad_documents()) {
    SCOPED_TRACE(doc.what);
    ASSERT_EQ(open(doc.bytes), CHUNK_OK);
    const int32_t status = chunk_walk::walk_level(&r(), 0);
    // Either status is accepted, as the cases fail at different points; a normal end would mean
    // the document had loaded as if whole.
    EXPECT_TRUE(status == CHUNK_IO_ERROR || status == CHUNK_END_OF_FILE) << status;
    EXPECT_LE(r().tell(), doc.bytes.size());
  }
}

TEST_P(ChunkReaderTest, AReadCannotLeaveItsChunk) {
  Bytes b = signature();
  put_header(b, 0x10, 1, 12 + 4);
  put_u32(b, 1);
  put_header(b, 0x20, 1, 12 + 4);
  put_u32(b, 2);
  ASSERT_EQ(open(b), CHUNK_OK);
  ASSERT_EQ(r().open_chunk(), CHUNK_OK);
  uint32_t two[2] = {0, 0};
  // The document has enough bytes left for this read, so it is the chunk's end, not the data's,
  // that refuses it.
  EXPECT_EQ(r().read(two, 8), CHUNK_IO_ERROR);  // the second word belongs to the sibling
}

TEST_P(ChunkReaderTest, ATopLevelHeaderCutByTheEndIsAPlainShortRead) {
  Bytes b = sample_documents::single_empty_chunk();
  // Five bytes are fewer than a header needs. The first open runs short on them, and the next
  // finds nothing left, so the two calls give different statuses.
  b.insert(b.end(), {1, 2, 3, 4, 5});
  ASSERT_EQ(open(b), CHUNK_OK);
  ASSERT_EQ(r().open_chunk(), CHUNK_OK);
  ASSERT_EQ(r().close_chunk(), CHUNK_OK);
  EXPECT_EQ(r().open_chunk(), CHUNK_IO_ERROR);
  EXPECT_EQ(r().get_status(), CHUNK_OK);  // not kept: the reader now stands at the end
  EXPECT_EQ(r().open_chunk(), CHUNK_END_OF_FILE);
}

// A document cut at any byte loads only when the cut falls right after a top-level chunk;
// everywhere else it fails with a status.
TEST_P(ChunkReaderTest, ADocumentCutAtAnyByteFailsCleanly) {
  const Bytes full = sample_documents::composition();
  std::set<size_t> top_level_ends;
  {
    ASSERT_EQ(open(full), CHUNK_OK);
    while (r().open_chunk() == CHUNK_OK) {
      ASSERT_EQ(r().close_chunk(), CHUNK_OK);
      // Taken after the close, when the position is just past the whole chunk, nested ones
      // included.
      top_level_ends.insert(r().tell());
    }
  }
  ASSERT_EQ(top_level_ends.size(), 4u);
  // Runs up to and including the full size, so the uncut document is checked as well.
  for (size_t size = 0; size <= full.size(); ++size) {
    SCOPED_TRACE("cut at " + std::to_string(size));
    const int32_t opened = open(sample_documents::cut(full, size));
    if (size < DOCUMENT_SIGNATURE_LENGTH) {
      EXPECT_EQ(opened, CHUNK_WRONG_SIGNATURE);
      continue;
    }
    ASSERT_EQ(opened, CHUNK_OK);
    const int32_t status = chunk_walk::walk_level(&r(), 0);
    // A cut at 14 leaves the signature alone. That offset is not in the set, so the walk must fail
    // there, as it does for any document without chunks.
    if (top_level_ends.count(size)) {
      EXPECT_EQ(status, CHUNK_OK);
    } else {
      EXPECT_TRUE(status == CHUNK_IO_ERROR || status == CHUNK_END_OF_FILE) << status;
    }
  }
}

TEST(ChunkReader, KeepsPatchRecordsAndErrorLines) {
  // The registry pointer is a made-up address: the test only compares it and never follows it.
  ChunkReaderC reader(reinterpret_cast<ClassRegistryC*>(0x1234));
  EXPECT_EQ(reader.get_registry(), reinterpret_cast<ClassRegistryC*>(0x1234));
  FileHandleC* first = nullptr;
  FileHandleC* second = nullptr;
  reader.add_patch(&first, 3);
  reader.add_patch(&second, 0);
  ASSERT_EQ(reader.get_patch_count(), 2u);
  EXPECT_EQ(reader.get_patch_slot(0), &first);
  EXPECT_EQ(reader.get_patch_index(0), 3);
  EXPECT_EQ(reader.get_patch_slot(1), &second);
  EXPECT_EQ(reader.get_patch_index(1), 0);
  EXPECT_EQ(reader.get_patch_slot(2), nullptr);
  // Past the end the index is -1, because 0 is a valid index, as the second record shows.
  EXPECT_EQ(reader.get_patch_index(2), -1);

  // An array rather than a pointer to a literal, because the text is changed below.
  char line[] = "- Load File: Importable x cannot be created.";
  reader.add_error(line);
  line[0] = '?';  // the reader keeps its own copy
  reader.add_error("second");
  ASSERT_EQ(reader.get_error_count(), 2u);
  EXPECT_STREQ(reader.get_error_text(0), "- Load File: Importable x cannot be created.");
  EXPECT_STREQ(reader.get_error_text(1), "second");
  EXPECT_EQ(reader.get_error_text(2), nullptr);
}

}  // namespace
