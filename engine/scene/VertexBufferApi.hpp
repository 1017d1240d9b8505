#pragma once
// The vertex-buffer-object calls the data containers make, behind an interface so that the
// scene library needs no GL header: the renderer library installs its GL implementation,
// and tests install a recording one. Until one is installed the interface answers "no
// buffers" and every container draws from client memory.

#include <cstdint>

class VertexBufferApi {
 public:
  enum Target : int32_t { TARGET_ARRAY = 0, TARGET_ELEMENT_ARRAY = 1 };
  enum Usage : int32_t { USAGE_STATIC_DRAW = 0, USAGE_STREAM_DRAW = 1 };

  virtual ~VertexBufferApi() = default;

  // Whether buffer objects are available at all.
  virtual bool HasExtension() const = 0;
  // A new buffer name (0 when none could be made).
  virtual uint32_t CreateBuffer() = 0;
  virtual void BindBuffer(Target target, uint32_t buffer) = 0;
  virtual void UploadData(Target target, int byteSize, const void* data, Usage usage) = 0;
  virtual void UnbindBuffer(Target target) = 0;
  virtual void DeleteBuffer(uint32_t buffer) = 0;
  // Reads every pending error; true when there was one.
  virtual bool DrainErrors() = 0;

  // The installed implementation, or the one without buffers.
  static VertexBufferApi& Get();
  // Installs `api` (null: back to no buffers) and returns the one installed before.
  static VertexBufferApi* Install(VertexBufferApi* api);
};
