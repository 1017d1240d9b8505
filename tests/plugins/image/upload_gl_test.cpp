/*
 * Uploads decoded images to OpenGL and reads texels, sizes and parameters back from the driver.
 * Each test encodes an image, writes it to a temporary file and imports it, and then takes the
 * texture through bind_texture, get_texture or initialize. The later tests send the importers
 * through a saved document, first with a bare chunk reader and then with the whole player. The GL
 * queries look at whatever 2D texture is bound, so the order of binds and queries matters
 * throughout.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "player/import_list.hpp"
#include "player/player.hpp"
#include "gldevice/opengl_device.hpp"
#include "sdk/chunk_values.hpp"
#include "sdk/file_handle.hpp"
#include "plugins/image/jpg_image.hpp"
#include "plugins/image/png_image.hpp"
#include "sdk/device_set.hpp"
#include "tools/image_encoders/encoders.hpp"
#include "tests/support/gl_fixture.hpp"

#ifndef GL_GENERATE_MIPMAP
// A system gl.h may stop short of OpenGL 1.4, where this parameter became part of the core.
#define GL_GENERATE_MIPMAP 0x8191
#endif

namespace {

// Fixture with a GL context from GLTest, helpers that import encoded images, and queries on the
// bound 2D texture.
class UploadTest : public testgl::GLTest {
 protected:
  void TearDown() override {
    for (const auto& f : files_) ::unlink(f.c_str());
    GLTest::TearDown();
  }
  // An importer loaded from a PNG of w x h pixels of `channels` 3 or 4.
  void import_png(PngImageC* png, int w, int h, int channels) {
    testimg::PngSpec spec;
    spec.width = w;
    spec.height = h;
    // In PNG, colour type 2 is RGB and 6 is RGB with alpha.
    spec.colour_type = channels == 3 ? 2 : 6;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < channels; ++c) spec.samples.push_back(testimg::pattern(x, y, c));
    import(png, testimg::encode_png(spec), "png");
  }
  // Goes through a real file because import_file takes a path. The process id keeps test processes
  // running side by side apart, and the count of files so far keeps several images within one test
  // apart.
  void import(TextureImportableC* importer, const std::vector<uint8_t>& bytes, const char* ext) {
    const std::string path = "/tmp/upload_test_" + std::to_string(::getpid()) + "_" +
                             std::to_string(files_.size()) + "." + ext;
    ASSERT_TRUE(plat::write_whole_file(path, bytes.data(), bytes.size()));
    // Recorded before the import, so that TearDown also removes a file whose import fails.
    files_.push_back(path);
    ASSERT_TRUE(importer->import_file(path.c_str(), nullptr));
  }
  // Reads from the texture bound to GL_TEXTURE_2D, so the caller must have bound the one it means.
  static GLint parameter(GLenum name) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
  }
  // A level that was never specified has width 0, which lets the tests use this to show that
  // mipmap levels are absent.
  static GLint level_width(int level) {
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    return w;
  }

  // Paths of the temporary files of this test, unlinked in TearDown; its size also numbers the
  // next file.
  std::vector<std::string> files_;
};

// A row of two RGB pixels is 6 bytes, not a multiple of 4 or 8. Uploaded with an unpack alignment
// of 8, each row after the first would be read 2 bytes further off, and the picture would come out
// skewed.
TEST_F(UploadTest, NarrowRgbTextureReadsBackUnskewed) {
  PngImageC png;
  import_png(&png, 2, 4, 3);
  // Both sides are already powers of two, so the narrow rows reach the upload unwidened.
  ASSERT_EQ(png.get_data_width(), 2);
  // State some other code left behind must not change what is uploaded, nor be changed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  png.bind_texture(nullptr, BIND_TEXTURE_LINEAR);
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 8);
  std::vector<uint8_t> texels(2 * 4 * 3, 0);
  // With the default pack alignment of 4 each 6-byte row would start 8 bytes after the last, and
  // reading four rows would run to byte 30 of a 24-byte vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  EXPECT_EQ(texels, std::vector<uint8_t>(png.get_data(), png.get_data() + texels.size()));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The first get_texture uploads and reports it; the second must hand back the same name without
// uploading, yet still bind it.
TEST_F(UploadTest, UploadMakesAMipmappedTextureOnce) {
  PngImageC png;
  import_png(&png, 8, 4, 4);
  bool uploaded = false;
  const uint32_t name = png.get_texture(nullptr, &uploaded);
  ASSERT_NE(name, 0u);
  EXPECT_TRUE(uploaded);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(parameter(GL_GENERATE_MIPMAP), 1);
  GLint format = 0, env = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, GL_RGBA);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  EXPECT_EQ(env, GL_MODULATE);
  EXPECT_EQ(level_width(0), 8);
  EXPECT_EQ(level_width(1), 4);
  // The full chain for 8 x 4 is 8, 4, 2 and 1 wide, so level 3 is the last.
  EXPECT_EQ(level_width(3), 1);

  // Unbinding first makes the binding query below prove that get_texture itself binds, even when
  // it has nothing to upload.
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(png.get_texture(nullptr, &uploaded), name);
  EXPECT_FALSE(uploaded);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), name);

  png.delete_texture(nullptr);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Stands for the OpenGL device in a device set: only its identity and state word count.
class StandInDeviceC : public DeviceC {
 public:
  explicit StandInDeviceC(ClassUidC uid) : uid_(uid) {}
  // The copy carries the same class id, which is what a device set lookup in these tests turns on.
  DataObjectC* create() const override { return new StandInDeviceC(uid_); }
  ClassKindC get_class_kind() const override { return CLASS_KIND_GFX_DEVICE; }
  ClassUidC get_class_uid() const override { return uid_; }
  const char* get_name() const override { return "stand-in"; }
  // Saving and loading do nothing, as no test here writes this device to a document; the player
  // test saves the real one.
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }

 private:
  ClassUidC uid_;
};

// The levels are made only for a taker that may sample through a mipmap filter: the
// binding with the effects' own filters and the upload of `initialize` leave level 0 alone,
// and `get_texture` after either of them makes the levels from the pixels.
TEST_F(UploadTest, MipmapLevelsAreMadeWhenFirstTakenThroughGetTexture) {
  DeviceSetC devices;
  devices.add(new StandInDeviceC(CLASS_UID_OPENGL_DEVICE));
  const struct {
    const char* first;  // what uploads the texture
    GLint min_filter;   // the minifying filter that get_texture finds afterwards
  } cases[] = {{"initialize", GL_LINEAR_MIPMAP_LINEAR}, {"bind_texture", GL_LINEAR}};
  // A new importer for each case, since a texture already made by one route would hide what the
  // other route does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    PngImageC png;
    import_png(&png, 8, 4, 4);
    if (std::string(c.first) == "initialize")
      png.initialize(1, &devices, nullptr);
    else
      png.bind_texture(nullptr, BIND_TEXTURE_LINEAR);
    ASSERT_NE(png.get_texture_name(), 0u);
    // Bound by name and not through get_texture, because that call would make the very levels
    // whose absence is checked next.
    glBindTexture(GL_TEXTURE_2D, png.get_texture_name());
    EXPECT_EQ(level_width(1), 0) << "no levels before they are asked for";
    EXPECT_EQ(parameter(GL_GENERATE_MIPMAP), 0);

    // Starts as true so that the false expected below must have been written by the call: making
    // levels does not count as an upload.
    bool uploaded = true;
    EXPECT_EQ(png.get_texture(nullptr, &uploaded), png.get_texture_name());
    EXPECT_FALSE(uploaded);
    // A filter chosen by bind_texture survives get_texture, so that case still shows GL_LINEAR
    // although the levels now exist.
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), c.min_filter);
    EXPECT_EQ(level_width(1), 4);
    EXPECT_EQ(level_width(3), 1);
    // Level 1 averages 2 x 2 texels of the pixels.
    std::vector<uint8_t> level(4 * 2 * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    const uint8_t* p = png.get_data();
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        for (int k = 0; k < 4; ++k) {
          // Channel k of the source pixel at (xx, yy), in rows of 8 pixels of 4 bytes.
          auto at = [&](int xx, int yy) { return int(p[(yy * 8 + xx) * 4 + k]); };
          // Texel (1, 0) of level 1, for example, averages source pixels (2, 0), (3, 0), (2, 1)
          // and (3, 1). Adding 2 before dividing by 4 rounds to nearest, and the tolerance of 1
          // leaves room for a driver that rounds otherwise.
          const int mean = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                            at(2 * x + 1, 2 * y + 1) + 2) / 4;
          EXPECT_NEAR(int(level[size_t((y * 4 + x) * 4 + k)]), mean, 1) << x << "," << y;
        }
    // Taken again: the levels stand, the pixels are not sent again.
    EXPECT_EQ(png.get_texture(nullptr, &uploaded), png.get_texture_name());
    EXPECT_EQ(level_width(1), 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(UploadTest, InitializeUploadsOnlyWithTheOpenGLDeviceInTheSet) {
  PngImageC png;
  import_png(&png, 4, 4, 3);
  DeviceSetC none;
  // A device with some other class id must not trigger an upload, and neither must a null set.
  none.add(new StandInDeviceC(ClassUidC(0x123, 0x456)));
  png.initialize(1, &none, nullptr);
  png.initialize(1, nullptr, nullptr);
  EXPECT_EQ(png.get_texture_name(), 0u) << "no OpenGL device, no texture";

  DeviceSetC devices;
  // The pointer is kept so that the state word can be changed after the device has joined the set.
  auto* device = new StandInDeviceC(CLASS_UID_OPENGL_DEVICE);
  devices.add(device);
  png.initialize(1, &devices, nullptr);
  const uint32_t first = png.get_texture_name();
  ASSERT_NE(first, 0u);
  png.initialize(1, &devices, nullptr);
  EXPECT_EQ(png.get_texture_name(), first) << "a second initialisation keeps the texture";
  png.initialize(2, &devices, nullptr);
  EXPECT_EQ(png.get_texture_name(), first) << "state 0: nothing was lost";

  // The same call with the same set now replaces the texture, so the device's state word decides
  // and not the first argument, which was already 2 above.
  device->set_state(2);
  png.initialize(2, &devices, nullptr);
  // This also needs the new texture to have another name: were the old name handed out again,
  // glIsTexture would find it alive.
  EXPECT_FALSE(glIsTexture(first)) << "state 2: the old texture is dropped";
  EXPECT_TRUE(glIsTexture(png.get_texture_name())) << "and a new one uploaded";
}

// In these rows bit 0x10 goes with clamping and 0x20 with linear filtering; 0x50 has the first but
// not the second, so it clamps and filters by nearest.
TEST_F(UploadTest, BindFlagsSetFilterAndWrap) {
  PngImageC png;
  import_png(&png, 4, 4, 3);
  const struct {
    uint32_t flags;
    GLint filter, wrap;
  } cases[] = {{0x30, GL_LINEAR, GL_CLAMP},
               {0x50, GL_NEAREST, GL_CLAMP},
               {0x20, GL_LINEAR, GL_REPEAT},
               {0x00, GL_NEAREST, GL_REPEAT}};
  // One importer serves all rows. Filter and wrap are stored in the texture object, so each bind
  // must set them again or the previous row's values would show.
  for (const auto& c : cases) {
    png.bind_texture(nullptr, c.flags);
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), c.filter) << c.flags;
    EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), c.filter) << c.flags;
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), c.wrap) << c.flags;
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), c.wrap) << c.flags;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Texture parameters go to whatever is bound. If an empty importer applied its flags without
// binding 0 first, the clamp would land on a texture that belongs to other code.
TEST_F(UploadTest, NothingLoadedBindsNoTextureAndLeavesOthersAlone) {
  GLuint other = 0;
  glGenTextures(1, &other);
  glBindTexture(GL_TEXTURE_2D, other);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  PngImageC empty;
  bool uploaded = false;
  EXPECT_EQ(empty.get_texture(nullptr, &uploaded), 0u);
  empty.bind_texture(nullptr, BIND_TEXTURE_CLAMP | BIND_TEXTURE_LINEAR);
  // Starts at -1 so that 0 can only come from the query.
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  // The empty bind left 0 bound, so the other texture must be bound again before its wrap mode can
  // be read.
  glBindTexture(GL_TEXTURE_2D, other);
  EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
  glDeleteTextures(1, &other);
}

TEST_F(UploadTest, OneComponentImageUploadsAsAlpha) {
  testimg::J2kSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.components = 1;
  spec.jp2 = true;  // tagged sRGB: taken as it is
  spec.samples = {10, 20, 30, 40};
  JpgImageC jpg;
  import(&jpg, testimg::encode_j2k(spec), "jp2");
  // The first 11 characters hold the format and the size with its bits; whatever follows them is
  // not compared.
  EXPECT_STREQ(std::string(jpg.get_info()).substr(0, 11).c_str(), "ALPHA 2x2x8");
  jpg.bind_texture(nullptr, 0);
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, GL_ALPHA);
  std::vector<uint8_t> texels(4, 0);
  // Rows are 2 bytes here; the default alignment of 4 would put the second at byte 4, past the end
  // of the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels.data());
  EXPECT_EQ(texels, (std::vector<uint8_t>{30, 40, 10, 20}));  // bottom row first
}

TEST_F(UploadTest, ImagesLoadedFromADocumentBindAtTheirSizeAndContent) {
  // One PNG, one JPEG and one JP2 saved into a document and read back into new importers.
  PngImageC png;
  import_png(&png, 12, 5, 3);
  JpgImageC jpeg, jp2;
  import(&jpeg, testimg::encode_jpeg(20, 9, 3, std::vector<uint8_t>(20 * 9 * 3, 120), 90, false),
         "jpg");
  testimg::J2kSpec spec;
  spec.width = 3;
  spec.height = 6;
  spec.components = 4;
  spec.jp2 = true;
  spec.alpha_last = true;
  // The largest sample is 71 * 3 = 213, so the values stay within 8 bits and do not wrap.
  for (int i = 0; i < 3 * 6 * 4; ++i) spec.samples.push_back(i * 3);
  import(&jp2, testimg::encode_j2k(spec), "jp2");
  TextureImportableC* sources[] = {&png, &jpeg, &jp2};

  MemChunkWriterC writer;
  writer.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  for (TextureImportableC* source : sources) {
    // One chunk for each importer, so that the reader can open and close them in the same order as
    // they were written.
    writer.begin_chunk(0x100, 1);
    ASSERT_EQ(source->save(&writer), CHUNK_OK);
    writer.end_chunk();
  }
  const std::vector<uint8_t>& document = writer.get_data();
  MemChunkReaderC reader(nullptr);
  ASSERT_EQ(reader.open_memory(document.data(), uint32_t(document.size()), DOCUMENT_SIGNATURE,
                               DOCUMENT_SIGNATURE_LENGTH),
            CHUNK_OK);
  PngImageC loaded_png;
  JpgImageC loaded_jpeg, loaded_jp2;
  TextureImportableC* loaded[] = {&loaded_png, &loaded_jpeg, &loaded_jp2};
  // Sizes after scaling: 12 x 5 grows to 16 x 8, 20 x 9 shrinks to 16 x 8 and 3 x 6 grows to 4 x
  // 8. The JP2 has four components and so uploads as RGBA.
  const struct {
    GLint width, height, format;
  } expected[] = {{16, 8, GL_RGB}, {16, 8, GL_RGB}, {4, 8, GL_RGBA}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(reader.open_chunk(), CHUNK_OK);
    // These importers read their chunk to its end and answer CHUNK_END, which is the success value
    // here and not CHUNK_OK.
    ASSERT_EQ(loaded[i]->load(&reader), CHUNK_END);
    reader.close_chunk();
    loaded[i]->bind_texture(nullptr, BIND_TEXTURE_LINEAR | BIND_TEXTURE_CLAMP);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(level_width(0), expected[i].width);
    EXPECT_EQ(format, expected[i].format);
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(height, expected[i].height);
    // get_data_bpp counts bits; the buffer below needs bytes.
    const int bpp = loaded[i]->get_data_bpp() / 8;
    std::vector<uint8_t> texels(size_t(expected[i].width * expected[i].height * bpp));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GLenum(format), GL_UNSIGNED_BYTE, texels.data());
    // The reference is what the source importer holds after decoding and scaling, not the samples
    // given to the encoder, so JPEG loss does not enter the comparison.
    EXPECT_EQ(texels, std::vector<uint8_t>(sources[i]->get_data(), sources[i]->get_data() + texels.size()));
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(UploadTest, ImagesOfADocumentLoadThroughThePlayerAndBind) {
  PngImageC png;
  import_png(&png, 12, 5, 3);
  JpgImageC jpeg, jp2;
  import(&jpeg, testimg::encode_jpeg(20, 9, 3, std::vector<uint8_t>(20 * 9 * 3, 120), 90, false),
         "jpg");
  testimg::J2kSpec spec;
  spec.width = 3;
  spec.height = 6;
  // Three components, unlike the previous test, so that all three files can be read back as GL_RGB
  // below.
  spec.components = 3;
  spec.jp2 = true;
  for (int i = 0; i < 3 * 6 * 3; ++i) spec.samples.push_back(i * 4);
  import(&jp2, testimg::encode_j2k(spec), "jp2");
  // What goes into the document and what must come out of it, in chunk order; the loop after
  // loading relies on that order.
  const struct {
    TextureImportableC* source;
    ClassUidC uid;
    int32_t width, height;
  } files[] = {{&png, CLASS_UID_PNG_IMAGE, 16, 8},
               {&jpeg, CLASS_UID_JPG_IMAGE, 16, 8},
               {&jp2, CLASS_UID_JPG_IMAGE, 4, 8}};

  // The player's document: one import chunk per file (class id, name, the importer's own
  // chunks), then the device chunk.
  MemChunkWriterC writer;
  writer.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  for (const auto& f : files) {
    writer.begin_chunk(0x1000, 0x10000);
    write_class_uid(&writer, f.uid);
    writer.write_name(f.source->get_file_name());
    ASSERT_EQ(f.source->save(&writer), CHUNK_OK);
    writer.end_chunk();
  }
  // Made only to write its own chunks into the document, and released once they are saved; the
  // player creates its device from the class descriptions.
  DataObjectC* device = get_opengl_device_desc()->create();
  writer.begin_chunk(0x5000, 0x10000);
  write_class_uid(&writer, CLASS_UID_OPENGL_DEVICE);
  writer.write_name("OpenGL");
  static_cast<DeviceC*>(device)->save(&writer);
  writer.end_chunk();
  DataObjectC::release(device);
  const std::vector<uint8_t>& document = writer.get_data();

  PlayerC player;
  // The classes are registered before the document is loaded, because its chunks name importers
  // and device by class id alone.
  player.add_class(get_opengl_device_desc());
  player.add_class(get_jpg_image_desc());
  player.add_class(get_png_image_desc());
  ASSERT_TRUE(player.init(nullptr, 0));
  ASSERT_EQ(player.load_document_memory(document.data(), uint32_t(document.size())), 0);
  ImportListC* list = player.get_import_list();
  ASSERT_EQ(list->get_file_count(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The list follows the order of the import chunks, so entry i belongs to files[i]. For 20 x 9,
    // entry 1, the texture must be 16 x 8.
    auto* image = static_cast<TextureImportableC*>(list->get_file(i)->get_importable());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_class_uid(), files[i].uid);
    ASSERT_TRUE(image->is_loaded());
    image->bind_texture(nullptr, BIND_TEXTURE_LINEAR);
    EXPECT_EQ(level_width(0), files[i].width);
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(height, files[i].height);
    std::vector<uint8_t> texels(size_t(files[i].width * files[i].height * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, std::vector<uint8_t>(files[i].source->get_data(),
                                           files[i].source->get_data() + texels.size()));
  }
}

}  // namespace
