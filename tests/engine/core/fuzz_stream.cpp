// Engine stream images come from documents and files: loading any bytes must be safe and
// leak nothing, and whatever loads must save, load and save again to the same image.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SampleClasses.hpp"
#include "engine/core/StringTree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Stream stream;
  if (!stream.Load(0, static_cast<int>(size), data)) {
    if (stream.GetObjectCount() != 0) std::abort();
    return 0;
  }
  for (int i = 0; i < stream.GetObjectCount(); ++i) {
    auto tree = stream.GetObjectAt(i)->GetStringTree(false);
    if (tree->GetString(0) == nullptr) std::abort();
    if (tree->Expand() == nullptr) std::abort();
  }
  std::vector<uint8_t> first, second;
  if (!stream.SaveToMemory(first)) std::abort();
  Stream again;
  if (!again.Load(0, static_cast<int>(first.size()), first.data())) std::abort();
  if (!again.SaveToMemory(second) || second != first) std::abort();
  return 0;
}
