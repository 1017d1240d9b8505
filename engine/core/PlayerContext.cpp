/*
 * Keeps borrowed record pointers in one function-local vector and answers engine code from
 * whichever record is on top. A scope object pushes on entry and cuts the stack back to its
 * starting depth on exit, so a record must outlive its scope. Time conversion and file lookup work
 * from the record's own references; when one they need is null they return 0 or null, or leave the
 * field as it was.
 */
#include "engine/core/PlayerContext.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/debug.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/importable.hpp"
#include "sdk/time_base.hpp"

namespace {

// Built on first use, so that records pushed from static initialisers find it.
std::vector<PlayerContext*>& Stack() {
  static std::vector<PlayerContext*> stack;
  return stack;
}

}  // namespace

SceneParamPublisher::~SceneParamPublisher() = default;

PlayerContext::PlayerContext(int32_t recordKind)
    : kind(recordKind),
      seconds(0.0f),
      ticks(0),
      fileList(nullptr),
      device(nullptr),
      timeBase(nullptr),
      deviceSet(nullptr),
      sceneParams(nullptr),
      matrices{},
      eyePosition{} {
  // The flag is static, so constructing a nested record resets it for the outer one as well.
  timingWarningShown = false;
}

void PlayerContext::Push(PlayerContext* context) { Stack().push_back(context); }

void PlayerContext::Pop() {
  if (!Stack().empty()) Stack().pop_back();
}

PlayerContext* PlayerContext::Current() { return Stack().empty() ? nullptr : Stack().back(); }

size_t PlayerContext::Depth() { return Stack().size(); }

void PlayerContext::SetTime(int32_t newTicks) {
  ticks = newTicks;
  // Without a time base `seconds` keeps its previous value, which is 0 in a fresh record.
  if (timeBase != nullptr)
    seconds = static_cast<float>(timeBase->from_ticks(newTicks, 1024.0) / 1024.0);
}

int32_t PlayerContext::SecondsToTicks(float time) const {
  if (timeBase == nullptr) return 0;
  const double value = timeBase->to_ticks(static_cast<double>(time) * 1024.0, 1024.0);
  // NaN would pass both range tests below, and casting it to an integer is undefined.
  if (std::isnan(value)) return 0;
  // Both bounds are exact doubles; the cast truncates toward zero.
  if (value >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  // The bound lies one below the int32 minimum because truncation still brings -2147483648.5 to
  // -2147483648, which fits.
  if (value <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

FileHandleC* PlayerContext::FindFileHandle(PlayerContext* context, const char* name,
                                           const ClassKindC& kind, const ClassUidC& uid) {
  if (context == nullptr || context->fileList == nullptr) return nullptr;
  // Everything from the second dot on is dropped: "wall.png.png" names "wall.png".
  std::string cut = name != nullptr ? name : "";
  const size_t first = cut.find('.');
  if (first != std::string::npos) {
    const size_t second = cut.find('.', first + 1);
    if (second != std::string::npos) cut.erase(second);
  }
  FileHandleC* handle = context->fileList->find_file(cut.c_str(), kind, uid);
  if (handle == nullptr) {
    plat::debug_printf("No file handle for '%s'!\n", cut.c_str());
    return nullptr;
  }
  ImportableC* importable = handle->get_importable();
  if (importable != nullptr && importable->has_file_refs())
    importable->show_properties(context->deviceSet, context->timeBase, context->fileList);
  return handle;
}

ParameterC* PlayerContext::FindPublishedParam(int32_t ownerId, int32_t paramId) {
  PlayerContext* context = Current();
  if (context == nullptr || context->sceneParams == nullptr) return nullptr;
  return context->sceneParams->find_published(ownerId, paramId);
}

// The depth is taken before the push, so the destructor's loop removes this record too: entered at
// depth 2, the scope pops back to 2.
PlayerContextScope::PlayerContextScope(PlayerContext& context)
    : m_depth(PlayerContext::Depth()) {
  PlayerContext::Push(&context);
}

PlayerContextScope::~PlayerContextScope() {
  while (PlayerContext::Depth() > m_depth) PlayerContext::Pop();
}
