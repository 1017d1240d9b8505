/*
 * Writes small PNG, JPEG and JPEG 2000 files, runs them through the importers and checks the
 * pixels, descriptions, stored file bytes and failure states that result. The encoders build a
 * file in memory, the fixture puts it in a temporary directory, and import_file reads it from
 * there. The document tests go through save() and load(), which pass an importer's chunks through
 * memory, or through bytes_document(), which builds the same chunks by hand so that they can be
 * wrong. The last tests need no files: they compare importers by class and name and check the
 * class descriptors.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/image/jpg_image.hpp"
#include "plugins/image/png_image.hpp"
#include "tools/image_encoders/encoders.hpp"

namespace {

// Id of the chunk that save() and bytes_document() put around the importer's own chunks. load()
// opens the first chunk whatever its id, so the value has to agree with nothing else here.
constexpr uint32_t kWrapper = 0x7777;

// Hands the object back through DataObjectC::release instead of delete. It takes a DataObjectC
// pointer, so Owned works just for types derived from that class; unique_ptr skips the call when
// it holds null.
struct Deleter {
  void operator()(DataObjectC* o) const { DataObjectC::release(o); }
};
template <class T>
using Owned = std::unique_ptr<T, Deleter>;

// Fills the samples row by row from the top with the channels interleaved. Colour type 0
// (greyscale) gets one sample per pixel and any other value three, so the types that suit this
// helper are 0 and 2 (RGB).
std::vector<uint8_t> rgb_png(int w, int h, int colour_type = 2) {
  testimg::PngSpec spec;
  spec.width = w;
  spec.height = h;
  spec.colour_type = colour_type;
  const int channels = colour_type == 0 ? 1 : 3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) spec.samples.push_back(testimg::pattern(x, y, c));
  return testimg::encode_png(spec);
}

// Flat content is enough, because the tests that use it look at sizes, descriptions and stored
// bytes, not at pixel values. The final false asks for a baseline file, not a progressive one.
std::vector<uint8_t> rgb_jpeg(int w, int h) {
  std::vector<uint8_t> samples(size_t(w * h * 3), 90);
  return testimg::encode_jpeg(w, h, 3, samples, 90, false);
}

// With jp2 false the result is a bare code stream, with true the same kind of picture in a JP2
// file. The samples vary by position, so a test can tell which row was stored first.
std::vector<uint8_t> rgb_j2k(int w, int h, bool jp2) {
  testimg::J2kSpec spec;
  spec.width = w;
  spec.height = h;
  spec.jp2 = jp2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) spec.samples.push_back(testimg::pattern(x, y, c));
  return testimg::encode_j2k(spec);
}

class ImporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and dir_ is
    // set after the call.
    char pattern[] = "/tmp/image_importer_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // rmdir removes just an empty directory, so the files go first. A file made in dir_ by other
    // means than write() would leave the directory behind.
    for (const auto& f : files_) ::unlink(f.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = plat::join_path(dir_, name);
    // EXPECT rather than ASSERT: the fatal macros return without a value, which a function
    // returning a string cannot do. The same holds in save() and load() below.
    EXPECT_TRUE(plat::write_whole_file(path, bytes.data(), bytes.size()));
    files_.push_back(path);
    return path;
  }

  std::string dir_;
  std::vector<std::string> files_;
};

// The importer saved inside one wrapper chunk.
std::vector<uint8_t> save(TextureImportableC* importer) {
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  writer.begin_chunk(kWrapper, 1);
  EXPECT_EQ(importer->save(&writer), CHUNK_OK);
  writer.end_chunk();
  return writer.get_data();
}

// Steps into the wrapper chunk before handing over the reader, since the importer reads its own
// chunks from inside it. The status comes back unchecked: CHUNK_END, meaning the chunks ran out in
// good order, is success here, not CHUNK_OK.
int32_t load(TextureImportableC* importer, const std::vector<uint8_t>& document) {
  MemChunkReaderC reader(nullptr);
  EXPECT_EQ(reader.open_memory(document.data(), uint32_t(document.size()), nullptr, 0), CHUNK_OK);
  EXPECT_EQ(reader.open_chunk(), CHUNK_OK);
  return importer->load(&reader);
}

// A wrapper chunk with a name chunk and a bytes chunk whose count and bytes are given.
std::vector<uint8_t> bytes_document(uint32_t count, const std::vector<uint8_t>& bytes) {
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  writer.begin_chunk(kWrapper, 1);
  writer.begin_chunk(TEXTURE_CHUNK_NAME, 1);
  writer.write_name("image.png");
  writer.end_chunk();
  writer.begin_chunk(TEXTURE_CHUNK_LOADED, 1);
  // The document claims that the image was loaded, so the tests can see that this flag alone does
  // not make an importer loaded.
  const uint8_t one = 1;
  writer.write(&one, 1);
  writer.end_chunk();
  writer.begin_chunk(TEXTURE_CHUNK_BYTES, 1);
  // The count is written as given and never compared with bytes.size(), which lets a caller
  // promise more bytes than the chunk holds.
  writer.write(&count, 4);
  writer.write(bytes.data(), uint32_t(bytes.size()));
  writer.end_chunk();
  writer.end_chunk();
  return writer.get_data();
}

// rfind with position 0 can match at the start only, so this does not search the rest of the
// string.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& s, const std::string& suffix) {
  // The size test must come first: the subtraction is unsigned and would wrap around for a suffix
  // longer than the string.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST_F(ImporterTest, PngImportScalesToPowersOfTwoAndDescribesItself) {
  PngImageC png;
  ASSERT_TRUE(png.import_file(write("rgb.png", rgb_png(100, 50)).c_str(), nullptr));
  EXPECT_TRUE(png.is_loaded());
  // Width and height keep the size of the source, while the get_data_ values describe the scaled
  // pixels: 100x50 becomes 128x64.
  EXPECT_EQ(png.get_width(), 100.0f);
  EXPECT_EQ(png.get_height(), 50.0f);
  EXPECT_EQ(png.get_data_width(), 128);
  // The pitch counts pixels, not bytes: a row of 128 pixels at 24 bits takes 384 bytes.
  EXPECT_EQ(png.get_data_pitch(), 128);
  EXPECT_EQ(png.get_data_height(), 64);
  EXPECT_EQ(png.get_data_bpp(), 24);
  const std::string info = png.get_info();
  EXPECT_TRUE(starts_with(info, "RGB 100x50x24 | ")) << info;
  // 128 * 64 * 3 = 24576 bytes, which is 24.00KB. The size shown is that of the scaled pixels, not
  // of the source.
  EXPECT_TRUE(ends_with(info, " | 24.00KB | 128x64")) << info;

  PngImageC grey;
  ASSERT_TRUE(grey.import_file(write("grey.png", rgb_png(8, 8, 0)).c_str(), nullptr));
  EXPECT_TRUE(starts_with(grey.get_info(), "GRAY 8x8x24 | ")) << grey.get_info();

  testimg::PngSpec pal;
  pal.width = pal.height = 4;
  pal.colour_type = 3;
  // All 16 pixels use palette index 1, whose colour is the second triple, 4, 5, 6, and whose alpha
  // is 9. The first decoded pixel must therefore be 4, 5, 6, 9, and the alpha makes the data 32
  // bits deep.
  pal.samples.assign(16, 1);
  pal.palette = {1, 2, 3, 4, 5, 6};
  pal.palette_alpha = {255, 9};
  PngImageC paletted;
  ASSERT_TRUE(paletted.import_file(write("pal.png", testimg::encode_png(pal)).c_str(), nullptr));
  EXPECT_EQ(paletted.get_data_bpp(), 32);
  EXPECT_TRUE(starts_with(paletted.get_info(), "PAL 4x4 | ")) << paletted.get_info();
  EXPECT_EQ(std::vector<uint8_t>(paletted.get_data(), paletted.get_data() + 4),
            (std::vector<uint8_t>{4, 5, 6, 9}));
}

TEST_F(ImporterTest, PngKeepsTheFileWithoutItsSignature) {
  const std::vector<uint8_t> file = rgb_png(16, 16);
  PngImageC png;
  ASSERT_TRUE(png.import_file(write("a.png", file).c_str(), nullptr));
  // The PNG signature is 8 bytes long and the same in each file, so the importer drops it and the
  // stored bytes start at the first chunk.
  ASSERT_EQ(png.get_file_size(), file.size() - 8);
  EXPECT_EQ(std::memcmp(png.get_file_bytes(), file.data() + 8, file.size() - 8), 0);
  EXPECT_EQ(png.get_data_width(), 16);  // a power of two already
}

TEST_F(ImporterTest, ImportFailuresLeaveNothingLoaded) {
  std::vector<uint8_t> not_png = rgb_png(4, 4);
  not_png[1] = 'X';
  std::vector<uint8_t> corrupt = rgb_png(4, 4);
  // Takes away the closing IEND chunk, 12 bytes, and the 18 bytes before it, while the signature
  // and the image header stay intact.
  corrupt.resize(corrupt.size() - 30);
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", plat::join_path(dir_, "missing.png")},
      {"shorter than the signature", write("short.png", {0x89, 'P', 'N'})},
      {"another signature", write("other.png", not_png)},
      {"corrupt data", write("corrupt.png", corrupt)},
  };
  for (const auto& c : cases) {
    PngImageC png;
    EXPECT_FALSE(png.import_file(c.path.c_str(), nullptr)) << c.what;
    EXPECT_FALSE(png.is_loaded()) << c.what;
    EXPECT_STREQ(png.get_info(), "error loading file");
    EXPECT_EQ(png.get_data(), nullptr);
    // The name survives a failed import. The name length and equality tests below rely on this to
    // name an importer without a real file.
    EXPECT_STREQ(png.get_file_name(), c.path.c_str());
  }
  JpgImageC jpg;
  EXPECT_FALSE(jpg.import_file(write("text.jpg", {'h', 'e', 'l', 'l', 'o'}).c_str(), nullptr));
  EXPECT_STREQ(jpg.get_info(), "error loading file");
}

TEST_F(ImporterTest, JpgImportTellsTheFormatByContent) {
  JpgImageC jpeg;
  ASSERT_TRUE(jpeg.import_file(write("big.jpg", rgb_jpeg(640, 480)).c_str(), nullptr));
  EXPECT_EQ(jpeg.get_width(), 640.0f);
  // Scaling can shrink as well as grow: 640 goes down to 512 and 480 up to 512. That gives 512 *
  // 512 * 3 = 786432 bytes, the 768.00KB below.
  EXPECT_EQ(jpeg.get_data_width(), 512);
  EXPECT_EQ(jpeg.get_data_height(), 512);
  EXPECT_TRUE(starts_with(jpeg.get_info(), "RGB 640x480x24 | ")) << jpeg.get_info();
  EXPECT_TRUE(ends_with(jpeg.get_info(), " | 768.00KB | 512x512")) << jpeg.get_info();

  // A code stream and a JP2 file, both under a .jpg name.
  for (bool jp2 : {false, true}) {
    JpgImageC j2k;
    // Both sides are powers of two already, so scaling leaves the pixels alone and the first one
    // can be compared exactly.
    const std::vector<uint8_t> file = rgb_j2k(8, 4, jp2);
    ASSERT_TRUE(j2k.import_file(write(jp2 ? "jp2.jpg" : "j2k.jpg", file).c_str(), nullptr));
    EXPECT_EQ(j2k.get_file_size(), file.size());  // the whole file
    EXPECT_EQ(j2k.get_data_bpp(), 24);
    // Bottom row first: the first pixel is (0, 3) of the image.
    EXPECT_EQ(j2k.get_data()[0], testimg::pattern(0, 3, 0));
  }
}

TEST_F(ImporterTest, SaveLoadSaveKeepsTheBytesAndTheChunks) {
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"p.png", rgb_png(20, 10)}, {"j.jpg", rgb_jpeg(16, 16)}, {"k.jp2", rgb_j2k(5, 7, true)}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    // The second importer starts empty and has the same class as the first, so whatever it holds
    // after the load came from the document.
    Owned<TextureImportableC> first, second;
    if (name == "p.png") {
      first.reset(new PngImageC);
      second.reset(new PngImageC);
    } else {
      first.reset(new JpgImageC);
      second.reset(new JpgImageC);
    }
    ASSERT_TRUE(first->import_file(write(name, bytes).c_str(), nullptr));
    const std::vector<uint8_t> saved = save(first.get());
    EXPECT_EQ(load(second.get(), saved), CHUNK_END);
    EXPECT_TRUE(second->is_loaded());
    EXPECT_STREQ(second->get_file_name(), first->get_file_name());
    ASSERT_EQ(second->get_file_size(), first->get_file_size());
    EXPECT_EQ(std::memcmp(second->get_file_bytes(), first->get_file_bytes(), first->get_file_size()), 0);
    EXPECT_EQ(second->get_data_width(), first->get_data_width());
    EXPECT_STREQ(std::string(second->get_info()).c_str(), std::string(first->get_info()).c_str());
    // Saving the loaded copy must give the same document byte for byte, so a load and save cycle
    // neither loses nor changes anything.
    EXPECT_EQ(save(second.get()), saved);
  }
}

TEST_F(ImporterTest, BadStoredBytesFailTheLoad) {
  const std::vector<uint8_t> file = rgb_png(12, 12);
  const std::vector<uint8_t> stored(file.begin() + 8, file.end());
  // The stored bytes end with the 4-byte checksum of the last chunk, so this cut leaves the
  // picture data whole and must still fail.
  const std::vector<uint8_t> cut(stored.begin(), stored.end() - 2);
  std::vector<uint8_t> garbled = stored;
  // The IHDR chunk fills the first 25 stored bytes, so starting at 30 keeps the size and colour
  // type valid and damages what follows.
  for (size_t i = 30; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
  const struct {
    const char* what;
    std::vector<uint8_t> document;
    int32_t status;
  } cases[] = {
      {"cut by two bytes", bytes_document(uint32_t(cut.size()), cut), TEXTURE_LOAD_FAILED},
      {"garbled", bytes_document(uint32_t(garbled.size()), garbled), TEXTURE_LOAD_FAILED},
      {"count past the chunk", bytes_document(0x7FFFFFFF, stored), CHUNK_IO_ERROR},
      {"no bytes", bytes_document(0, {}), TEXTURE_LOAD_FAILED},
  };
  // The two statuses differ: a count larger than the chunk is a read error of the document, while
  // bytes that were read but give no picture are TEXTURE_LOAD_FAILED.
  for (const auto& c : cases) {
    PngImageC png;
    EXPECT_EQ(load(&png, c.document), c.status) << c.what;
    EXPECT_FALSE(png.is_loaded()) << c.what;  // even though the document said loaded
    EXPECT_STREQ(png.get_info(), "error loading file");
  }
  PngImageC good;
  // The same kind of document with undamaged bytes loads, which shows that the failures above come
  // from the damage and not from how the document is built.
  EXPECT_EQ(load(&good, bytes_document(uint32_t(stored.size()), stored)), CHUNK_END);
  EXPECT_TRUE(good.is_loaded());
}

TEST_F(ImporterTest, SavedNameIsCutTo255Characters) {
  PngImageC png;
  // The directory, one separator and the filler add up to 300 characters. With the 26 characters
  // of dir_, that is 26 + 1 + 273.
  const std::string name = plat::join_path(dir_, std::string(300 - dir_.size() - 1, 'n'));
  png.import_file(name.c_str(), nullptr);  // no such file, but the name is kept
  PngImageC loaded;
  EXPECT_EQ(load(&loaded, save(&png)), TEXTURE_LOAD_FAILED);  // saved unloaded: no bytes
  EXPECT_EQ(std::string(loaded.get_file_name()), name.substr(0, 255));
}

TEST_F(ImporterTest, CloneIsADeepCopy) {
  PngImageC png;
  ASSERT_TRUE(png.import_file(write("c.png", rgb_png(6, 6)).c_str(), nullptr));
  Owned<EditObjectC> clone(png.clone());
  auto* copy = static_cast<PngImageC*>(clone.get());
  EXPECT_TRUE(copy->is_loaded());
  EXPECT_NE(copy->get_data(), png.get_data());
  // The 6x6 source was scaled to 8x8 at 3 bytes per pixel, so 192 bytes are compared.
  EXPECT_EQ(std::memcmp(copy->get_data(), png.get_data(), 8 * 8 * 3), 0);
  EXPECT_STREQ(copy->get_info(), std::string(png.get_info()).c_str());
  EXPECT_EQ(copy->get_original(), nullptr);

  // A snapshot shares the buffers and frees none of them when it goes.
  Owned<EditObjectC> linked(png.snapshot());
  EXPECT_EQ(static_cast<PngImageC*>(linked.get())->get_data(), png.get_data());
  // The snapshot goes while png is still alive. Had it freed the shared buffer, the next line
  // would read released memory.
  linked.reset();
  EXPECT_EQ(png.get_data()[0], copy->get_data()[0]);
}

TEST(Importables, EqualByClassAndExactFileName) {
  PngImageC a, b, c;
  JpgImageC d;
  // Names are set by failing imports of files that do not exist.
  a.import_file("/nonexistent/Image.png", nullptr);
  b.import_file("/nonexistent/Image.png", nullptr);
  // Differs from the first name only in the case of one letter, so the comparison has to be
  // case-sensitive.
  c.import_file("/nonexistent/image.png", nullptr);
  d.import_file("/nonexistent/Image.png", nullptr);
  EXPECT_TRUE(a.equals(&b));
  EXPECT_FALSE(a.equals(&c));
  EXPECT_FALSE(a.equals(&d));
  EXPECT_FALSE(a.equals(nullptr));
}

TEST(Importables, StillImagesAndTheirDescriptors) {
  PngImageC png;
  EXPECT_EQ(png.get_duration(nullptr), -1);
  EXPECT_EQ(png.get_start_frame(nullptr), 0.0f);
  EXPECT_EQ(png.get_end_frame(nullptr), 0.0f);
  EXPECT_EQ(png.get_default_effect_uid(), ClassUidC(0x66600000, 0x10));
  EXPECT_EQ(png.get_class_kind(), CLASS_KIND_IMAGE);
  EXPECT_FALSE(png.create_empty(nullptr));
  EXPECT_TRUE(png.show_properties(nullptr, nullptr, nullptr));
  EXPECT_FALSE(png.has_file_refs());
  EXPECT_EQ(png.get_file_ref_count(), 0);
  EXPECT_EQ(png.get_file_ref(0), nullptr);

  const struct {
    PluginClass::ClassDescC* desc;
    ClassUidC uid;
    const char* name;
    std::vector<std::string> extensions;
  } descs[] = {
      {get_png_image_desc(), ClassUidC(0x66600003, 0x10), "KVR PNG Image", {"png"}},
      {get_jpg_image_desc(), ClassUidC(0x66600004, 0x10), "KVR JPG Image",
       {"jpg", "jp2", "jpc", "j2k", "j2c", "jpx"}},
  };
  for (const auto& d : descs) {
    EXPECT_EQ(d.desc->get_class_uid(), d.uid);
    EXPECT_EQ(d.desc->get_class_kind(), CLASS_KIND_IMAGE);
    EXPECT_EQ(d.desc->get_class_type(), CLASS_TYPE_IMPORTER);
    EXPECT_STREQ(d.desc->get_name(), d.name);
    // Fatal on a mismatch, because the loop below indexes by the expected count. One index past
    // the last extension gives null, which ends the list.
    ASSERT_EQ(d.desc->get_extension_count(), int32_t(d.extensions.size()));
    for (size_t i = 0; i < d.extensions.size(); ++i) EXPECT_EQ(d.desc->get_extension(int32_t(i)), d.extensions[i]);
    EXPECT_EQ(d.desc->get_extension(int32_t(d.extensions.size())), nullptr);
    EXPECT_EQ(d.desc->get_required_device(0), CLASS_UID_OPENGL_DEVICE);
    // The device list ends with CLASS_UID_NULL, so one device is required.
    EXPECT_EQ(d.desc->get_required_device(1), CLASS_UID_NULL);
    Owned<DataObjectC> object(d.desc->create());
    // The cast gives null if create() made an object of another kind, and the check after it stops
    // the test before the pointer is used.
    auto* importable = dynamic_cast<ImportableC*>(object.get());
    ASSERT_NE(importable, nullptr);
    EXPECT_EQ(importable->get_class_uid(), d.uid);
    EXPECT_STREQ(importable->get_class_name(), d.name);
  }
  EXPECT_STREQ(get_png_image_desc()->get_description(), "KVR PNG Image Importer");
  EXPECT_STREQ(get_jpg_image_desc()->get_description(), "KVR JPG/JPEG-2000 Importer");
}

}  // namespace
