#pragma once
// An off-screen buffer of the OpenGL device: a pbuffer with a context of its own that shares
// textures and display lists with the device's, and a viewport of its own sized to it.
#include "sdk/device.hpp"

class OpenGLDeviceC;
class OpenGLViewportC;

namespace plat {
struct GLContext;
struct Pbuffer;
}  // namespace plat

class OpenGLBufferC : public GfxBufferC {
 public:
  explicit OpenGLBufferC(OpenGLDeviceC* device = nullptr);
  ~OpenGLBufferC() override;

  DataObjectC* create() const override;
  ClassUidC get_class_uid() const override;
  const char* get_name() const override;
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;
  DeviceC* query_interface(const ClassKindC& kind) override;

  // Keeps the device, which must be an OpenGLDeviceC.
  void set_device(GfxDeviceC* device) override;
  // Makes the buffer (again) at the given size; with flags BUFFER_TEXTURE also the texture
  // that flush copies the picture into. Leaves the device's context current.
  bool init(int32_t flags, int32_t width, int32_t height) override;
  void flush() override;
  void bind_texture(GfxDeviceC* device, uint32_t unused) override;
  // Reads from whatever context is current; the caller makes the buffer current first.
  bool read_pixels(int32_t format, void* destination, size_t capacity) override;
  // Makes the buffer's context current and applies its viewport; a lost buffer is made
  // again first.
  void activate();

 private:
  void release_resources();

  OpenGLDeviceC* device_;
  OpenGLViewportC* viewport_;
  plat::Pbuffer* pbuffer_ = nullptr;
  plat::GLContext* context_ = nullptr;
  int32_t flags_ = 0;
  uint32_t texture_ = 0;
};
