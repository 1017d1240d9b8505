/*
 * Animates a rotation by turning key records timed in seconds into a track timed in ticks, then
 * writing the interpolated quaternion into the target's field each frame. BuildParam makes the
 * track from the records, and a track can also be read from a stream or from document chunks. All
 * three routes end with SortKeys followed by ComputeTangents, because evaluation needs keys in
 * time order and control quaternions that are not stored. Evaluate maps the time into the key
 * range, finds the surrounding pair of keys and blends them by Slerp or Squad.
 */
#include "engine/animation/QuaternionOstiController.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/animation/KeyTimeRange.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "sdk/chunk.hpp"

ENGINE_IMPLEMENT_CLASS(QuaternionOstiController, OstiController)

namespace {

constexpr uint32_t CHUNK_TRACK_HEADER = 0x1000;
constexpr uint32_t CHUNK_TRACK_KEYS = 0x2000;

template <class T>
void Put(uint8_t* bytes, int offset, T value) {
  // Copying bytes works at any offset, aligned or not, and keeps the machine's own byte order.
  std::memcpy(bytes + offset, &value, sizeof(T));
}

template <class T>
T Get(const uint8_t* bytes, int offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof(T));
  return value;
}

// Both values repeat the track in time. Only 3 also lets ComputeTangents look across the seam.
bool Loops(int32_t ort) { return ort == 2 || ort == 3; }

}  // namespace

// ---- key ----

void QuaternionKey::FromBytes(const uint8_t* b) {
  // The quaternion is stored with w first. The angle, axis and controls are not part of the
  // record, so ComputeTangents must run before a key read this way is evaluated with Squad.
  value = Quaternion(Get<float>(b, 0), Get<float>(b, 4), Get<float>(b, 8), Get<float>(b, 12));
  time = Get<int32_t>(b, 16);
  easeIn = Get<float>(b, 20);
  easeOut = Get<float>(b, 24);
  tension = Get<float>(b, 28);
  continuity = Get<float>(b, 32);
  bias = Get<float>(b, 36);
  spins = Get<int32_t>(b, 40);
}

// Eleven 4-byte fields fill bytes 0 to 43. The offsets must stay identical to those in FromBytes.
void QuaternionKey::ToBytes(uint8_t* b) const {
  Put(b, 0, value.w);
  Put(b, 4, value.x);
  Put(b, 8, value.y);
  Put(b, 12, value.z);
  Put(b, 16, time);
  Put(b, 20, easeIn);
  Put(b, 24, easeOut);
  Put(b, 28, tension);
  Put(b, 32, continuity);
  Put(b, 36, bias);
  Put(b, 40, spins);
}

// ---- track ----

QuaternionKey* QuaternionKeyTrack::GetKey(int32_t index) const {
  return index >= 0 && index < GetKeyCount() ? m_keys[static_cast<size_t>(index)].get() : nullptr;
}

// Ownership passes to the caller. The remaining neighbours keep controls computed with the removed
// key until ComputeTangents runs again.
std::unique_ptr<QuaternionKey> QuaternionKeyTrack::RemoveKey(int32_t index) {
  if (index < 0 || index >= GetKeyCount()) return nullptr;
  std::unique_ptr<QuaternionKey> key = std::move(m_keys[static_cast<size_t>(index)]);
  m_keys.erase(m_keys.begin() + index);
  return key;
}

// The key goes at the end whatever its time will be, so SortKeys is needed afterwards. The
// returned pointer survives further additions because the vector holds pointers, not the keys
// themselves.
QuaternionKey* QuaternionKeyTrack::NewKey() {
  m_keys.push_back(std::make_unique<QuaternionKey>());
  return m_keys.back().get();
}

// The first and last elements give the range only while the keys are sorted.
int32_t QuaternionKeyTrack::GetStartTime() const { return m_keys.empty() ? 0 : m_keys.front()->time; }
int32_t QuaternionKeyTrack::GetEndTime() const { return m_keys.empty() ? 0 : m_keys.back()->time; }

void QuaternionKeyTrack::SortKeys() {
  // A stable sort keeps keys of equal time in their existing order, which decides which of them
  // Evaluate uses.
  std::stable_sort(m_keys.begin(), m_keys.end(),
                   [](const std::unique_ptr<QuaternionKey>& a, const std::unique_ptr<QuaternionKey>& b) {
                     return a->time < b->time;
                   });
}

// Reshapes u so that motion speeds up over the first `a` of the segment, runs evenly, and slows
// down over the last `b`. With a = b = 0.25, k is 2/3: u = 0.25 gives 1/6, and u = 0.5 gives 0.5.
float QuaternionKeyTrack::Ease(float u, float a, float b) {
  if (u == 0.0f || u == 1.0f) return u;
  const float s = a + b;
  // The two ramps may not overlap, so they are scaled to fill the segment exactly: 0.9 and 0.6
  // become 0.6 and 0.4.
  if (s > 1.0f) {
    a = a * (1.0f / s);
    b = b * (1.0f / s);
  }
  if (s == 0.0f) return u;
  const float k = 1.0f / (2.0f - a - b);
  // The branches also avoid dividing by zero. For u between 0 and 1, a zero `a` fails this test,
  // and a zero `b` makes the next one succeed.
  if (u < a) return k / a * u * u;
  if (u < 1.0f - b) return k * (2.0f * u - a);
  const float r = 1.0f - u;
  return 1.0f - (k / b) * r * r;
}

void QuaternionKeyTrack::ComputeControls(QuaternionKey& k, const QuaternionKey* p, float pTime,
                                         const QuaternionKey* n, float nTime) const {
  // qp and qn are the logarithms of the rotations arriving at and leaving the key. A key's spin
  // count belongs to the segment that ends at it, so the incoming side looks at k and the outgoing
  // side at n. With spins, a half turn about that key's axis replaces the relative rotation.
  Quaternion qp, qn;
  if (p != nullptr) {
    if (k.spins != 0) {
      qp = Quaternion(0.0f, k.axis.x, k.axis.y, k.axis.z).Log();
    } else {
      Quaternion pv = p->value;
      // q and -q are the same rotation. Choosing the sign with a non-negative dot product makes
      // the logarithm measure the shorter way round.
      if (pv.Dot(k.value) < 0.0f) pv = -pv;
      qp = (pv.Inverse() * k.value).Log();
    }
  }
  if (n != nullptr) {
    if (n->spins != 0) {
      qn = Quaternion(0.0f, n->axis.x, n->axis.y, n->axis.z).Log();
    } else {
      Quaternion nv = n->value;
      if (nv.Dot(k.value) < 0.0f) nv = -nv;
      qn = (k.value.Inverse() * nv).Log();
    }
  }
  // An end key without a neighbour on one side borrows the rotation of the other side, and its
  // time factors stay 1.
  if (p == nullptr) qp = qn;
  if (n == nullptr) qn = qp;
  float fp = 1.0f, fn = 1.0f;
  const float kTime = static_cast<float>(k.time);
  if (p != nullptr && n != nullptr) {
    // Corrects for unequal spacing. Keys at 0, 10 and 40 give fp = 0.5 and fn = 1.5. The size of
    // the continuity then pulls both towards 1: at 0.5 they become 0.75 and 1.25.
    const float d = 2.0f / (nTime - pTime);
    fp = (kTime - pTime) * d;
    fn = (nTime - kTime) * d;
    const float c = std::fabs(k.continuity);
    fp = fp + c - c * fp;
    fn = fn + c - c * fn;
  }
  // With tension, continuity and bias zero, tm is 0.5 and the other four factors are 1. At even
  // spacing both exponents below then reduce to (qp - qn) / 4, the usual inner point for Squad,
  // and the two controls coincide.
  const float tm = (1.0f - k.tension) / 2.0f;
  const float cm = 1.0f - k.continuity, cp = 2.0f - cm;
  const float bm = 1.0f - k.bias, bp = 2.0f - bm;
  const Quaternion gOut = (qp * (tm * cp * bp * fn) + qn * (tm * cm * bm * fn - 1.0f)) * 0.5f;
  const Quaternion gIn = (qp * (1.0f - tm * cm * bp * fp) + qn * -(tm * cp * bm * fp)) * 0.5f;
  k.outControl = k.value * gOut.Exp();
  k.inControl = k.value * gIn.Exp();
}

// Must be repeated after any change to the keys, their order or the ORT values, since it derives
// the controls from all of them.
void QuaternionKeyTrack::ComputeTangents() {
  // The axes of all keys have to be ready before the first ComputeControls call, which may read
  // the axis of the next key.
  for (auto& key : m_keys) key->value.ToAngleAxis(key->angle, key->axis);
  const size_t count = m_keys.size();
  if (count < 2) return;
  auto timeOf = [&](size_t i) { return static_cast<float>(m_keys[i]->time); };
  for (size_t i = 1; i + 1 < count; ++i)
    ComputeControls(*m_keys[i], m_keys[i - 1].get(), timeOf(i - 1), m_keys[i + 1].get(), timeOf(i + 1));
  // Across the seam of a looping track the neighbour lies one span before the first key or
  // after the last, so its time is shifted by the span.
  const float span = timeOf(count - 1) - timeOf(0);
  // ORT 2 repeats in time but treats the end keys as one-sided. Only 3 gives them a neighbour from
  // the other end, and only with at least three keys.
  const bool wrapBefore = m_ortBefore == 3 && count >= 3;
  const bool wrapAfter = m_ortAfter == 3 && count >= 3;
  ComputeControls(*m_keys[0], wrapBefore ? m_keys[count - 1].get() : nullptr, timeOf(count - 1) - span,
                  m_keys[1].get(), timeOf(1));
  ComputeControls(*m_keys[count - 1], m_keys[count - 2].get(), timeOf(count - 2),
                  wrapAfter ? m_keys[0].get() : nullptr, timeOf(0) + span);
}

Quaternion QuaternionKeyTrack::Evaluate(int32_t ticks) const {
  // An empty track yields the identity rotation.
  if (m_keys.empty()) return Quaternion(1.0f, 0.0f, 0.0f, 0.0f);
  if (m_keys.size() == 1) return m_keys.front()->value;
  // 64-bit arithmetic, because the difference of two 32-bit tick values may not fit in 32 bits.
  const int64_t first = GetStartTime(), last = GetEndTime();
  int64_t t = ticks;
  if (t < first) {
    if (!Loops(m_ortBefore)) return m_keys.front()->value;
    // Keys that all share one time have no span to loop over: the first key holds.
    if (last <= first) return m_keys.front()->value;
    // The remainder is zero or negative here, so it is counted back from the end. With keys from
    // 100 to 400, tick 50 gives -50 and maps to 350.
    t = last + (t - first) % (last - first);
  } else if (t >= last) {
    if (!Loops(m_ortAfter)) return m_keys.back()->value;
    if (last <= first) return m_keys.front()->value;
    // With keys from 100 to 400, tick 450 maps to 150. Tick 400 itself maps to 100, so a looping
    // track shows its first key at the end time.
    t = first + (t - first) % (last - first);
  }
  // Wrapping can land exactly on either end. Returning here leaves a time strictly inside the
  // range, so the search below is bound to find a later key.
  if (m_keys.front()->time >= t) return m_keys.front()->value;
  if (m_keys.back()->time <= t) return m_keys.back()->value;
  // Stops at the first key later than t, so the two times differ and the division is valid. Among
  // keys of equal time the last one becomes the start of the segment.
  size_t next = 1;
  while (next < m_keys.size() && m_keys[next]->time <= t) ++next;
  const QuaternionKey& p = *m_keys[next - 1];
  const QuaternionKey& n = *m_keys[next];
  const float u = static_cast<float>(t - p.time) / static_cast<float>(static_cast<int64_t>(n.time) - p.time);
  Quaternion result;
  // Kind 2 blends directly and ignores easing, controls and spins.
  if (m_kind == 2) return result.Slerp(u, p.value, n.value);
  // A segment is shaped by the key it leaves and the key it enters: easeOut of the first, easeIn
  // of the second.
  const float e = Ease(u, p.easeOut, n.easeIn);
  return result.Squad(e, p.value, n.value, p.outControl, n.inControl, n.spins);
}

// Replaces the current keys. After a false return the track may hold only part of them, unsorted
// and without controls, so the caller should discard it as Load does.
bool QuaternionKeyTrack::Read(Stream& stream) {
  m_keys.clear();
  uint8_t kind = 0, before = 0, after = 0;
  int32_t count = 0;
  stream.Read(kind);
  stream.Read(before);
  stream.Read(after);
  stream.Read(count);
  m_kind = kind;
  m_ortBefore = before;
  m_ortAfter = after;
  // The count is checked against the stream before any key is allocated.
  if (!stream.CanRead(count, QuaternionKey::RECORD_SIZE)) return false;
  uint8_t record[QuaternionKey::RECORD_SIZE];
  for (int32_t i = 0; i < count; ++i) {
    if (!stream.ReadArray(record, QuaternionKey::RECORD_SIZE)) return false;
    NewKey()->FromBytes(record);
  }
  SortKeys();
  ComputeTangents();
  return true;
}

// Kind and ORT values are narrowed to one byte each, so they must lie in 0 to 255 to survive a
// round trip.
void QuaternionKeyTrack::Write(Stream& stream) const {
  stream.Write(static_cast<uint8_t>(m_kind));
  stream.Write(static_cast<uint8_t>(m_ortBefore));
  stream.Write(static_cast<uint8_t>(m_ortAfter));
  stream.Write(GetKeyCount());
  uint8_t record[QuaternionKey::RECORD_SIZE];
  for (const auto& key : m_keys) {
    key->ToBytes(record);
    stream.WriteArray(record, QuaternionKey::RECORD_SIZE);
  }
}

// Single writes are not checked; the caller learns of a failure from the writer's status at the
// end.
int32_t QuaternionKeyTrack::SaveChunks(ChunkWriterC* writer) const {
  const uint8_t header[3] = {static_cast<uint8_t>(m_kind), static_cast<uint8_t>(m_ortBefore),
                             static_cast<uint8_t>(m_ortAfter)};
  writer->begin_chunk(CHUNK_TRACK_HEADER, 1);
  writer->write(header, sizeof header);
  writer->end_chunk();
  writer->begin_chunk(CHUNK_TRACK_KEYS, 1);
  const int32_t count = GetKeyCount();
  writer->write(&count, 4);
  uint8_t record[QuaternionKey::RECORD_SIZE];
  for (const auto& key : m_keys) {
    key->ToBytes(record);
    writer->write(record, sizeof record);
  }
  writer->end_chunk();
  return writer->get_status();
}

// Loaded keys are appended to those already present, unlike in Read, which clears them first.
int32_t QuaternionKeyTrack::LoadChunks(ChunkReaderC* reader) {
  const int32_t status = read_chunks(reader, [&]() -> int32_t {
    // Chunks with another version or an unknown ID are passed over without an error.
    if (reader->get_chunk_version() != 1) return CHUNK_OK;
    if (reader->get_chunk_id() == CHUNK_TRACK_HEADER) {
      uint8_t header[3];
      const int32_t read = reader->read(header, sizeof header);
      if (read != CHUNK_OK) return read;
      m_kind = header[0];
      m_ortBefore = header[1];
      m_ortAfter = header[2];
    } else if (reader->get_chunk_id() == CHUNK_TRACK_KEYS) {
      int32_t count = 0;
      int32_t read = reader->read(&count, 4);
      if (read != CHUNK_OK) return read;
      // Each key must be in the chunk before it is made.
      if (count < 0 || static_cast<uint64_t>(count) * QuaternionKey::RECORD_SIZE > reader->get_chunk_size())
        return CHUNK_IO_ERROR;
      uint8_t record[QuaternionKey::RECORD_SIZE];
      for (int32_t i = 0; i < count; ++i) {
        read = reader->read(record, sizeof record);
        if (read != CHUNK_OK) return read;
        NewKey()->FromBytes(record);
      }
    }
    return CHUNK_OK;
  });
  if (status != CHUNK_OK) return status;
  // Done after all chunks have been read, because the tangents depend on both the keys and the ORT
  // values, which arrive in separate chunks.
  SortKeys();
  ComputeTangents();
  return CHUNK_OK;
}

// ---- controller ----

QuaternionOstiController::QuaternionOstiController() = default;
QuaternionOstiController::~QuaternionOstiController() = default;

// The flag keeps an empty list distinct from no list: BuildParam answers 1 for the first and 0 for
// the second.
void QuaternionOstiController::SetKeys(std::vector<RawKey> keys) {
  m_rawKeys = std::move(keys);
  m_hasRawKeys = true;
}

void QuaternionOstiController::RemoveKeys() {
  m_rawKeys.clear();
  m_hasRawKeys = false;
}

// The old track is dropped first, so a call that returns 0 leaves the controller without one.
int32_t QuaternionOstiController::BuildParam() {
  m_track.reset();
  if (!m_hasRawKeys) return 0;
  if (m_rawKeys.empty()) return 1;
  if (PlayerContext::Current() == nullptr) return 0;
  auto track = std::make_unique<QuaternionKeyTrack>(GetFrameworkKeyType());
  // An ORT value outside 0 to 3 is ignored and the track keeps its default.
  if (m_ortBefore >= 0 && m_ortBefore <= 3) track->SetORTBefore(m_ortBefore);
  if (m_ortAfter >= 0 && m_ortAfter <= 3) track->SetORTAfter(m_ortAfter);
  std::vector<float> times;
  for (const RawKey& raw : m_rawKeys) times.push_back(raw.seconds);
  // When the times are rejected the track is still installed, but without keys, and the result is
  // still 1. Evaluate then gives the identity.
  if (CheckKeyTiming(times)) {
    for (const RawKey& raw : m_rawKeys) {
      QuaternionKey* key = track->NewKey();
      key->time = KeyTicks(raw.seconds);
      // Other key types leave these five fields at the defaults of a new key.
      if (m_type == KEY_TCB) {
        key->easeIn = raw.easeIn;
        key->easeOut = raw.easeOut;
        key->tension = raw.tension;
        key->continuity = raw.continuity;
        key->bias = raw.bias;
      }
      key->value = raw.value;
      key->spins = raw.spins;
    }
    // ComputeTangents takes neighbours by index, so the keys must be in time order first.
    track->SortKeys();
    track->ComputeTangents();
  }
  m_track = std::move(track);
  return 1;
}

// Returns 1 only when the build fails, and the records are then kept. After a successful build
// they are dropped, as the track replaces them.
int QuaternionOstiController::BindFileHandles(PlayerContext*) {
  if (m_flag == 0 || !m_hasRawKeys) return 0;
  if (BuildParam() == 0) return 1;
  RemoveKeys();
  return 0;
}

bool QuaternionOstiController::Update(float seconds) {
  // Without a track the target's field is left untouched, so it keeps whatever value it had.
  if (m_flag == 0 || !m_track) return false;
  const int32_t ticks = SecondsToTicks(seconds);
  Quaternion* field = m_target != nullptr ? m_target->GetParamAs<Quaternion>(m_paramID) : nullptr;
  if (field == nullptr) return false;
  *field = m_track->Evaluate(ticks);
  return false;
}

// Works from the records in seconds, not from the track, so the result depends on the records
// still being present.
void QuaternionOstiController::UpdateTimeRange() { KeyTimeRange(m_rawKeys, m_minTime, m_maxTime); }

// Earlier records and track are discarded up front, so a stream that ends early cannot leave old
// data mixed with new.
void QuaternionOstiController::Load(Stream& stream, LinkRecord& record) {
  OstiController::Load(stream, record);
  RemoveKeys();
  m_track.reset();
  uint8_t present = 0;
  stream.Read(present);
  if (present != 0) {
    int32_t count = 0;
    stream.Read(count);
    // The count is checked before the resize, so memory is reserved only for records the stream
    // can hold.
    if (!stream.CanRead(count, RAW_SIZE)) return;
    m_hasRawKeys = true;
    m_rawKeys.resize(static_cast<size_t>(count));
    uint8_t b[RAW_SIZE];
    for (RawKey& raw : m_rawKeys) {
      if (!stream.ReadArray(b, RAW_SIZE)) return;
      raw.seconds = Get<float>(b, RAW_TIME);
      raw.value = Quaternion(Get<float>(b, RAW_VALUE), Get<float>(b, RAW_VALUE + 4), Get<float>(b, RAW_VALUE + 8),
                             Get<float>(b, RAW_VALUE + 12));
      raw.spins = Get<int32_t>(b, RAW_SPINS);
      raw.easeIn = Get<float>(b, RAW_EASE_IN);
      raw.easeOut = Get<float>(b, RAW_EASE_OUT);
      raw.tension = Get<float>(b, RAW_TENSION);
      raw.continuity = Get<float>(b, RAW_CONTINUITY);
      raw.bias = Get<float>(b, RAW_BIAS);
    }
  }
  uint8_t hasTrack = 0;
  stream.Read(hasTrack);
  if (hasTrack != 0 && !stream.HasFailed()) {
    // The kind given here is provisional: Read overwrites it with the stored byte. A track that
    // fails to read is dropped.
    auto track = std::make_unique<QuaternionKeyTrack>(4);
    if (track->Read(stream)) m_track = std::move(track);
  }
}

// The order of the parts and the RAW_ offsets must match Load exactly. An empty list is still
// written as present, with a count of 0.
void QuaternionOstiController::Save(Stream& stream) const {
  OstiController::Save(stream);
  stream.Write(static_cast<uint8_t>(m_hasRawKeys ? 1 : 0));
  if (m_hasRawKeys) {
    stream.Write(static_cast<int32_t>(m_rawKeys.size()));
    uint8_t b[RAW_SIZE];
    for (const RawKey& raw : m_rawKeys) {
      Put(b, RAW_TIME, raw.seconds);
      Put(b, RAW_VALUE, raw.value.w);
      Put(b, RAW_VALUE + 4, raw.value.x);
      Put(b, RAW_VALUE + 8, raw.value.y);
      Put(b, RAW_VALUE + 12, raw.value.z);
      Put(b, RAW_SPINS, raw.spins);
      Put(b, RAW_EASE_IN, raw.easeIn);
      Put(b, RAW_EASE_OUT, raw.easeOut);
      Put(b, RAW_TENSION, raw.tension);
      Put(b, RAW_CONTINUITY, raw.continuity);
      Put(b, RAW_BIAS, raw.bias);
      stream.WriteArray(b, RAW_SIZE);
    }
  }
  stream.Write(static_cast<uint8_t>(m_track ? 1 : 0));
  if (m_track) m_track->Write(stream);
}

// Mirrors Save: the two 1s are the presence bytes and the 4 is the record count. Three records and
// no track add 1 + 4 + 3 * RAW_SIZE + 1 to the base part.
int QuaternionOstiController::GetDiskUsed() const {
  return OstiController::GetDiskUsed() + 1 + (m_hasRawKeys ? 4 + RAW_SIZE * static_cast<int>(m_rawKeys.size()) : 0) +
         1 + (m_track ? m_track->GetDiskSize() : 0);
}

// An estimate: records are counted at their stored size, and spare vector capacity is left out.
int QuaternionOstiController::GetMemoryUsed() const {
  int size = MemoryOf(static_cast<int>(sizeof(QuaternionOstiController))) + RAW_SIZE * static_cast<int>(m_rawKeys.size());
  if (m_track)
    size += static_cast<int>(sizeof(QuaternionKeyTrack) + sizeof(QuaternionKey) * static_cast<size_t>(m_track->GetKeyCount()));
  return size;
}

std::unique_ptr<StringTree> QuaternionOstiController::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return o.GetStringTree(true); }, QuaternionOstiController::TYPE);
  auto tree = std::make_unique<StringTree>(3, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(QuaternionOstiController::TYPE, GetName()));
  // The two counts show the controller's stage: binding moves the keys from the records to the
  // track, so the raw count falls to 0.
  tree->SetString(1, StringTree::FormatInt(static_cast<int32_t>(m_rawKeys.size()), "raw key count ="));
  tree->SetString(2, StringTree::FormatInt(m_track ? m_track->GetKeyCount() : 0, "osti key count ="));
  tree->SetChild(0, GetBaseTree());
  return tree;
}
