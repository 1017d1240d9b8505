/*
 * Supplies what key-driven controllers share: turning key seconds into ticks, wrapping times
 * outside the key range, solving Bezier segments, and storing a list of child slots. The time
 * functions read the current PlayerContext on each call, so results depend on which record is
 * current, and without one they fall back to 0 or false. In the stream, Load sizes the child slots
 * and queues their ids, then Link fills them in the same order. Children are held by counted
 * references, while a child's target is a plain pointer back, which is why the destructor and the
 * cycle test in Link exist.
 */
#include "engine/core/OstiController.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "platform/ui.hpp"
#include "sdk/anim_controller.hpp"
#include "sdk/time_base.hpp"

// Registers the key "QelOstiController" with creators that both return null, so only subclasses
// are instantiated. The type record is still needed for IsDerivedFrom tests.
ENGINE_IMPLEMENT_ABSTRACT_CLASS(OstiController, Controller)

OstiController::OstiController() = default;
OstiController::~OstiController() {
  // Children that live on elsewhere must not keep pointing here.
  for (const SmartPointer<Object>& child : m_children)
    if (child && child->IsDerivedFrom(Controller::TYPE)) {
      auto* controller = static_cast<Controller*>(child.Get());
      // A child that has since been given another target keeps it; only pointers to this object
      // are cleared.
      if (controller->GetTarget() == this) controller->SetTarget(nullptr);
    }
}

namespace {

// Values outside 0..3 are stored unchecked and neither hold nor loop. ApplyORT leaves times on
// such a side unchanged, and CopyORTTo does not pass them on.
bool Loops(int32_t ort) { return ort == 2 || ort == 3; }
bool Holds(int32_t ort) { return ort == 0 || ort == 1; }

// A tick count of floating-point ticks: truncated toward zero, saturated, NaN as 0.
int32_t TruncateTicks(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  // Converting a double outside the int32 range is undefined, hence the bounds. The lower one is a
  // whole unit below the minimum because -2147483648.5 still truncates to a valid int32.
  if (value <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

void OstiController::SetORT(int16_t which, int32_t value) {
  if (which == 0) m_ortBefore = value;
  if (which == 1) m_ortAfter = value;
}

int32_t OstiController::GetORT(int16_t which) const {
  if (which == 0) return m_ortBefore;
  if (which == 1) return m_ortAfter;
  return 0;
}

bool OstiController::ReservedQuery() const { return false; }

Object* OstiController::GetChild(int index) const {
  return index >= 0 && index < GetChildCount() ? m_children[static_cast<size_t>(index)].Get() : nullptr;
}

void OstiController::SetChild(int index, Object* child) {
  if (index >= 0 && index < GetChildCount()) m_children[static_cast<size_t>(index)] = child;
}

// Shrinking releases the references in the dropped slots, growing appends empty ones, and a
// negative count clears the list.
void OstiController::SetChildCount(int count) { m_children.resize(count > 0 ? static_cast<size_t>(count) : 0); }

// ---- time ----

int32_t OstiController::SecondsToTicks(float seconds) const {
  const PlayerContext* context = PlayerContext::Current();
  return context != nullptr ? context->SecondsToTicks(seconds) : 0;
}

int32_t OstiController::KeyTicks(float seconds) {
  const PlayerContext* context = PlayerContext::Current();
  if (context == nullptr || context->timeBase == nullptr) return 0;
  return TruncateTicks(context->timeBase->to_ticks(static_cast<double>(seconds) * 65536.0, 65536.0));
}

int32_t OstiController::ApplyORT(int32_t ticks) const {
  // With both sides holding, the time passes through unclamped and no context is needed.
  if (Holds(m_ortBefore) && Holds(m_ortAfter)) return ticks;
  const PlayerContext* context = PlayerContext::Current();
  if (context == nullptr) return 0;
  // 64-bit arithmetic keeps t - first from overflowing for ticks at opposite ends of the int32
  // range.
  const int64_t first = context->SecondsToTicks(m_minTime);
  const int64_t last = context->SecondsToTicks(m_maxTime);
  const int64_t t = ticks;
  if (t < first) {
    if (!Loops(m_ortBefore)) return ticks;
    // An empty range has nothing to loop over: the first tick holds.
    if (last <= first) return static_cast<int32_t>(first);
    // The remainder is zero or negative here, so it counts back from last. With first 100 and last
    // 200, tick 70 gives 200 + (-30) = 170, and tick 0 gives 200 itself.
    return static_cast<int32_t>(last + (t - first) % (last - first));
  }
  // The last tick already belongs to the next round: with a range of 100 to 200, tick 200 loops to
  // 100 and tick 250 to 150.
  if (t >= last) {
    if (!Loops(m_ortAfter)) return ticks;
    if (last <= first) return static_cast<int32_t>(first);
    return static_cast<int32_t>(first + (t - first) % (last - first));
  }
  return ticks;
}

bool OstiController::CheckKeyTiming(const std::vector<float>& keyTimes) const {
  const PlayerContext* context = PlayerContext::Current();
  if (context == nullptr || context->timeBase == nullptr) return false;
  const int64_t product = static_cast<int64_t>(context->timeBase->get_value_c()) *
                          static_cast<int64_t>(context->timeBase->get_value_b());
  // A time base with a zero or negative timing value has no grid: every tick is a frame.
  uint32_t step = product > 0 ? static_cast<uint32_t>(512 / product) : 1;
  // A product above 512 divides to 0, which would make the modulo-like rounding below divide by
  // zero.
  if (step == 0) step = 1;
  bool passed = true;
  std::unordered_set<uint32_t> occupied;
  for (float seconds : keyTimes) {
    const uint32_t t = static_cast<uint32_t>(context->SecondsToTicks(seconds));
    const uint32_t frame = t / step * step;
    // Fails for a tick off the grid or a frame already taken. A product of 100 gives step 5: tick
    // 10 passes, tick 12 rounds down to 10 and fails, and a second key at tick 10 fails too. An
    // empty key list passes.
    if (frame != t || !occupied.insert(frame).second) {
      passed = false;
      break;
    }
  }
  if (passed) return true;
  // The flag is shared by all controllers, so while it is set further failures just return false
  // without another box.
  if (!PlayerContext::timingWarningShown) {
    char text[1024];
    const char* target = GetTargetName();
    const char* name = GetName();
    if (target != nullptr && name != nullptr)
      std::snprintf(text, sizeof text,
                    "Animation track: %s: %s has invalid ostinaro timing synchronization.\n"
                    "You must export the scene from MAX with the same settings as you have in demo "
                    "properties in ostinaro.",
                    target, name);
    else
      std::snprintf(text, sizeof text,
                    "Unknown animation track has invalid ostinaro timing synchronization.\n"
                    "You must export the scene from MAX with the same settings as you have in demo "
                    "properties in ostinaro.");
    plat::message_box(text, "Error", plat::Icon::Exclamation);
    PlayerContext::timingWarningShown = true;
  }
  return false;
}

// ---- the framework side ----

void OstiController::CopyORTTo(AnimControllerC* controller) const {
  if (controller == nullptr) return;
  if (m_ortBefore >= 0 && m_ortBefore <= 3) controller->set_ort_before(m_ortBefore);
  if (m_ortAfter >= 0 && m_ortAfter <= 3) controller->set_ort_after(m_ortAfter);
}

int32_t OstiController::GetFrameworkKeyType() const {
  if (m_type == KEY_STEPPED) return 8;
  if (m_type == KEY_TCB) return 4;
  // Linear, Bezier and any unknown key type all end up here.
  return 2;
}

const char* OstiController::GetTargetName() const {
  const Object* at = m_target;
  for (int steps = 0; at != nullptr && at->IsDerivedFrom(OstiController::TYPE); ++steps) {
    // Targets are plain pointers and could form a ring, which this limit ends. Null also comes
    // back when the target found has no name.
    if (steps >= MAX_TARGET_WALK) return nullptr;
    at = static_cast<const OstiController*>(at)->GetTarget();
  }
  return at != nullptr ? at->GetName() : nullptr;
}

float OstiController::BezierSegment(float u, float y0, float y1, float ox, float oy, float ix, float iy) {
  // The time curve's control points 0, ox, 1 - ix, 1 in power form.
  const float c0 = 0.0f, c1 = ox, c2 = 1.0f - ix, c3 = 1.0f;
  // Power-form coefficients of the time curve. With ox and ix both 1/3 they come to b = 1, c = 0,
  // d = 0, so time runs evenly and the solved parameter equals u.
  const float b = 3.0f * (c1 - c0);
  const float c = 3.0f * (c2 - c1) - b;
  const float d = c3 - c0 - b - c;
  auto curve = [&](float p) { return c0 + b * p + c * p * p + d * p * p * p; };
  float s;
  if (u >= 1.0f) {
    s = 1.0f;
  } else if (u <= 0.0f) {
    s = 0.0f;
  } else {
    // The bisection relies on a rising time curve, which ox and ix within 0..1 ensure. Because
    // value starts at 1, a u within 0.0001 of 1 skips the loop and takes the end key. The cap of
    // 50 ends the search when float precision cannot reach the tolerance.
    float lo = 0.0f, hi = 1.0f, estimate = 1.0f, value = 1.0f;
    for (int halvings = 0; std::fabs(u - value) > 0.0001f && halvings < 50; ++halvings) {
      const float mid = lo + (hi - lo) * 0.5f;
      value = curve(mid);
      if (value > u)
        hi = mid;
      else
        lo = mid;
      estimate = mid;
    }
    s = estimate;
  }
  const float r = 1.0f - s;
  // Reads the value curve at s. For y0 = 0, y1 = 8, zero oy and iy, and s = 0.25 this gives 1.125
  // + 0.125 = 1.25.
  return y0 * r * r * r + 3.0f * s * r * r * (y0 + oy) + 3.0f * s * s * r * (y1 + iy) + y1 * s * s * s;
}

// ---- stream ----

void OstiController::Load(Stream& stream, LinkRecord& record) {
  Controller::Load(stream, record);
  stream.Read(m_type);
  stream.Read(m_ortBefore);
  stream.Read(m_ortAfter);
  stream.Read(m_exposed);
  stream.Read(m_paramID);
  int32_t count = 0;
  stream.Read(count);
  m_children.clear();
  // The count comes from the stream, so it is checked before anything is queued or allocated. On
  // refusal the list stays empty and Link then resolves no ids for it.
  if (!stream.CanRead(count, 4)) return;
  for (int32_t i = 0; i < count; ++i) stream.ReadLinkId(record);
  m_children.resize(static_cast<size_t>(count));
}

void OstiController::Link(Stream& stream, LinkRecord& record) {
  Controller::Link(stream, record);
  for (SmartPointer<Object>& child : m_children) {
    // The id is consumed even if the child is refused below, so that the following slots still get
    // their own ids.
    Object* linked = stream.ResolveLink<Object>(record);
    child = linked && !Reaches(linked, this) ? linked : nullptr;
  }
}

bool OstiController::Register(Stream& stream) {
  // False from the base ends the pass here, which keeps an object met twice from registering its
  // children again.
  if (!Controller::Register(stream)) return false;
  for (const SmartPointer<Object>& child : m_children)
    if (child) child->Register(stream);
  return true;
}

void OstiController::Save(Stream& stream) const {
  Controller::Save(stream);
  stream.Write(m_type);
  stream.Write(m_ortBefore);
  stream.Write(m_ortAfter);
  stream.Write(m_exposed);
  stream.Write(m_paramID);
  stream.Write(static_cast<int32_t>(m_children.size()));
  // Empty slots are written as well, so the ids match the count and each child keeps its index.
  for (const SmartPointer<Object>& child : m_children) stream.Write(stream.GetLinkId(child));
}

// 21 is five int32 fields, the child count among them, plus the exposed byte. It must change
// together with Save; three children make 33 bytes.
int OstiController::GetDiskUsed() const { return Controller::GetDiskUsed() + 21 + 4 * GetChildCount(); }

int OstiController::MemoryOf(int objectSize) const {
  // Swaps the size of Object inside its own figure for the size of the full class, keeping
  // whatever else Object counted.
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + objectSize;
}

int OstiController::GetMemoryUsed() const { return MemoryOf(static_cast<int>(sizeof(OstiController))); }

void OstiController::GetCountedLinks(std::vector<Object*>& links) const {
  Controller::GetCountedLinks(links);
  // The cycle guard sees child slots only through this list, so a counted child left out could
  // close a loop unnoticed.
  for (const SmartPointer<Object>& child : m_children)
    if (child) links.push_back(child);
}

bool OstiController::KeepsController(const Controller* controller) const {
  // A composite's child sits in a slot rather than in the controller chain, so both places count
  // as holding it.
  if (Controller::KeepsController(controller)) return true;
  for (const SmartPointer<Object>& child : m_children)
    if (child.Get() == controller) return true;
  return false;
}

// ---- inspection ----

std::unique_ptr<StringTree> OstiController::GetBaseTree() const {
  auto tree = std::make_unique<StringTree>(6, 0, 1 + GetChildCount(), 0);
  tree->SetString(0, StringTree::FormatTitle(OstiController::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(m_type, "type ="));
  tree->SetString(2, StringTree::FormatInt(m_ortBefore, "ORT before ="));
  tree->SetString(3, StringTree::FormatInt(m_ortAfter, "ORT after ="));
  tree->SetString(4, StringTree::FormatBool(GetExposed(), "exposed ="));
  tree->SetString(5, StringTree::FormatUInt(static_cast<uint32_t>(m_paramID), "param ID ="));
  // The qualified call builds just the Controller part; a virtual one would land in the subclass's
  // override again. Child slot i therefore appears at tree index 1 + i.
  tree->SetChild(0, Controller::GetStringTree(false));
  for (int i = 0; i < GetChildCount(); ++i) {
    if (const Object* child = GetChild(i)) {
      tree->SetChild(1 + i, child->GetStringTree(false));
    } else {
      auto empty = std::make_unique<StringTree>(1, 0, 0, 0);
      empty->SetString(0, StringTree::FormatText("no child"));
      tree->SetChild(1 + i, std::move(empty));
    }
  }
  return tree;
}

std::unique_ptr<StringTree> OstiController::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const OstiController&>(o).GetBaseTree(); },
        OstiController::TYPE);
  return GetBaseTree();
}
