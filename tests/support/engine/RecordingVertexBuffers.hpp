#pragma once
// A vertex-buffer interface that records every call as a line of text and hands out buffer
// names 1, 2, ..., so that container logic is tested without a GL context. Installed for
// its lifetime.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/VertexBufferApi.hpp"

class RecordingVertexBuffers final : public VertexBufferApi {
 public:
  RecordingVertexBuffers() { m_previous = Install(this); }
  ~RecordingVertexBuffers() override { Install(m_previous); }

  bool extension = true;
  bool uploadFails = false;   // every upload leaves an error pending
  bool errorPending = false;  // what the next DrainErrors reports
  std::vector<std::string> calls;
  std::vector<uint32_t> live;  // created and not yet deleted

  bool HasExtension() const override { return extension; }
  uint32_t CreateBuffer() override {
    calls.push_back("create");
    live.push_back(m_next);
    return m_next++;
  }
  void BindBuffer(Target target, uint32_t buffer) override {
    calls.push_back("bind " + Name(target) + " " + std::to_string(buffer));
  }
  void UploadData(Target target, int byteSize, const void*, Usage usage) override {
    calls.push_back("upload " + Name(target) + " " + std::to_string(byteSize) +
                    (usage == USAGE_STATIC_DRAW ? " static" : " stream"));
    if (uploadFails) errorPending = true;
  }
  void UnbindBuffer(Target target) override { calls.push_back("unbind " + Name(target)); }
  void DeleteBuffer(uint32_t buffer) override {
    calls.push_back("delete " + std::to_string(buffer));
    live.erase(std::remove(live.begin(), live.end(), buffer), live.end());
  }
  bool DrainErrors() override {
    calls.push_back("drain");
    bool pending = errorPending;
    errorPending = false;
    return pending;
  }

 private:
  static std::string Name(Target target) { return target == TARGET_ELEMENT_ARRAY ? "elements" : "array"; }

  VertexBufferApi* m_previous = nullptr;
  uint32_t m_next = 1;
};
