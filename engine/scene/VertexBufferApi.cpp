/*
 * Keeps the one installed buffer interface and falls back to an implementation that reports no
 * buffers, so users of Get need no null check.
 */
#include "engine/scene/VertexBufferApi.hpp"

namespace {

class NoBuffers final : public VertexBufferApi {
 public:
  bool HasExtension() const override { return false; }
  uint32_t CreateBuffer() override { return 0; }
  void BindBuffer(Target, uint32_t) override {}
  void UploadData(Target, int, const void*, Usage) override {}
  void UnbindBuffer(Target) override {}
  void DeleteBuffer(uint32_t) override {}
  bool DrainErrors() override { return false; }
};

NoBuffers g_noBuffers;
VertexBufferApi* g_installed = nullptr;

}  // namespace

VertexBufferApi& VertexBufferApi::Get() { return g_installed ? *g_installed : g_noBuffers; }

// Only the pointer is stored, so api must stay alive while installed; handing the returned pointer
// back later restores the former state, null included.
VertexBufferApi* VertexBufferApi::Install(VertexBufferApi* api) {
  VertexBufferApi* previous = g_installed;
  g_installed = api;
  return previous;
}
