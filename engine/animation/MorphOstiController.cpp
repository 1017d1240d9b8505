/*
 * Animates a geometry by overwriting its vertices with a weighted blend of target vertex arrays.
 * Raw keys in seconds come from SetKeys or Load; BuildParam turns them into a MorphKeyTrack timed
 * in ticks, and Update lets that track work out the key weights for the current time and write the
 * blended positions. Nothing moves until a track exists, either built by BuildParam or read by
 * Load. The track's kind decides the type and size of its keys, so the stream and chunk code
 * settle the kind before making keys. Loading takes two steps: Load reads the target ids and Link
 * turns them into pointers.
 */
#include "engine/animation/MorphOstiController.hpp"

#include <algorithm>
#include <cfloat>

#include "engine/animation/KeyTimeRange.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Geometry.hpp"
#include "sdk/anim_controller.hpp"
#include "sdk/chunk.hpp"

ENGINE_IMPLEMENT_CLASS(MorphOstiController, OstiController)

// ---- keys ----

MorphKey::~MorphKey() = default;

// The field order is the record format. WriteStream, SaveChunks and LoadChunks list the same
// order, and BuildParam fills the seven floats from RawKey::values in it, so a change here has to
// be made in all of them.
bool MorphKey::ReadStream(Stream& stream, int) {
  stream.Read(time);
  for (float* v : {&tension, &aux1, &aux2, &inPrevious, &inNext, &outPrevious, &outNext}) stream.Read(*v);
  return !stream.HasFailed();
}

void MorphKey::WriteStream(Stream& stream, int) const {
  stream.Write(time);
  for (float v : {tension, aux1, aux2, inPrevious, inNext, outPrevious, outNext}) stream.Write(v);
}

// BASE_SIZE has to match what WriteStream puts out, the time and seven floats, because Read and
// LoadChunks multiply it by the key count to check that the keys can be there.
int MorphKey::GetDiskSize(int) const { return BASE_SIZE; }

bool MorphTargetKey::ReadStream(Stream& stream, int targetCount) {
  MorphKey::ReadStream(stream, targetCount);
  return stream.Read(targetIndex);
}

void MorphTargetKey::WriteStream(Stream& stream, int targetCount) const {
  MorphKey::WriteStream(stream, targetCount);
  stream.Write(targetIndex);
}

int MorphTargetKey::GetDiskSize(int) const { return BASE_SIZE + 4; }

// The record holds no weight count of its own, so targetCount must be the number the key was
// written with. The size is checked before the resize, so that a bad count does not cause a huge
// allocation.
bool MorphWeightKey::ReadStream(Stream& stream, int targetCount) {
  MorphKey::ReadStream(stream, targetCount);
  weights.clear();
  if (!stream.CanRead(targetCount, 4)) return false;
  weights.resize(static_cast<size_t>(targetCount));
  return targetCount == 0 || stream.ReadArray(weights.data(), targetCount);
}

void MorphWeightKey::WriteStream(Stream& stream, int targetCount) const {
  MorphKey::WriteStream(stream, targetCount);
  // Writes exactly targetCount weights: missing ones become 0 and surplus ones are left out. This
  // keeps the record as long as GetDiskSize says; 3 targets add 12 bytes whatever the vector
  // holds.
  for (int j = 0; j < targetCount; ++j) stream.Write(j < static_cast<int>(weights.size()) ? weights[j] : 0.0f);
}

int MorphWeightKey::GetDiskSize(int targetCount) const { return BASE_SIZE + 4 * std::max(0, targetCount); }

// ---- track ----

MorphKey* MorphKeyTrack::GetKey(int32_t index) const {
  return index >= 0 && index < GetKeyCount() ? m_keys[static_cast<size_t>(index)].get() : nullptr;
}

// Ownership passes to the caller, and the keys left behind keep their order. An index out of range
// gives null and changes nothing.
std::unique_ptr<MorphKey> MorphKeyTrack::RemoveKey(int32_t index) {
  if (index < 0 || index >= GetKeyCount()) return nullptr;
  std::unique_ptr<MorphKey> key = std::move(m_keys[static_cast<size_t>(index)]);
  m_keys.erase(m_keys.begin() + index);
  return key;
}

// Appends a key of the class that belongs to m_kind; the static_casts in Evaluate, SaveChunks and
// LoadChunks rely on that match. The track owns the key. It goes to the end whatever its time, so
// callers set the times and then call SortKeys.
MorphKey* MorphKeyTrack::NewKey() {
  if (m_kind == KIND_TARGETS)
    m_keys.push_back(std::make_unique<MorphTargetKey>());
  else if (m_kind == KIND_WEIGHTS)
    m_keys.push_back(std::make_unique<MorphWeightKey>());
  else
    m_keys.push_back(std::make_unique<MorphKey>());
  return m_keys.back().get();
}

// GetContributions needs ascending times. The sort is stable, so keys with equal times stay in the
// order they were added.
void MorphKeyTrack::SortKeys() {
  std::stable_sort(m_keys.begin(), m_keys.end(),
                   [](const std::unique_ptr<MorphKey>& a, const std::unique_ptr<MorphKey>& b) { return a->time < b->time; });
}

// Returns the keys that shape the blend at `ticks`, each with its coefficient; apart from
// rounding, the coefficients add up to 1. The result is empty only without keys. With keys at 0,
// 100 and 200, tick 150 lies between keys 1 and 2 with u = 0.5.
std::vector<MorphKeyTrack::Contribution> MorphKeyTrack::GetContributions(int32_t ticks) const {
  const int n = GetKeyCount();
  if (n == 0) return {};
  // The segment: the key before the first key at or after the time.
  int index = 0;
  while (index < n && m_keys[static_cast<size_t>(index)]->time < ticks) ++index;
  // Past the last key the last one holds. A time equal to the first key's stays at index 0, while
  // an earlier one becomes -1. A time exactly on a later key belongs to the segment that ends
  // there, with u = 1.
  if (index == n)
    index = n - 1;
  else if (ticks != m_keys.front()->time)
    index -= 1;
  int p = -1, q = -1;
  float u = 0.0f;
  if (index == n - 1) {
    p = q = index;
  } else if (index >= 0) {
    p = index;
    q = index + 1;
    // The difference is taken in 64 bits because two distant 32-bit times could overflow. Equal
    // times meet here when the first two keys share the time asked for; u = 0 then avoids dividing
    // by zero.
    const int64_t tp = m_keys[static_cast<size_t>(p)]->time, tq = m_keys[static_cast<size_t>(q)]->time;
    u = tq == tp ? 0.0f : static_cast<float>(static_cast<int64_t>(ticks) - tp) / static_cast<float>(tq - tp);
  }
  // Before the first key, and for a single key, the first key shows.
  if (n == 1 || p < 0 || q < 0) return {{0, 1.0f}};
  if (p == q || u == 0.0f) return {{p, 1.0f}};
  // Two keys have no outer neighbour to form a tangent from, so the blend is linear.
  if (n == 2) return {{p, 1.0f - u}, {q, u}};
  // Cubic Hermite basis: h00 and h01 weigh the two keys, h10 and h11 the tangents leaving p and
  // arriving at q. At u = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
  const float u2 = u * u, u3 = u2 * u;
  const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f, h01 = 3.0f * u2 - 2.0f * u3;
  const float h10 = u3 - 2.0f * u2 + u, h11 = u3 - u2;
  const MorphKey& kp = *m_keys[static_cast<size_t>(p)];
  const MorphKey& kq = *m_keys[static_cast<size_t>(q)];
  // A and B scale the steps into and out of key p to give its leaving tangent, A * (p - previous)
  // + B * (q - p). C and D do the same around q for its arriving tangent.
  const float A = kp.outPrevious, B = kp.outNext, C = kq.inPrevious, D = kq.inNext;
  // The first key has no predecessor, so its tangent is (1 - tension) / 2 times (3 * (q - p) - the
  // tangent arriving at q). Here `a` is the share of h10 after that factor, and `d` is what
  // remains on q's tangent. At least three keys exist at this point, so q + 1 is valid.
  if (p == 0) {
    const float a = (1.0f - m_keys.front()->tension) * h10 / 2.0f;
    const float d = h11 - a;
    return {{0, h00 - 3.0f * a - d * C}, {q, 3.0f * a + d * (C - D) + h01}, {q + 1, d * D}};
  }
  // The mirror case: the last key has no successor, so its tangent comes from its own tension and
  // the tangent leaving p. Since p is at least 1 here, p - 1 is valid.
  if (q == n - 1) {
    const float a = (1.0f - kq.tension) * h11 / 2.0f;
    const float d = h10 - a;
    return {{p - 1, -d * A}, {p, d * (A - B) + h00 - 3.0f * a}, {q, 3.0f * a + d * B + h01}};
  }
  // Inner segment, with the tangents multiplied out into four key weights. With A, B, C and D all
  // 0.5 and u = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625.
  return {{p - 1, -A * h10}, {p, (A - B) * h10 + h00 - C * h11}, {q, (C - D) * h11 + B * h10 + h01}, {q + 1, D * h11}};
}

void MorphKeyTrack::Evaluate(const std::vector<SmartPointer<SmartVector3fDataContainer>>& targets,
                             Geometry* geometry, int32_t ticks) const {
  if (targets.empty() || geometry == nullptr || geometry->GetVertices() == nullptr) return;
  if (m_kind != KIND_TARGETS && m_kind != KIND_WEIGHTS) return;
  const int targetCount = static_cast<int>(targets.size());
  // Key data may name a target that does not exist; such an index gives null, as does an empty
  // slot, and the pair is dropped before blending.
  auto targetAt = [&](int64_t j) -> const SmartVector3fDataContainer* {
    return j >= 0 && j < targetCount ? targets[static_cast<size_t>(j)].Get() : nullptr;
  };
  // (target, weight) pairs of the blend.
  std::vector<std::pair<const SmartVector3fDataContainer*, float>> blend;
  const std::vector<Contribution> contributions = GetContributions(ticks);
  if (m_kind == KIND_TARGETS) {
    // A track without keys shows the first target at full weight; the weights branch does the
    // same.
    if (contributions.empty()) blend.emplace_back(targetAt(0), 1.0f);
    for (const Contribution& c : contributions)
      blend.emplace_back(targetAt(static_cast<const MorphTargetKey&>(*m_keys[static_cast<size_t>(c.key)]).targetIndex),
                         c.coefficient);
  } else {
    // Folds the key coefficients and each key's own weights into one weight per target, so the
    // vertex loop visits a target once however many keys take part. A coefficient of 0.5 on a
    // weight of 0.8 adds 0.4.
    std::vector<float> weights(static_cast<size_t>(targetCount), 0.0f);
    if (contributions.empty()) weights[0] = 1.0f;
    for (const Contribution& c : contributions) {
      const auto& key = static_cast<const MorphWeightKey&>(*m_keys[static_cast<size_t>(c.key)]);
      const int held = std::min(targetCount, static_cast<int>(key.weights.size()));
      for (int j = 0; j < held; ++j) weights[static_cast<size_t>(j)] += c.coefficient * key.weights[static_cast<size_t>(j)];
    }
    for (int j = 0; j < targetCount; ++j) blend.emplace_back(targetAt(j), weights[static_cast<size_t>(j)]);
  }
  // The weights left are not rescaled after null targets are removed.
  blend.erase(std::remove_if(blend.begin(), blend.end(), [](const auto& b) { return b.first == nullptr; }), blend.end());
  if (blend.empty()) return;
  // The shortest array sets the limit, so no target is read past its end; vertices of the geometry
  // beyond it keep their positions.
  int vertices = geometry->GetStoredVertexCount();
  for (const auto& b : blend) vertices = std::min(vertices, b.first->GetCount());
  Vector3* out = geometry->GetVertices()->GetArray();
  for (int v = 0; v < vertices; ++v) {
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (const auto& b : blend) {
      const Vector3& p = b.first->GetElements()[static_cast<size_t>(v)];
      sum = Vector3(sum.x + b.second * p.x, sum.y + b.second * p.y, sum.z + b.second * p.z);
    }
    out[v] = sum;
  }
}

bool MorphKeyTrack::Read(Stream& stream, int targetCount) {
  m_keys.clear();
  uint8_t kind = 0, before = 0, after = 0;
  int32_t count = 0;
  stream.Read(kind);
  stream.Read(before);
  stream.Read(after);
  stream.Read(count);
  // The kind must be set before the size check and NewKey, as both depend on it.
  m_kind = kind;
  m_ortBefore = before;
  m_ortAfter = after;
  int64_t keySize = MorphKey::BASE_SIZE;
  if (m_kind == KIND_TARGETS) keySize += 4;
  if (m_kind == KIND_WEIGHTS) keySize += 4 * static_cast<int64_t>(targetCount);
  if (!stream.CanRead(count, keySize)) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!NewKey()->ReadStream(stream, targetCount)) return false;
  SortKeys();
  return true;
}

void MorphKeyTrack::Write(Stream& stream, int targetCount) const {
  stream.Write(static_cast<uint8_t>(m_kind));
  stream.Write(static_cast<uint8_t>(m_ortBefore));
  stream.Write(static_cast<uint8_t>(m_ortAfter));
  stream.Write(GetKeyCount());
  for (const auto& key : m_keys) key->WriteStream(stream, targetCount);
}

int MorphKeyTrack::GetDiskSize(int targetCount) const {
  // Three header bytes and the four-byte key count, as Write puts them out.
  int size = 7;
  for (const auto& key : m_keys) size += key->GetDiskSize(targetCount);
  return size;
}

// Writes the same fields as Write, but as two chunks: 0x1000 with the kind and out-of-range types,
// then 0x2000 with the key count and keys. LoadChunks needs them in this order, since the kind
// tells it how to read a key.
int32_t MorphKeyTrack::SaveChunks(ChunkWriterC* writer, int targetCount) const {
  const uint8_t header[3] = {static_cast<uint8_t>(m_kind), static_cast<uint8_t>(m_ortBefore),
                             static_cast<uint8_t>(m_ortAfter)};
  writer->begin_chunk(0x1000, 1);
  writer->write(header, sizeof header);
  writer->end_chunk();
  writer->begin_chunk(0x2000, 1);
  const int32_t count = GetKeyCount();
  writer->write(&count, 4);
  for (const auto& key : m_keys) {
    writer->write(&key->time, 4);
    for (float v : {key->tension, key->aux1, key->aux2, key->inPrevious, key->inNext, key->outPrevious, key->outNext})
      writer->write(&v, 4);
    if (m_kind == KIND_TARGETS) writer->write(&static_cast<const MorphTargetKey&>(*key).targetIndex, 4);
    if (m_kind == KIND_WEIGHTS) {
      const auto& weights = static_cast<const MorphWeightKey&>(*key).weights;
      for (int j = 0; j < targetCount; ++j) {
        const float w = j < static_cast<int>(weights.size()) ? weights[static_cast<size_t>(j)] : 0.0f;
        writer->write(&w, 4);
      }
    }
  }
  writer->end_chunk();
  return writer->get_status();
}

int32_t MorphKeyTrack::LoadChunks(ChunkReaderC* reader, int targetCount) {
  const int32_t status = read_chunks(reader, [&]() -> int32_t {
    // Chunks of another version or an unknown id count as success and leave the track as it is.
    if (reader->get_chunk_version() != 1) return CHUNK_OK;
    if (reader->get_chunk_id() == 0x1000) {
      uint8_t header[3];
      const int32_t read = reader->read(header, sizeof header);
      if (read != CHUNK_OK) return read;
      m_kind = header[0];
      m_ortBefore = header[1];
      m_ortAfter = header[2];
    } else if (reader->get_chunk_id() == 0x2000) {
      int32_t count = 0;
      int32_t read = reader->read(&count, 4);
      if (read != CHUNK_OK) return read;
      // Worked out in 64 bits so that a large count times the key size cannot wrap round and pass
      // the check.
      uint64_t keySize = MorphKey::BASE_SIZE;
      if (m_kind == KIND_TARGETS) keySize += 4;
      if (m_kind == KIND_WEIGHTS) keySize += 4 * static_cast<uint64_t>(std::max(0, targetCount));
      // Each key must be in the chunk before it is made.
      if (count < 0 || static_cast<uint64_t>(count) * keySize > reader->get_chunk_size()) return CHUNK_IO_ERROR;
      for (int32_t i = 0; i < count; ++i) {
        MorphKey* key = NewKey();
        read = reader->read(&key->time, 4);
        for (float* v : {&key->tension, &key->aux1, &key->aux2, &key->inPrevious, &key->inNext, &key->outPrevious,
                         &key->outNext})
          if (read == CHUNK_OK) read = reader->read(v, 4);
        if (read == CHUNK_OK && m_kind == KIND_TARGETS)
          read = reader->read(&static_cast<MorphTargetKey*>(key)->targetIndex, 4);
        if (read == CHUNK_OK && m_kind == KIND_WEIGHTS) {
          auto& weights = static_cast<MorphWeightKey*>(key)->weights;
          weights.assign(static_cast<size_t>(std::max(0, targetCount)), 0.0f);
          if (!weights.empty()) read = reader->read(weights.data(), static_cast<uint32_t>(4 * weights.size()));
        }
        if (read != CHUNK_OK) return read;
      }
    }
    return CHUNK_OK;
  });
  if (status != CHUNK_OK) return status;
  SortKeys();
  return CHUNK_OK;
}

// ---- controller ----

MorphOstiController::MorphOstiController() = default;
MorphOstiController::~MorphOstiController() = default;

// An empty list still counts as set, which BuildParam and Save tell apart from no keys at all. The
// current track stays in use until BuildParam runs, and the same holds for RemoveKeys.
void MorphOstiController::SetKeys(std::vector<RawKey> keys) {
  m_rawKeys = std::move(keys);
  m_hasRawKeys = true;
}

void MorphOstiController::RemoveKeys() {
  m_rawKeys.clear();
  m_hasRawKeys = false;
}

// Replaces the track from the raw keys. Returns 0 when no keys are set or no player context is
// current, otherwise 1, even if no track was made because the list is empty.
int32_t MorphOstiController::BuildParam() {
  m_track.reset();
  if (!m_hasRawKeys || PlayerContext::Current() == nullptr) return 0;
  if (m_rawKeys.empty()) return 1;
  auto track = std::make_unique<MorphKeyTrack>(GetFrameworkKeyType());
  // A type outside 0 to 3 leaves the track's own default in place.
  if (m_ortBefore >= 0 && m_ortBefore <= 3) track->SetORTBefore(m_ortBefore);
  if (m_ortAfter >= 0 && m_ortAfter <= 3) track->SetORTAfter(m_ortAfter);
  std::vector<float> times;
  for (const RawKey& raw : m_rawKeys) times.push_back(raw.seconds);
  // When the timing check fails the track is still installed, but without keys, so Evaluate shows
  // the first target.
  if (CheckKeyTiming(times)) {
    for (const RawKey& raw : m_rawKeys) {
      MorphKey* key = track->NewKey();
      key->time = KeyTicks(raw.seconds);
      float* fields[] = {&key->tension, &key->aux1, &key->aux2, &key->inPrevious, &key->inNext, &key->outPrevious,
                         &key->outNext};
      for (int i = 0; i < 7; ++i) *fields[i] = raw.values[i];
      if (track->GetKind() == MorphKeyTrack::KIND_TARGETS)
        static_cast<MorphTargetKey*>(key)->targetIndex = raw.list.empty() ? 0 : truncate_to_int(raw.list.front());
      else if (track->GetKind() == MorphKeyTrack::KIND_WEIGHTS)
        static_cast<MorphWeightKey*>(key)->weights = raw.list;
    }
    track->SortKeys();
  }
  m_track = std::move(track);
  return 1;
}

// Builds the track as a side effect. The result is 1 only when the controller is active and has
// raw keys but BuildParam returned 0, which at that point means no player context is current.
int MorphOstiController::BindFileHandles(PlayerContext*) {
  return m_flag != 0 && m_hasRawKeys && BuildParam() == 0 ? 1 : 0;
}

bool MorphOstiController::Update(float seconds) {
  if (m_flag == 0 || !m_track) return false;
  const int32_t ticks = SecondsToTicks(seconds);
  // The type check has to come before the static_cast, as m_target may be another kind of object.
  if (m_target == nullptr || !m_target->IsDerivedFrom(Geometry::TYPE)) return false;
  auto* geometry = static_cast<Geometry*>(m_target);
  // Evaluate only holds the end keys outside the key range, so any repetition has to be applied to
  // the time before the call.
  m_track->Evaluate(m_targets, geometry, ApplyORT(ticks));
  // The normals follow from positions that have just changed.
  geometry->ComputeNormals();
  return false;
}

void MorphOstiController::UpdateTimeRange() { KeyTimeRange(m_rawKeys, m_minTime, m_maxTime); }

// Reads in the order Save writes. Old keys, track and targets are dropped first, so an early
// return leaves none of them behind.
void MorphOstiController::Load(Stream& stream, LinkRecord& record) {
  OstiController::Load(stream, record);
  RemoveKeys();
  m_track.reset();
  m_targets.clear();
  uint8_t present = 0;
  stream.Read(present);
  if (present != 0) {
    int32_t count = 0;
    stream.Read(count);
    // A record is at least its seven values, its time and its list count.
    if (!stream.CanRead(count, 36)) return;
    m_hasRawKeys = true;
    m_rawKeys.resize(static_cast<size_t>(count));
    for (RawKey& raw : m_rawKeys) {
      for (float& v : raw.values) stream.Read(v);
      stream.Read(raw.seconds);
      int32_t listCount = 0;
      stream.Read(listCount);
      if (!stream.CanRead(listCount, 4)) return;
      raw.list.resize(static_cast<size_t>(listCount));
      if (listCount > 0) stream.ReadArray(raw.list.data(), listCount);
    }
  }
  int32_t targets = 0;
  stream.Read(targets);
  if (!stream.CanRead(targets, 4)) return;
  // Only ids are known here; the slots are sized now, still null, and Link fills them in the same
  // order.
  for (int32_t i = 0; i < targets; ++i) stream.ReadLinkId(record);
  m_targets.resize(static_cast<size_t>(targets));
  uint8_t hasTrack = 0;
  stream.Read(hasTrack);
  if (hasTrack != 0 && !stream.HasFailed()) {
    // Read replaces the kind given here with the stored one. The target count is passed on because
    // weight keys do not store it.
    auto track = std::make_unique<MorphKeyTrack>(MorphKeyTrack::KIND_WEIGHTS);
    if (track->Read(stream, targets)) m_track = std::move(track);
  }
}

void MorphOstiController::Link(Stream& stream, LinkRecord& record) {
  // The base class goes first because its ids come before the targets' in the record.
  OstiController::Link(stream, record);
  for (SmartPointer<SmartVector3fDataContainer>& target : m_targets) {
    SmartVector3fDataContainer* linked = stream.ResolveLink<SmartVector3fDataContainer>(record);
    // A target that leads back to this controller is dropped, since counted pointers in a ring
    // would keep each other alive.
    target = linked && !Reaches(linked, this) ? linked : nullptr;
  }
}

bool MorphOstiController::Register(Stream& stream) {
  // When the base class declines, the targets are not visited either.
  if (!OstiController::Register(stream)) return false;
  for (const auto& target : m_targets)
    if (target) target->Register(stream);
  return true;
}

void MorphOstiController::Save(Stream& stream) const {
  OstiController::Save(stream);
  stream.Write(static_cast<uint8_t>(m_hasRawKeys ? 1 : 0));
  if (m_hasRawKeys) {
    stream.Write(static_cast<int32_t>(m_rawKeys.size()));
    for (const RawKey& raw : m_rawKeys) {
      for (float v : raw.values) stream.Write(v);
      stream.Write(raw.seconds);
      stream.Write(static_cast<int32_t>(raw.list.size()));
      stream.WriteArray(raw.list.data(), static_cast<int>(raw.list.size()));
    }
  }
  stream.Write(TargetCount());
  for (const auto& target : m_targets) stream.Write(stream.GetLinkId(target));
  stream.Write(static_cast<uint8_t>(m_track ? 1 : 0));
  if (m_track) m_track->Write(stream, TargetCount());
}

// Has to agree with Save byte for byte. Two raw keys with three list values each, three targets
// and no track add 1 + 4 + 2 * 48 + 4 + 12 + 1 = 118 bytes to the base size.
int MorphOstiController::GetDiskUsed() const {
  int size = OstiController::GetDiskUsed() + 1;
  if (m_hasRawKeys) {
    size += 4;
    for (const RawKey& raw : m_rawKeys) size += 36 + 4 * static_cast<int>(raw.list.size());
  }
  size += 4 + 4 * TargetCount() + 1;
  if (m_track) size += m_track->GetDiskSize(TargetCount());
  return size;
}

int MorphOstiController::GetMemoryUsed() const {
  int size = MemoryOf(static_cast<int>(sizeof(MorphOstiController)));
  for (const RawKey& raw : m_rawKeys) size += static_cast<int>(sizeof(RawKey) + 4 * raw.list.size());
  // The track's keys are counted by their stored size, so this is an estimate.
  if (m_track) size += static_cast<int>(sizeof(MorphKeyTrack)) + m_track->GetDiskSize(TargetCount());
  return size;
}

void MorphOstiController::GetCountedLinks(std::vector<Object*>& links) const {
  OstiController::GetCountedLinks(links);
  for (const auto& target : m_targets)
    if (target) links.push_back(target);
}

std::unique_ptr<StringTree> MorphOstiController::GetStringTree(bool expand) const {
  // Unexpanded, the tree gets a callback that can build the full version later.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return o.GetStringTree(true); }, MorphOstiController::TYPE);
  auto tree = std::make_unique<StringTree>(3, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(MorphOstiController::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(static_cast<int32_t>(m_rawKeys.size()), "raw key count ="));
  tree->SetString(2, StringTree::FormatInt(m_track ? m_track->GetKeyCount() : 0, "osti key count ="));
  tree->SetChild(0, GetBaseTree());
  return tree;
}
