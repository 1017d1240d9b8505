// Engine stream images come from documents and files: loading any bytes must be safe and
// leak nothing, and whatever loads must save, load and save again to the same image. What
// loads is then bound and published under a pushed player-context record, and its
// animation controllers are updated at a few times, as the 3D scene player would.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SampleClasses.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/StringTree.hpp"
#include "sdk/time_base.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"

namespace {

void RunPlayerPasses(Stream& stream) {
  TimeBaseC timeBase(120, 4, 2);
  engine_test::RecordingSceneParams params;
  PlayerContext record(PlayerContext::Publish);
  record.timeBase = &timeBase;
  record.sceneParams = &params;
  PlayerContextScope scope(record);
  stream.RegisterAll();
  std::vector<SmartPointer<Object>> objects;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) objects.emplace_back(stream.GetRegisteredAt(i));
  stream.ClearRegistry();
  for (Object* object : objects) object->BindFileHandles(&record);
  for (Object* object : objects) object->PublishParams(&record);
  for (float seconds : {-1.5f, 0.0f, 0.3f, 1.25f, 40.0f}) {
    for (Object* object : objects)
      if (object->IsDerivedFrom(OstiController::TYPE)) static_cast<OstiController*>(object)->Update(seconds);
  }
  for (Object* object : objects) {
    auto tree = object->GetStringTree(true);
    if (tree->GetString(0) == nullptr) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Timing warnings print instead of waiting on a window.
  setenv("DEMO_MSGBOX", "stderr", 0);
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
  // Binding changes what a save writes (quaternion controllers drop their records), so the
  // passes come after the comparison.
  RunPlayerPasses(stream);
  return 0;
}
