#pragma once
// Stand-ins for what the player hands the particle effect: an OpenGL device (class (0, 10000))
// that has a viewport interface or not, and (tests/support) an image importable that reports a
// size and records how it was evaluated and bound. None of them owns anything of the player.
#include <cstdint>
#include <vector>

#include "sdk/device.hpp"
#include "sdk/device_set.hpp"
#include "sdk/importable.hpp"
#include "tests/support/stand_in_image.hpp"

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

}  // namespace standin
