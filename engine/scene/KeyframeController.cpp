/*
 * Animates the local transform of a Spatial from keyed translations, rotations and uniform scales.
 * The keys work in one of two modes: shared, where a single time list and count serve the three
 * key lists, or separate, where each track has its own count and times; a shared quantity above
 * zero selects the first. Update maps the time, finds the surrounding keys and interpolates,
 * remembering the position found as the start of the next search. The stream code, size counts and
 * string trees branch on the same mode.
 */
#include "engine/scene/KeyframeController.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Spatial.hpp"

ENGINE_IMPLEMENT_CLASS(KeyframeController, Controller)

namespace {

// Sizes `out` to n elements (none when negative) and value-initialises them, so a null `values`
// leaves defaults. `values` must not point into `out`, which is overwritten before the copy.
template <class T>
void Assign(std::vector<T>& out, int n, const T* values) {
  out.assign(static_cast<size_t>(std::max(n, 0)), T{});
  if (values)
    for (int i = 0; i < n; ++i) out[i] = values[i];
}

// Reads n times, then n keys of `floatsPerKey` floats; nothing when they do not fit.
bool ReadTrack(Stream& stream, int32_t n, int floatsPerKey, std::vector<float>& times, float* keys) {
  // One element is a time plus its key, so 3 floats per key take 4 * (1 + 3) = 16 bytes. `keys`
  // must already have room for n keys; `times` is sized here, after the check.
  if (!stream.CanRead(n, 4 * (1 + floatsPerKey))) return false;
  times.resize(static_cast<size_t>(n));
  return stream.ReadArray(times.data(), n) && stream.ReadArray(keys, n * floatsPerKey);
}

std::unique_ptr<StringTree> FloatList(const char* heading, const float* values, int n) {
  // One line for the heading and one per value, so an empty list still shows its heading.
  auto tree = std::make_unique<StringTree>(1 + n, 0, 0, 0);
  tree->SetString(0, StringTree::FormatText(heading));
  char label[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(label, sizeof label, "%d:", i);
    tree->SetString(1 + i, StringTree::FormatFloat(values[i], label));
  }
  return tree;
}

std::unique_ptr<StringTree> VectorList(const char* heading, const Vector3* values, int n) {
  auto tree = std::make_unique<StringTree>(1 + n, 0, 0, 0);
  tree->SetString(0, StringTree::FormatText(heading));
  char label[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(label, sizeof label, "%d:", i);
    tree->SetString(1 + i, StringTree::FormatVector3(values[i].x, values[i].y, values[i].z, label));
  }
  return tree;
}

std::unique_ptr<StringTree> QuaternionList(const char* heading, const Quaternion* values, int n) {
  auto tree = std::make_unique<StringTree>(1 + n, 0, 0, 0);
  tree->SetString(0, StringTree::FormatText(heading));
  char label[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(label, sizeof label, "%d:", i);
    const Quaternion& q = values[i];
    tree->SetString(1 + i, StringTree::FormatQuaternion(q.w, q.x, q.y, q.z, label));
  }
  return tree;
}

}  // namespace

KeyframeController::KeyframeController() = default;
KeyframeController::~KeyframeController() = default;

// Leaves shared mode and drops all three tracks, whose keys were timed by the list that goes. In
// separate mode it returns at once, so replacing one track keeps the other two.
void KeyframeController::ClearShared() {
  if (m_sharedQuantity <= 0) return;
  m_sharedQuantity = 0;
  m_sharedTimes.clear();
  m_sharedLast = 0;
  for (Track* t : {&m_translate, &m_rotate, &m_scale}) t->quantity = 0;
  m_translateKeys.clear();
  m_rotateKeys.clear();
  m_scaleKeys.clear();
}

// ---- keys ----

void KeyframeController::SetSharedQuantity(int n) {
  n = std::max(n, 0);
  m_sharedQuantity = n;
  m_sharedTimes.resize(static_cast<size_t>(n));
  m_sharedLast = 0;
  // Each track gets the quantity too, because Update tests it in both modes. The tracks' own times
  // stay empty while the times are shared.
  for (Track* t : {&m_translate, &m_rotate, &m_scale}) {
    t->quantity = n;
    t->ownTimes.clear();
    t->last = 0;
  }
  m_translateKeys.resize(static_cast<size_t>(n));
  m_rotateKeys.resize(static_cast<size_t>(n));
  m_scaleKeys.resize(static_cast<size_t>(n));
}

// These four setters take their count from the shared quantity, so SetSharedQuantity comes first
// and each array passed must hold that many elements.
void KeyframeController::SetSharedTimes(const float* times) { Assign(m_sharedTimes, m_sharedQuantity, times); }
void KeyframeController::SetTranslateKeys(const Vector3* keys) { Assign(m_translateKeys, m_sharedQuantity, keys); }
void KeyframeController::SetRotateKeys(const Quaternion* keys) { Assign(m_rotateKeys, m_sharedQuantity, keys); }
void KeyframeController::SetScaleKeys(const float* keys) { Assign(m_scaleKeys, m_sharedQuantity, keys); }

void KeyframeController::SetTranslateTrack(int n, const float* times, const Vector3* keys) {
  // Must come first: a shared quantity left above zero would keep Update on the shared times, and
  // clearing later would wipe the new keys. The rotate and scale setters follow the same order.
  ClearShared();
  n = std::max(n, 0);
  m_translate = {n, {}, 0};
  Assign(m_translate.ownTimes, n, times);
  Assign(m_translateKeys, n, keys);
}

void KeyframeController::SetRotateTrack(int n, const float* times, const Quaternion* keys) {
  ClearShared();
  n = std::max(n, 0);
  m_rotate = {n, {}, 0};
  Assign(m_rotate.ownTimes, n, times);
  Assign(m_rotateKeys, n, keys);
}

void KeyframeController::SetScaleTrack(int n, const float* times, const float* keys) {
  ClearShared();
  n = std::max(n, 0);
  m_scale = {n, {}, 0};
  Assign(m_scale.ownTimes, n, times);
  Assign(m_scaleKeys, n, keys);
}

// ---- evaluation ----

void KeyframeController::FindInterval(const float* times, int n, int& last, float t, int& i0, int& i1,
                                      float& fraction) {
  // Needs n > 0 and ascending times. With times 0, 10, 20, `last` 0 and t 15, the forward walk
  // moves `last` to 1, giving keys 1 and 2 and fraction (15 - 10) / (20 - 10) = 0.5.
  fraction = 0.0f;
  if (last < 0 || last >= n) last = 0;
  // Times outside the list hold the first or last key with fraction 0; nothing is extrapolated.
  if (t <= times[0]) {
    i0 = i1 = last = 0;
    return;
  }
  if (t >= times[n - 1]) {
    i0 = i1 = last = n - 1;
    return;
  }
  // Both ends are caught above, so the walks stay within 1..n-2 whatever the times hold.
  if (t > times[last]) {
    while (t >= times[last + 1]) ++last;
    // Here times[last] <= t < times[last + 1], so the divisor below is above zero.
    i0 = last;
    i1 = last + 1;
  } else if (t < times[last]) {
    while (t <= times[last - 1]) --last;
    // Here times[last - 1] < t <= times[last], again a positive divisor. The walk can stop right
    // on a key: with times 0, 10, 20, `last` 2 and t 10 it yields keys 0 and 1 with fraction 1.
    i0 = last - 1;
    i1 = last;
  } else {
    i0 = i1 = last;
    return;
  }
  fraction = (t - times[i0]) / (times[i1] - times[i0]);
}

// Writes only the components whose track has keys; the others keep the target's values. An
// inactive controller, or a target that is null or no Spatial, changes nothing, and the result is
// false in every case.
bool KeyframeController::Update(float time) {
  if (!m_active || m_target == nullptr) return false;
  auto* target = static_cast<Spatial*>(m_target->CastTo(Spatial::TYPE));
  if (target == nullptr) return false;
  float t = MapToControlTime(time);

  int i0 = 0, i1 = 0;
  float f = 0.0f;
  bool shared = m_sharedQuantity > 0;
  // One search serves all three components. In separate mode each block below searches its own
  // times and overwrites i0, i1 and f.
  if (shared) FindInterval(m_sharedTimes.data(), m_sharedQuantity, m_sharedLast, t, i0, i1, f);
  if (m_translate.quantity > 0) {
    if (!shared) FindInterval(m_translate.ownTimes.data(), m_translate.quantity, m_translate.last, t, i0, i1, f);
    const Vector3& a = m_translateKeys[i0];
    target->localTranslate = a + f * (m_translateKeys[i1] - a);
  }
  if (m_rotate.quantity > 0) {
    if (!shared) FindInterval(m_rotate.ownTimes.data(), m_rotate.quantity, m_rotate.last, t, i0, i1, f);
    Quaternion q;
    q.Slerp(f, m_rotateKeys[i0], m_rotateKeys[i1]);
    target->localRotate.FromRotationMatrix(q.ToRotationMatrix());
  }
  if (m_scale.quantity > 0) {
    if (!shared) FindInterval(m_scale.ownTimes.data(), m_scale.quantity, m_scale.last, t, i0, i1, f);
    // Keys 1 and 3 with f = 0.25 give 1.5, applied to all three axes.
    float s = m_scaleKeys[i0] + f * (m_scaleKeys[i1] - m_scaleKeys[i0]);
    target->localScale = {s, s, s};
  }
  return false;
}

// ---- stream ----

void KeyframeController::Load(Stream& stream, LinkRecord& record) {
  Controller::Load(stream, record);
  uint8_t sharedFlag = 0;
  stream.Read(sharedFlag);
  if (sharedFlag != 0) {
    int32_t n = 0;
    stream.Read(n);
    // A shared key takes 36 bytes: time 4, translation 12, rotation 16, scale 4. The count is
    // checked before any list is sized from it.
    if (n <= 0 || !stream.CanRead(n, 36)) return;
    SetSharedQuantity(n);
    stream.ReadArray(m_sharedTimes.data(), n);
    // Reading through the first member needs Vector3 to be three contiguous floats and Quaternion
    // four, starting with w.
    stream.ReadArray(&m_translateKeys[0].x, 3 * n);
    stream.ReadArray(&m_rotateKeys[0].w, 4 * n);
    stream.ReadArray(m_scaleKeys.data(), n);
    return;
  }
  int32_t n = 0;
  stream.Read(n);
  if (n > 0 && stream.CanRead(n, 16)) {
    // The keys are sized first because ReadTrack fills them through a bare pointer. The quantity
    // is set only after both reads succeed, so Update does not see a partly read track.
    m_translateKeys.resize(static_cast<size_t>(n));
    if (ReadTrack(stream, n, 3, m_translate.ownTimes, &m_translateKeys[0].x)) m_translate.quantity = n;
  }
  stream.Read(n);
  if (n > 0 && stream.CanRead(n, 20)) {
    m_rotateKeys.resize(static_cast<size_t>(n));
    if (ReadTrack(stream, n, 4, m_rotate.ownTimes, &m_rotateKeys[0].w)) m_rotate.quantity = n;
  }
  stream.Read(n);
  if (n > 0 && stream.CanRead(n, 8)) {
    m_scaleKeys.resize(static_cast<size_t>(n));
    if (ReadTrack(stream, n, 1, m_scale.ownTimes, m_scaleKeys.data())) m_scale.quantity = n;
  }
}

// Writes what Load expects: flag 1, one count, the times and the three key lists; or flag 0 and,
// for each track, a count followed by its times and keys.
void KeyframeController::Save(Stream& stream) const {
  Controller::Save(stream);
  if (m_sharedQuantity > 0) {
    int n = m_sharedQuantity;
    stream.Write(uint8_t{1});
    stream.Write(m_sharedQuantity);
    stream.WriteArray(m_sharedTimes.data(), n);
    stream.WriteArray(&m_translateKeys[0].x, 3 * n);
    stream.WriteArray(&m_rotateKeys[0].w, 4 * n);
    stream.WriteArray(m_scaleKeys.data(), n);
    return;
  }
  stream.Write(uint8_t{0});
  stream.Write(m_translate.quantity);
  // A zero count is written alone, as an empty vector has no first key whose address could be
  // taken.
  if (m_translate.quantity > 0) {
    stream.WriteArray(m_translate.ownTimes.data(), m_translate.quantity);
    stream.WriteArray(&m_translateKeys[0].x, 3 * m_translate.quantity);
  }
  stream.Write(m_rotate.quantity);
  if (m_rotate.quantity > 0) {
    stream.WriteArray(m_rotate.ownTimes.data(), m_rotate.quantity);
    stream.WriteArray(&m_rotateKeys[0].w, 4 * m_rotate.quantity);
  }
  stream.Write(m_scale.quantity);
  if (m_scale.quantity > 0) {
    stream.WriteArray(m_scale.ownTimes.data(), m_scale.quantity);
    stream.WriteArray(m_scaleKeys.data(), m_scale.quantity);
  }
}

int KeyframeController::GetDiskUsed() const {
  if (m_sharedQuantity > 0) return Controller::GetDiskUsed() + 1 + 4 + 36 * m_sharedQuantity;
  // Flag byte, three 4-byte counts, then time plus key per entry. Two translate keys and one
  // rotate key add 1 + 12 + 32 + 20 = 65 bytes to the base size.
  return Controller::GetDiskUsed() + 1 + 12 + 16 * m_translate.quantity + 20 * m_rotate.quantity +
         8 * m_scale.quantity;
}

int KeyframeController::GetMemoryUsed() const {
  // In shared mode the track quantities equal the shared one, so summing them would count the
  // times three times: 44 bytes per key instead of 36.
  int keys = m_sharedQuantity > 0 ? 36 * m_sharedQuantity
                                  : 16 * m_translate.quantity + 20 * m_rotate.quantity + 8 * m_scale.quantity;
  return Controller::GetMemoryUsed() - static_cast<int>(sizeof(Controller)) +
         static_cast<int>(sizeof(KeyframeController)) + keys;
}

std::unique_ptr<StringTree> KeyframeController::GetStringTree(bool expand) const {
  // The unexpanded node carries a callback that builds the full tree. Its qualified call bypasses
  // virtual dispatch, so a derived object still yields this class's part.
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const KeyframeController&>(o).KeyframeController::GetStringTree(true); },
        KeyframeController::TYPE);
  if (m_sharedQuantity > 0) {
    int n = m_sharedQuantity;
    auto tree = std::make_unique<StringTree>(2, 0, 5, 0);
    tree->SetString(0, StringTree::FormatTitle(KeyframeController::TYPE, GetName()));
    tree->SetString(1, StringTree::FormatInt(n, "quantity ="));
    tree->SetChild(0, Controller::GetStringTree(false));
    tree->SetChild(1, FloatList("times", m_sharedTimes.data(), n));
    tree->SetChild(2, VectorList("translate keys", m_translateKeys.data(), n));
    tree->SetChild(3, QuaternionList("rotate keys", m_rotateKeys.data(), n));
    tree->SetChild(4, FloatList("scale keys", m_scaleKeys.data(), n));
    return tree;
  }
  // The line and child counts must cover the indices set below: here 4 lines and 7 children,
  // against 2 and 5 in shared mode.
  auto tree = std::make_unique<StringTree>(4, 0, 7, 0);
  tree->SetString(0, StringTree::FormatTitle(KeyframeController::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(m_translate.quantity, "translate quantity ="));
  tree->SetString(2, StringTree::FormatInt(m_rotate.quantity, "rotate quantity ="));
  tree->SetString(3, StringTree::FormatInt(m_scale.quantity, "scale quantity ="));
  tree->SetChild(0, Controller::GetStringTree(false));
  tree->SetChild(1, FloatList("translate times", m_translate.ownTimes.data(), m_translate.quantity));
  tree->SetChild(2, VectorList("translate keys", m_translateKeys.data(), m_translate.quantity));
  tree->SetChild(3, FloatList("rotate times", m_rotate.ownTimes.data(), m_rotate.quantity));
  tree->SetChild(4, QuaternionList("rotate keys", m_rotateKeys.data(), m_rotate.quantity));
  tree->SetChild(5, FloatList("scale times", m_scale.ownTimes.data(), m_scale.quantity));
  tree->SetChild(6, FloatList("scale keys", m_scaleKeys.data(), m_scale.quantity));
  return tree;
}
