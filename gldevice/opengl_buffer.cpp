/*
 * Draws off screen into a pbuffer and, for texture buffers, copies the picture into a texture that
 * the device's context can sample. init makes the pbuffer, its context and the texture in that
 * order; activate directs drawing to the buffer, flush copies the result, and bind_texture selects
 * it for drawing elsewhere. A device has to be set before init, whose flags are kept so that
 * activate can rebuild a lost buffer. State 1 marks a buffer that is not ready, state 0 one that
 * init has completed.
 */
#include "gldevice/opengl_buffer.hpp"

#include <GL/gl.h>

#include "gldevice/gl_error.hpp"
#include "gldevice/opengl_device.hpp"
#include "gldevice/opengl_viewport.hpp"
#include "platform/pbuffer.hpp"

namespace {

// Whether this display offers pbuffers, asked once.
bool pbuffers_available() {
  static const bool available = plat::pbuffer_supported();
  return available;
}

void set_texture_parameters() {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // The default minification filter needs mipmaps; init makes level 0 alone, so without this the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Bindings belong to the current context, so callers run this before they switch to another one.
void unbind_textures() {
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_1D, 0);
}

}  // namespace

OpenGLBufferC::OpenGLBufferC(OpenGLDeviceC* device)
    : device_(device), viewport_(new OpenGLViewportC) {
  set_state(1);
}

OpenGLBufferC::~OpenGLBufferC() {
  release_resources();
  DataObjectC::release(viewport_);
}

DataObjectC* OpenGLBufferC::create() const { return new OpenGLBufferC; }

ClassUidC OpenGLBufferC::get_class_uid() const { return CLASS_UID_OPENGL_BUFFER; }

const char* OpenGLBufferC::get_name() const { return "OpenGLBuffer"; }

int32_t OpenGLBufferC::save(ChunkWriterC*) { return 0; }

int32_t OpenGLBufferC::load(ChunkReaderC*) { return 0; }

DeviceC* OpenGLBufferC::query_interface(const ClassKindC& kind) {
  return kind == CLASS_KIND_GFX_VIEWPORT ? viewport_ : nullptr;
}

void OpenGLBufferC::set_device(GfxDeviceC* device) {
  // The class check is what makes the cast valid; a device of another class becomes null, and init
  // then refuses to run.
  device_ = device && device->get_class_uid() == CLASS_UID_OPENGL_DEVICE
                ? static_cast<OpenGLDeviceC*>(device)
                : nullptr;
}

void OpenGLBufferC::release_resources() {
  // The texture goes first, while a context of the shared group is still current.
  if (texture_) {
    glDeleteTextures(1, &texture_);
    texture_ = 0;
  }
  plat::gl_delete_context(context_);  // releases it first when it is current
  context_ = nullptr;
  plat::pbuffer_destroy(pbuffer_);
  pbuffer_ = nullptr;
  set_state(1);
}

bool OpenGLBufferC::init(int32_t flags, int32_t width, int32_t height) {
  set_state(1);
  if (!pbuffers_available() || !device_) return false;
  release_resources();
  // release_resources may have deleted the current context. With the device's made current again,
  // the texture branch below can record it and return to it.
  device_->activate();

  pbuffer_ = plat::pbuffer_create(width, height);
  if (pbuffer_) context_ = plat::pbuffer_create_context(pbuffer_, device_->get_gl_context());
  // Covers both failures, since without a pbuffer the context was not attempted either.
  if (!context_) {
    release_resources();
    return false;
  }

  // The size is read back and used for the viewport and texture, so both match the pbuffer even if
  // it differs from the request.
  int real_width = 0, real_height = 0;
  plat::pbuffer_size(pbuffer_, &real_width, &real_height);
  if (real_width != 0 && real_height != 0) {
    viewport_->set_dimension(0, 0, real_width, real_height);
    if (flags == BUFFER_TEXTURE) {
      const plat::GLBinding previous = plat::gl_current();
      unbind_textures();
      plat::pbuffer_make_current(pbuffer_, context_);
      GLuint texture = 0;
      glGenTextures(1, &texture);
      texture_ = texture;
      glBindTexture(GL_TEXTURE_2D, texture_);
      set_texture_parameters();
      // The null pointer only reserves storage, which flush fills later; no pixels are converted
      // here.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, real_width, real_height, 0, GL_RGB, GL_FLOAT,
                   nullptr);
      plat::gl_restore(previous);
    }
  }
  gl_error("OpenGLBufferC::init() [done]");
  flags_ = flags;
  set_state(0);
  return true;
}

void OpenGLBufferC::activate() {
  if (!pbuffer_) return;
  unbind_textures();
  plat::pbuffer_make_current(pbuffer_, context_);
  if (plat::pbuffer_lost(pbuffer_)) {
    // The viewport outlives the pbuffer and still holds the last real size. If the rebuild fails,
    // pbuffer_ stays null and later calls to activate and flush do nothing.
    const int32_t width = viewport_->get_width();
    const int32_t height = viewport_->get_height();
    release_resources();
    // init leaves the device's context current; the drawing that follows is the buffer's.
    if (!init(flags_, width, height)) return;
    plat::pbuffer_make_current(pbuffer_, context_);
  }
  glViewport(0, 0, viewport_->get_width(), viewport_->get_height());
  viewport_->apply();
}

void OpenGLBufferC::flush() {
  if (!pbuffer_) return;
  glFlush();
  if (flags_ != BUFFER_TEXTURE || !texture_) return;
  glBindTexture(GL_TEXTURE_2D, texture_);
  gl_error("OpenGLBufferC::flush() [bind]");
  // Copies from the framebuffer of the current context, so the buffer must still be active when
  // flush is called.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, viewport_->get_width(),
                      viewport_->get_height());
  gl_error("OpenGLBufferC::flush() [copy]");
  glBindTexture(GL_TEXTURE_2D, 0);
}

void OpenGLBufferC::bind_texture(GfxDeviceC* device, uint32_t) {
  if (!device || !(device->get_class_uid() == CLASS_UID_OPENGL_DEVICE) || !texture_) return;
  gl_error("OpenGLBufferC::bind_texture [has tex ID]");
  glBindTexture(GL_TEXTURE_2D, texture_);
  // The texture environment is state of the context, not of the texture, so what init set in the
  // buffer's context does not reach the one drawing now.
  set_texture_parameters();
  gl_error("OpenGLBufferC::bind_texture [bind]");
}

bool OpenGLBufferC::read_pixels(int32_t format, void* destination, size_t capacity) {
  if (!pbuffer_) return false;
  GLenum gl_format = 0, type = GL_UNSIGNED_BYTE;
  size_t bytes_per_pixel = 1;
  switch (format) {
    case PIXELS_RGB: gl_format = GL_RGB; bytes_per_pixel = 3; break;
    case PIXELS_RGBA: gl_format = GL_RGBA; bytes_per_pixel = 4; break;
    case PIXELS_ALPHA: gl_format = GL_ALPHA; break;
    case PIXELS_DEPTH: gl_format = GL_DEPTH_COMPONENT; type = GL_FLOAT; bytes_per_pixel = 4; break;
    case PIXELS_STENCIL: gl_format = GL_STENCIL_INDEX; break;
    default: return false;
  }
  const int32_t width = viewport_->get_width();
  const int32_t height = viewport_->get_height();
  if (width <= 0 || height <= 0 || !destination) return false;
  // Widened before multiplying so the product is not formed in 32-bit int. 640 x 480 as RGBA needs
  // 1,228,800 bytes.
  if (static_cast<size_t>(width) * static_cast<size_t>(height) * bytes_per_pixel > capacity)
    return false;

  GLint read_buffer = GL_FRONT_LEFT;
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  glReadBuffer(GL_FRONT_LEFT);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  // Rows must be packed without padding for the capacity check to hold: an RGB row 5 pixels wide
  // takes 15 bytes, but 16 under the default alignment of 4. The read buffer is put back
  // afterwards, the pack settings are not.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, gl_format, type, destination);
  glReadBuffer(static_cast<GLenum>(read_buffer));
  return true;
}
