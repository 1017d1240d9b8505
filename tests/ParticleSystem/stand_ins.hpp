#pragma once
// Stand-ins for what the player hands the particle effect: an OpenGL device (class (0, 10000))
// that has a viewport interface or not, and an image importable that reports a size and
// records how it was evaluated and bound. None of them draws or owns anything of the player.
#include <cstdint>
#include <vector>

#include "sdk/device.hpp"
#include "sdk/device_set.hpp"
#include "sdk/importable.hpp"

namespace standin {

// Only compared with null by the effect.
class ViewportC : public DeviceC {
 public:
  DataObjectC* create() const override { return new ViewportC; }
  ClassKindC get_class_kind() const override { return CLASS_KIND_GFX_VIEWPORT; }
  ClassUidC get_class_uid() const override { return CLASS_UID_OPENGL_VIEWPORT; }
  const char* get_name() const override { return "stand-in viewport"; }
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
};

class GlDeviceC : public GfxDeviceC {
 public:
  explicit GlDeviceC(bool with_viewport) : with_viewport_(with_viewport) {}

  DataObjectC* create() const override { return new GlDeviceC(true); }
  ClassUidC get_class_uid() const override { return CLASS_UID_OPENGL_DEVICE; }
  const char* get_name() const override { return "stand-in OpenGL device"; }
  DeviceC* query_interface(const ClassKindC& kind) override {
    return with_viewport_ && kind == CLASS_KIND_GFX_VIEWPORT ? &viewport_ : nullptr;
  }
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  bool init(void*, plat::Window*, uint32_t, int32_t, uint32_t, uint32_t, int32_t,
            DemoHostC*) override {
    return false;
  }
  void destroy() override {}
  void flush() override {}
  void activate() override {}
  plat::Window* get_window() override { return nullptr; }
  bool show_info_dialog() override { return false; }
  bool set_fullscreen(uint32_t, uint32_t, int32_t) override { return false; }
  bool set_windowed() override { return false; }
  void clear(uint32_t, const RgbaC*, float, int32_t) override {}
  void begin_frame() override {}
  void end_frame() override {}
  void begin_draw() override {}
  void end_draw() override {}
  void set_layout(int32_t, int32_t, int32_t, int32_t) override {}
  GfxBufferC* create_buffer() override { return nullptr; }
  GfxBufferC* set_render_target(GfxBufferC*) override { return nullptr; }

 private:
  bool with_viewport_;
  ViewportC viewport_;
};

// A device set holding one stand-in OpenGL device.
inline DeviceSetC* devices_with_gl(bool with_viewport) {
  auto* devices = new DeviceSetC;
  devices->add(new GlDeviceC(with_viewport));
  return devices;
}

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

}  // namespace standin
