/*
 * Keeps an image in three stages, the stored file bytes, the pixels decoded from them and an
 * OpenGL texture made from the pixels, and moves it from one to the next. Bytes arrive through
 * read_file or load, decode_file_bytes turns them into pixels with power-of-two sides, and upload
 * sends those to GL once an effect binds the texture or initialize finds a device. The loaded flag
 * gates saving and uploading, and a texture name of 0 means that an upload is still due. Buffers
 * and texture are released only by an object without an original; a linked copy just forgets its
 * pointers.
 */
#include "plugins/image/texture_importable.hpp"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fs.hpp"
#include "plugins/image/resample.hpp"
#include "sdk/chunk.hpp"
#include "sdk/device.hpp"
#include "sdk/device_set.hpp"

#ifndef GL_GENERATE_MIPMAP
// The name came with OpenGL 1.4, so a gl.h that stops at an earlier version does not define it.
#define GL_GENERATE_MIPMAP 0x8191
#endif

namespace {

// Null stands both for nothing to copy and for no memory, so callers set their size or flag from
// the result. The copy comes from malloc because the buffers are released with free.
uint8_t* duplicate(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return nullptr;
  auto* copy = static_cast<uint8_t*>(std::malloc(size));
  if (copy) std::memcpy(copy, bytes, size);
  return copy;
}

// 0 marks a pixel size with no GL format; upload and make_levels then send nothing. One byte per
// pixel becomes alpha, so under GL_MODULATE the colour comes from the current GL colour and the
// image shapes only the opacity.
GLenum format_for(int32_t bytes_per_pixel) {
  switch (bytes_per_pixel) {
    case 1:
      return GL_ALPHA;
    case 3:
      return GL_RGB;
    case 4:
      return GL_RGBA;
    default:
      return 0;
  }
}

}  // namespace

TextureImportableC::~TextureImportableC() {
  if (!owns_buffers()) return;
  delete_texture(nullptr);
  free_pixels();
  free_file_bytes();
}

// Pointer and size are cleared together even when a linked copy frees nothing, so a size never
// outlives its buffer.
void TextureImportableC::free_file_bytes() {
  if (owns_buffers()) std::free(file_bytes_);
  file_bytes_ = nullptr;
  file_size_ = 0;
}

// The pixels must come from malloc, whether decode or scale_to_pow2 made them. Zeroing the sizes
// as well makes get_memory_kb and the size getters report 0 until the next decode.
void TextureImportableC::free_pixels() {
  if (owns_buffers()) std::free(pixels_);
  pixels_ = nullptr;
  texture_width_ = texture_height_ = bytes_per_pixel_ = 0;
  image_width_ = image_height_ = 0;
}

void TextureImportableC::copy(const EditObjectC* source) {
  const auto* s = static_cast<const TextureImportableC*>(source);
  // Copying onto itself would free the very buffers that are about to be duplicated.
  if (s == this) return;
  delete_texture(nullptr);
  free_pixels();
  free_file_bytes();
  file_bytes_ = duplicate(s->file_bytes_, s->file_size_);
  // When the duplicate fails the size falls to 0 with it, so save and decode_file_bytes never see
  // a length without bytes.
  file_size_ = file_bytes_ ? s->file_size_ : 0;
  texture_width_ = s->texture_width_;
  texture_height_ = s->texture_height_;
  bytes_per_pixel_ = s->bytes_per_pixel_;
  // The factors are widened before multiplying, so the product is not limited to 32 signed bits. A
  // source without pixels has zero sizes and yields null.
  pixels_ = duplicate(s->pixels_, size_t(s->texture_width_) * size_t(s->texture_height_) *
                                      size_t(s->bytes_per_pixel_));
  image_width_ = s->image_width_;
  image_height_ = s->image_height_;
  file_name_ = s->file_name_;
  // A source that is loaded but whose pixels could not be duplicated leaves this object unloaded,
  // which keeps upload from running without data.
  loaded_ = s->loaded_ && pixels_;
}

void TextureImportableC::restore(const EditObjectC* source) {
  const auto* s = static_cast<const TextureImportableC*>(source);
  file_bytes_ = s->file_bytes_;
  file_size_ = s->file_size_;
  texture_width_ = s->texture_width_;
  texture_height_ = s->texture_height_;
  pixels_ = s->pixels_;
  bytes_per_pixel_ = s->bytes_per_pixel_;
  image_width_ = s->image_width_;
  image_height_ = s->image_height_;
  file_name_ = s->file_name_;
  texture_ = s->texture_;
  has_levels_ = s->has_levels_;
  loaded_ = s->loaded_;
}

int32_t TextureImportableC::save(ChunkWriterC* writer) {
  writer->begin_chunk(TEXTURE_CHUNK_NAME, 1);
  writer->write_name(file_name_.c_str());
  writer->end_chunk();
  writer->begin_chunk(TEXTURE_CHUNK_LOADED, 1);
  const uint8_t loaded = loaded_ ? 1 : 0;
  writer->write(&loaded, 1);
  writer->end_chunk();
  if (loaded_) {
    // The chunk holds a 4-byte count and then the bytes, so 1000 stored bytes make 1004. The
    // pixels are not written, since load decodes them again.
    writer->begin_chunk(TEXTURE_CHUNK_BYTES, 1);
    writer->write(&file_size_, sizeof file_size_);
    writer->write(file_bytes_, file_size_);
    writer->end_chunk();
  }
  return writer->get_status();
}

int32_t TextureImportableC::load(ChunkReaderC* reader) {
  free_file_bytes();
  loaded_ = false;
  delete_texture(nullptr);
  const int32_t status = read_chunks(reader, [&]() -> int32_t {
    // Chunks of another version, like unknown ids below, are passed over without an error.
    if (reader->get_chunk_version() != 1) return CHUNK_OK;
    switch (reader->get_chunk_id()) {
      case TEXTURE_CHUNK_NAME: {
        char name[NAME_BUFFER_SIZE];
        const int32_t s = reader->read_string(name, sizeof name);
        if (s == CHUNK_OK) file_name_ = name;
        return s;
      }
      case TEXTURE_CHUNK_LOADED: {
        uint8_t loaded = 0;
        const int32_t s = reader->read(&loaded, 1);
        if (s == CHUNK_OK) loaded_ = loaded != 0;
        return s;
      }
      case TEXTURE_CHUNK_BYTES: {
        uint32_t count = 0;
        int32_t s = reader->read(&count, sizeof count);
        if (s != CHUNK_OK) return s;
        // The count must fit in what the chunk holds; a second chunk replaces the first.
        if (count > reader->get_chunk_size() - sizeof count) return CHUNK_IO_ERROR;
        // Freeing first also resets the size to 0, so a failed allocation below leaves the object
        // empty, not half replaced.
        free_file_bytes();
        if (count == 0) return CHUNK_OK;
        file_bytes_ = static_cast<uint8_t*>(std::malloc(count));
        if (!file_bytes_) return CHUNK_IO_ERROR;
        file_size_ = count;
        s = reader->read(file_bytes_, count);
        // A partly filled buffer is dropped so that it can never reach the decoder.
        if (s != CHUNK_OK) free_file_bytes();
        return s;
      }
      default:
        return CHUNK_OK;
    }
  });
  if (status != CHUNK_OK && status != CHUNK_END) {
    loaded_ = false;
    return status;
  }
  // This sets the loaded flag anew from the decoding, whatever the flag chunk said. A document
  // saved with nothing loaded has no bytes chunk and therefore ends here with TEXTURE_LOAD_FAILED.
  if (!decode_file_bytes()) return TEXTURE_LOAD_FAILED;
  return CHUNK_END;
}

bool TextureImportableC::read_file(const char* path, const uint8_t* signature,
                                   uint32_t signature_size) {
  // The name is kept even when reading fails, so get_file_name still tells which file was asked
  // for.
  file_name_ = path ? path : "";
  loaded_ = false;
  delete_texture(nullptr);
  free_file_bytes();
  free_pixels();
  std::vector<uint8_t> bytes;
  if (!path || !plat::read_whole_file(path, bytes)) return false;
  // The first test must come first: for a file shorter than the signature the subtraction in the
  // second would wrap around. The second keeps the count within the 32-bit file size.
  if (bytes.size() < signature_size || bytes.size() - signature_size > 0xFFFFFFFFu) return false;
  if (signature_size && std::memcmp(bytes.data(), signature, signature_size) != 0) return false;
  const size_t count = bytes.size() - signature_size;
  // A file holding nothing but the signature counts as read; decode_file_bytes then rejects it for
  // having no bytes.
  if (count == 0) return true;
  file_bytes_ = duplicate(bytes.data() + signature_size, count);
  if (!file_bytes_) return false;
  file_size_ = uint32_t(count);
  return true;
}

bool TextureImportableC::decode_file_bytes() {
  free_pixels();
  loaded_ = false;
  if (!file_bytes_ || file_size_ == 0) return false;
  ImageBufferC image;
  // Nothing is freed on this path, so a decode that fails has to release its own pixels.
  if (!decode(file_bytes_, file_size_, &image)) return false;
  // Taken before scaling overwrites them: a 100x50 image becomes a 128x64 texture but still
  // reports 100x50 as its own size.
  const int32_t width = image.width, height = image.height;
  if (!scale_to_pow2(&image)) {
    free_image_buffer(&image);
    return false;
  }
  // Ownership of the pixels passes from the local image to this object here, so the image must not
  // be freed afterwards.
  pixels_ = image.pixels;
  texture_width_ = image.width;
  texture_height_ = image.height;
  bytes_per_pixel_ = image.bytes_per_pixel;
  image_width_ = width;
  image_height_ = height;
  loaded_ = true;
  return true;
}

double TextureImportableC::get_memory_kb() const {
  // Starting from a double keeps the product out of integer arithmetic. 128 x 64 pixels of 3 bytes
  // give 24.00.
  return double(bytes_per_pixel_) * texture_width_ * texture_height_ / 1024.0;
}

const char* TextureImportableC::format_info(const char* kind, bool with_bpp) const {
  static char info[256];
  if (!is_loaded()) {
    std::snprintf(info, sizeof info, "error loading file");
  } else if (with_bpp) {
    std::snprintf(info, sizeof info, "%s %dx%dx%d | %.2fKB | %.2fKB | %dx%d", kind,
                  get_image_width(), get_image_height(), get_data_bpp(), get_file_kb(),
                  get_memory_kb(), get_data_width(), get_data_height());
  } else {
    std::snprintf(info, sizeof info, "%s %dx%d | %.2fKB | %.2fKB | %dx%d", kind,
                  get_image_width(), get_image_height(), get_file_kb(), get_memory_kb(),
                  get_data_width(), get_data_height());
  }
  return info;
}

// Counts the stored bytes, without the signature that read_file strips: 1229 bytes show as 1.20.
double TextureImportableC::get_file_kb() const { return file_size_ / 1024.0; }

const char* TextureImportableC::get_file_name() const { return file_name_.c_str(); }

void TextureImportableC::initialize(int32_t reason, DeviceSetC* devices, TimeBaseC*) {
  DeviceC* device = devices ? devices->find_by_class(CLASS_UID_OPENGL_DEVICE) : nullptr;
  if (!device) return;
  // A device that has dropped its textures (state 2) gets this one anew.
  if (reason == 2 && device->get_state() == 2) delete_texture(nullptr);
  // A name that is still set means the texture stands, so repeated calls upload nothing. Dropping
  // the name above is what lets a reset device reach this upload.
  if (texture_ == 0) upload(false);
}

void TextureImportableC::eval(int32_t, DeviceSetC*, TimeBaseC*) {}

int32_t TextureImportableC::get_duration(TimeBaseC*) { return -1; }

float TextureImportableC::get_start_frame(TimeBaseC*) { return 0.0f; }

float TextureImportableC::get_end_frame(TimeBaseC*) { return 0.0f; }

ClassUidC TextureImportableC::get_default_effect_uid() const { return CLASS_UID_EXT_IMAGE_EFFECT; }

// The size of the image as decoded, not of the scaled texture that get_data_width and
// get_data_height describe.
float TextureImportableC::get_width() const { return float(image_width_); }

float TextureImportableC::get_height() const { return float(image_height_); }

int32_t TextureImportableC::get_data_width() const { return texture_width_; }

int32_t TextureImportableC::get_data_height() const { return texture_height_; }

// Counted in pixels, not bytes; the rows are packed, so it equals the width.
int32_t TextureImportableC::get_data_pitch() const { return texture_width_; }

int32_t TextureImportableC::get_data_bpp() const { return bytes_per_pixel_ * 8; }

const uint8_t* TextureImportableC::get_data() const { return pixels_; }

void TextureImportableC::upload(bool with_levels) {
  if (!loaded_) return;
  GLuint name = 0;
  glGenTextures(1, &name);
  texture_ = name;
  has_levels_ = false;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // This filter needs the full set of levels: with level 0 alone GL treats the texture as
  // incomplete and draws as if texturing were off, until bind_texture sets a plain filter or
  // make_levels fills them in.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  // Making the levels is most of an upload's cost, and the effects that bind with their own
  // filters never sample them: they are made here only when asked for, else by make_levels.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, with_levels ? 1 : 0);
  const GLenum format = format_for(bytes_per_pixel_);
  if (!format) return;
  send_pixels(true);
  has_levels_ = with_levels;
}

void TextureImportableC::send_pixels(bool allocate) {
  const GLenum format = format_for(bytes_per_pixel_);
  // Rows are packed: RGB and alpha rows of a narrow texture are not multiples of 4 bytes.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // An RGB row 2 pixels wide takes 6 bytes; with GL's default alignment of 4 it would be read as 8
  // and the rows after it would slip.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  if (allocate) {
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), texture_width_, texture_height_, 0, format,
                 GL_UNSIGNED_BYTE, pixels_);
  } else {
    // Overwrites existing storage of the same size, so an allocating call must have come before;
    // upload makes it.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture_width_, texture_height_, format,
                    GL_UNSIGNED_BYTE, pixels_);
  }
  // Gives the caller back its own unpacking settings.
  glPopClientAttrib();
}

void TextureImportableC::make_levels() {
  // Works on whatever texture is bound, so enable_and_bind binds ours first. The flag keeps later
  // calls from sending the pixels again.
  if (has_levels_ || !pixels_ || !format_for(bytes_per_pixel_)) return;
  // Level 0 sent again with generation on derives every level from it.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
  send_pixels(false);
  has_levels_ = true;
}

uint32_t TextureImportableC::get_texture(GfxDeviceC*, bool* uploaded) {
  // Whoever takes the texture this way may sample it through a mipmap filter.
  return enable_and_bind(true, uploaded);
}

uint32_t TextureImportableC::enable_and_bind(bool with_levels, bool* uploaded) {
  glEnable(GL_TEXTURE_2D);
  // In fixed-function GL an enabled cube map or 3D target takes precedence over the 2D one and
  // would hide this texture.
  glDisable(GL_TEXTURE_3D);
  glDisable(GL_TEXTURE_CUBE_MAP);
  // Must be read before upload, which changes the name.
  if (uploaded) *uploaded = texture_ == 0;
  if (texture_ == 0) {
    upload(with_levels);
  } else {
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (with_levels) make_levels();
  }
  return texture_;
}

void TextureImportableC::delete_texture(GfxDeviceC*) {
  has_levels_ = false;
  // With no texture there is no GL call at all, so load and read_file may run before a context
  // exists.
  if (texture_ == 0) return;
  // A linked copy only forgets the name, because its original still uses the texture.
  if (owns_buffers()) {
    const GLuint name = texture_;
    glDeleteTextures(1, &name);
  }
  texture_ = 0;
}

void TextureImportableC::bind_texture(GfxDeviceC*, uint32_t flags) {
  if (enable_and_bind(false, nullptr) == 0) {
    // Nothing to show: leave the filters of whatever texture was bound alone.
    glBindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  const GLint filter = (flags & BIND_TEXTURE_LINEAR) ? GL_LINEAR : GL_NEAREST;
  // Filters and wrap belong to the texture object, which linked copies share, so they are set
  // again at each binding and not assumed from the last one.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  const GLint wrap = (flags & BIND_TEXTURE_CLAMP) ? GL_CLAMP : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}
