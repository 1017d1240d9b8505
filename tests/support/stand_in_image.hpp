#pragma once
// A stand-in for an image file that an effect shows: an importable of a given kind (an image
// by default) and size that records how it was evaluated and bound, and draws nothing itself.
#include <cstdint>
#include <utility>
#include <vector>

#include "sdk/importable.hpp"

namespace standin {

// An importable of the given kind (an image by default) with a fixed size. `bind_texture`
// records its flags and device and then calls `on_bind`, when set, to bind a real texture.
class ImageC : public ImageImportableC {
 public:
  ImageC(float width, float height, ClassKindC kind = CLASS_KIND_IMAGE)
      : width_(width), height_(height), kind_(kind) {}

  DataObjectC* create() const override { return new ImageC(width_, height_, kind_); }
  EditObjectC* create_linked(EditObjectC*) const override { return nullptr; }
  void copy(const EditObjectC*) override {}
  void restore(const EditObjectC*) override {}
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  const char* get_file_name() const override { return "stand-in.png"; }
  void initialize(int32_t, DeviceSetC*, TimeBaseC*) override {}
  ClassKindC get_class_kind() const override { return kind_; }
  ClassUidC get_class_uid() const override { return {0x5747, 1}; }
  const char* get_class_name() const override { return "Stand-in Image"; }
  const char* get_info() override { return ""; }
  void eval(int32_t time, DeviceSetC*, TimeBaseC*) override { evaluated.push_back(time); }
  int32_t get_duration(TimeBaseC*) override { return -1; }
  float get_start_frame(TimeBaseC*) override { return 0; }
  float get_end_frame(TimeBaseC*) override { return 0; }
  ClassUidC get_default_effect_uid() const override { return CLASS_UID_NULL; }
  float get_width() const override { return width_; }
  float get_height() const override { return height_; }
  int32_t get_data_width() const override { return 0; }
  int32_t get_data_height() const override { return 0; }
  int32_t get_data_pitch() const override { return 0; }
  int32_t get_data_bpp() const override { return 0; }
  const uint8_t* get_data() const override { return nullptr; }
  void bind_texture(GfxDeviceC* device, uint32_t flags) override {
    bound.push_back(flags);
    bound_device = device;
    if (on_bind) on_bind(flags);
  }

  std::vector<int32_t> evaluated;
  std::vector<uint32_t> bound;
  GfxDeviceC* bound_device = nullptr;
  void (*on_bind)(uint32_t flags) = nullptr;

 private:
  float width_, height_;
  ClassKindC kind_;
};

// The same with real pixel data, as the image importers keep it after upload: RGBA bytes
// (or another depth), bottom row first, rows `width` pixels apart unless a pitch is given.
class PixelImageC : public ImageC {
 public:
  PixelImageC(int32_t width, int32_t height, std::vector<uint8_t> pixels, int32_t bytesPerPixel = 4)
      : ImageC(float(width), float(height)), pixels(std::move(pixels)), width(width), height(height),
        pitch(width), bpp(8 * bytesPerPixel) {}
  int32_t get_data_width() const override { return width; }
  int32_t get_data_height() const override { return height; }
  int32_t get_data_pitch() const override { return pitch; }
  int32_t get_data_bpp() const override { return bpp; }
  const uint8_t* get_data() const override { return pixels.empty() ? nullptr : pixels.data(); }

  std::vector<uint8_t> pixels;
  int32_t width, height, pitch, bpp;
};

}  // namespace standin
