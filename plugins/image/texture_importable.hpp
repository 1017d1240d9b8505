#pragma once
// The common base of the image importers: the stored file bytes, the decoded pixels scaled to
// power-of-two sizes, the document chunks, and the OpenGL texture made from the pixels when
// the image is first bound (never while loading: there may be no GL context yet).
//
// A linked copy (`create_linked`) shares the buffers and the texture of its original and
// frees none of them.
#include <cstdint>
#include <string>

#include "plugins/image/image_buffer.hpp"
#include "sdk/importable.hpp"

// Chunks of an importer in the document, each of version 1.
inline constexpr uint32_t TEXTURE_CHUNK_NAME = 0x1000;
inline constexpr uint32_t TEXTURE_CHUNK_LOADED = 0x2000;
inline constexpr uint32_t TEXTURE_CHUNK_BYTES = 0x3000;
// What `load` returns when the stored bytes do not decode.
inline constexpr int32_t TEXTURE_LOAD_FAILED = 6;

// The effect that draws images by default.
inline const ClassUidC CLASS_UID_EXT_IMAGE_EFFECT(0x66600000, 0x10);

class TextureImportableC : public ImageImportableC {
 public:
  TextureImportableC() = default;
  explicit TextureImportableC(EditObjectC* original) : ImageImportableC(original) {}
  // Unless a linked copy: deletes the texture (a GL context must be current when there is
  // one) and frees the buffers.
  ~TextureImportableC() override;

  // A deep copy: the file bytes, the pixels, the sizes, the name and the loaded flag; the
  // copy makes its own texture when first bound.
  void copy(const EditObjectC* source) override;
  // Takes every field of the source, buffers and texture name included.
  void restore(const EditObjectC* source) override;
  int32_t save(ChunkWriterC* writer) override;
  // Reads the chunks and decodes the bytes: TEXTURE_LOAD_FAILED when they do not decode,
  // otherwise the status that ended the chunks (1 at their normal end), or the first chunk
  // status other than 0 or 1.
  int32_t load(ChunkReaderC* reader) override;

  const char* get_file_name() const override;
  // Uploads the texture when none exists yet (a GL context must be current), without its
  // mipmap levels: `get_texture` makes them when first asked.
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override;
  void eval(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;
  int32_t get_duration(TimeBaseC* time_base) override;
  float get_start_frame(TimeBaseC* time_base) override;
  float get_end_frame(TimeBaseC* time_base) override;
  ClassUidC get_default_effect_uid() const override;

  float get_width() const override;
  float get_height() const override;
  int32_t get_data_width() const override;
  int32_t get_data_height() const override;
  int32_t get_data_pitch() const override;
  int32_t get_data_bpp() const override;
  const uint8_t* get_data() const override;
  // Enables 2D texturing, uploads or binds the texture, and sets its filters (linear with
  // BIND_TEXTURE_LINEAR, else nearest) and wrap (clamp with BIND_TEXTURE_CLAMP, else repeat).
  // Neither filter samples mipmap levels, so none are made for it.
  // With nothing loaded it binds texture 0 and sets nothing.
  void bind_texture(GfxDeviceC* device, uint32_t flags) override;

  // Enables 2D texturing and uploads the texture (`*uploaded` true) or binds it (false),
  // with its mipmap levels made (once) for the mipmapped minifying filter it was uploaded
  // with. The texture name, 0 when nothing is loaded.
  virtual uint32_t get_texture(GfxDeviceC* device, bool* uploaded);
  // Deletes the texture, if there is one.
  virtual void delete_texture(GfxDeviceC* device);

  bool is_loaded() const { return loaded_; }
  // The texture name as it stands, without uploading: 0 until the texture exists.
  uint32_t get_texture_name() const { return texture_; }
  uint32_t get_file_size() const { return file_size_; }
  const uint8_t* get_file_bytes() const { return file_bytes_; }

 protected:
  // Decodes `file_bytes` into `image` (pixels bottom row first); false when they do not
  // decode.
  virtual bool decode(const uint8_t* file_bytes, uint32_t file_size, ImageBufferC* image) = 0;

  // For `import_file`: drops the texture and everything loaded, names the importer after
  // `path`, and keeps the file's bytes that follow `signature` (which may be empty). False
  // when the file cannot be read or does not begin with the signature; then no bytes are
  // kept.
  bool read_file(const char* path, const uint8_t* signature, uint32_t signature_size);
  // Replaces the pixels by the decoded and scaled file bytes and sets the loaded flag to the
  // result.
  bool decode_file_bytes();
  // The memory the pixels take, and the stored bytes, in kilobytes.
  double get_memory_kb() const;
  double get_file_kb() const;
  int32_t get_image_width() const { return image_width_; }
  int32_t get_image_height() const { return image_height_; }
  // `get_info`'s line, "KIND WxH[xBPP] | file KB | memory KB | texture WxH", or "error loading
  // file", in a buffer of this module that the next call overwrites.
  const char* format_info(const char* kind, bool with_bpp) const;

 private:
  bool owns_buffers() const { return get_original() == nullptr; }
  void free_file_bytes();
  void free_pixels();
  // Makes, uploads and binds the texture, with its mipmap levels or level 0 alone; the
  // minifying filter is the mipmapped one either way, until a binding sets its own.
  void upload(bool with_levels);
  // Sends the pixels as level 0 of the bound texture: anew, or over what it holds.
  void send_pixels(bool allocate);
  // Makes the mipmap levels of the bound texture when it has none yet.
  void make_levels();
  // get_texture, with the mipmap levels made or not.
  uint32_t enable_and_bind(bool with_levels, bool* uploaded);

  uint8_t* file_bytes_ = nullptr;
  uint32_t file_size_ = 0;
  int32_t texture_width_ = 0;
  int32_t texture_height_ = 0;
  uint8_t* pixels_ = nullptr;
  int32_t bytes_per_pixel_ = 0;
  int32_t image_width_ = 0;
  int32_t image_height_ = 0;
  std::string file_name_;
  uint32_t texture_ = 0;
  bool has_levels_ = false;  // the texture's mipmap levels were made
  bool loaded_ = false;
};
