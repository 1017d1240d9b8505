/*
 * Forwards the engine's buffer calls to the ARB entry points that GLEW loads, through one shared
 * instance. HasExtension has to be true before the create, bind, upload, unbind and delete calls,
 * which use those pointers without testing them.
 */
#include "engine/render/GlewVertexBufferApi.hpp"

#include <GL/glew.h>

namespace {

GLenum ToGL(VertexBufferApi::Target target) {
  return target == VertexBufferApi::TARGET_ELEMENT_ARRAY ? GL_ELEMENT_ARRAY_BUFFER_ARB : GL_ARRAY_BUFFER_ARB;
}

// More pending errors than GL has flags means an error that never clears (a lost context).
constexpr int MAX_PENDING_ERRORS = 32;

}  // namespace

GlewVertexBufferApi& GlewVertexBufferApi::Instance() {
  static GlewVertexBufferApi instance;
  return instance;
}

bool GlewVertexBufferApi::HasExtension() const {
  // The extension flag alone is not enough, as a pointer may still be null.
  return GLEW_ARB_vertex_buffer_object && glGenBuffersARB && glBindBufferARB && glBufferDataARB &&
         glDeleteBuffersARB;
}

uint32_t GlewVertexBufferApi::CreateBuffer() {
  GLuint buffer = 0;
  glGenBuffersARB(1, &buffer);
  return buffer;
}

void GlewVertexBufferApi::BindBuffer(Target target, uint32_t buffer) { glBindBufferARB(ToGL(target), buffer); }

void GlewVertexBufferApi::UploadData(Target target, int byteSize, const void* data, Usage usage) {
  // Every usage other than static draw is uploaded as stream draw.
  glBufferDataARB(ToGL(target), byteSize, data, usage == USAGE_STATIC_DRAW ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB);
}

void GlewVertexBufferApi::UnbindBuffer(Target target) { glBindBufferARB(ToGL(target), 0); }

void GlewVertexBufferApi::DeleteBuffer(uint32_t buffer) {
  GLuint name = buffer;
  glDeleteBuffersARB(1, &name);
}

bool GlewVertexBufferApi::DrainErrors() {
  bool any = false;
  // glGetError hands back one error per call, hence the loop up to the limit.
  for (int i = 0; i < MAX_PENDING_ERRORS && glGetError() != GL_NO_ERROR; ++i) any = true;
  return any;
}
