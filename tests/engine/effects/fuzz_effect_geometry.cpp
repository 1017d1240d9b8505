// The GL-free parts of the metaballs, spikes and curves on arbitrary values: the grid and
// its surface into a counting sink, the spike list and frames of a mesh made from the bytes,
// the curve construction, sampling and morph pick. First byte: which of the three.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/effects/EffectMetaballs.hpp"
#include "engine/effects/EffectSpikes.hpp"
#include "engine/effects/TCBCurveSet.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/TriMesh.hpp"

namespace {

// Once the input runs out, reads give zero, so input of any length, even empty, drives a run to
// its end.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
  int32_t I32() {
    int32_t v = 0;
    Take(&v, 4);
    return v;
  }
  float F32() {
    float v = 0;
    Take(&v, 4);
    return v;
  }

 private:
  // All or nothing: with fewer than n bytes left it leaves the target untouched and skips to the
  // end, so callers must zero their value first. With 3 bytes left, I32 returns 0 and so does the
  // next U8.
  void Take(void* out, size_t n) {
    if (m_at + n > m_size) {
      m_at = m_size;
      return;
    }
    std::memcpy(out, m_data + m_at, n);
    m_at += n;
  }
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

class CountingSink : public MetaballSink {
 public:
  void Vertex(const float*, const float*) override { ++vertices; }
  long vertices = 0;
};

void Metaballs(Bytes& in) {
  EffectMetaballs m;
  // Capacities are taken whole once in a while (the allocation bound), small otherwise.
  const bool raw = in.U8() == 0xff;
  for (int a = 0; a < 3; ++a) {
    m.size[a] = in.F32();
    // The small form gives -2 to 21 here and -2 to 25 for the resolution, which keeps zero and
    // negative counts in play.
    m.capacity[a] = raw ? in.I32() : in.U8() % 24 - 2;
    m.resolution[a] = raw ? in.I32() : in.U8() % 28 - 2;
  }
  m.threshold = in.F32();
  m.showPoints = in.U8();
  for (auto& b : m.balls) {
    b.enabled = in.U8() % 3;
    b.radius = in.F32();
    for (float& c : b.centre) c = in.F32();
  }
  // The resolution and size drawn at the end of the first pass let the second Update meet a grid
  // shaped unlike the one it has already set up.
  for (int frame = 0; frame < 2; ++frame) {
    m.Update(static_cast<float>(frame));
    // Only small grids are polygonised: the work grows with the points.
    if (m.IsGridValid() && m.GetPointCount() <= 40000) {
      m.ComputeField();
      CountingSink sink;
      m.Polygonise(sink);
      if (sink.vertices % 3 != 0) std::abort();
      // The ceiling of 15 is five triangles of three corners per cube.
      if (sink.vertices > 15 * m.GetCubeCount()) std::abort();
    }
    m.resolution[in.U8() % 3] = in.U8() % 30 - 2;
    m.size[0] = in.F32();
  }
}

void Spikes(Bytes& in) {
  // Up to 64 vertices against up to 65 normals, drawn separately, so the normal array can be
  // absent, shorter or longer than the positions.
  const int vertices = in.U8() % 65;
  const int normals = in.U8() % 66;
  auto* positions = new SmartVector3fDataContainer(vertices);
  for (Vector3& p : positions->GetElements()) p = Vector3(in.F32(), in.F32(), in.F32());
  SmartVector3fDataContainer* normalArray = nullptr;
  if (normals > 0) {
    normalArray = new SmartVector3fDataContainer(normals);
    for (Vector3& n : normalArray->GetElements()) n = Vector3(in.F32(), in.F32(), in.F32());
  }
  SmartPointer<TriMesh> mesh(new TriMesh(vertices, positions, normalArray, nullptr, nullptr, 0, nullptr));
  EffectSpikes s;
  s.smoothNormals = in.U8();
  s.angle = in.F32();
  s.a.sizeX = in.F32();
  s.a.flipX = in.U8();
  s.Refill(*mesh);
  if (s.GetSpikeCount() > vertices) std::abort();
  if (s.GetBuffer().size() != static_cast<size_t>(s.GetSpikeCount()) * EffectSpikes::VERTICES_PER_SPIKE *
                                  EffectSpikes::FLOATS_PER_VERTEX)
    std::abort();
  // Refilling the same object in the other normal mode checks that nothing left from the first
  // fill is relied on.
  s.smoothNormals = !s.smoothNormals;
  s.Refill(*mesh);
}

void Curves(Bytes& in) {
  TCBCurveSet set;
  set.layout = in.I32();
  set.curves = in.I32();
  set.segments = in.I32();
  set.samples = in.I32();
  // Totals within a small work budget; the effect's own budget is far larger.
  const int64_t keys = int64_t{set.curves} * (int64_t{set.segments} + 1);
  // Widening one factor to 64 bits before multiplying keeps huge counts from overflowing ahead of
  // the budget test.
  const int64_t points = int64_t{set.curves} * set.samples;
  // A zero or negative curve count goes on to Refresh on purpose, as do negative segments or
  // samples, whose totals fall below the limits.
  if (set.curves > 0 && (keys > 4096 || points > 65536)) return;
  for (float& s : set.size) s = in.F32();
  set.tension = in.F32();
  set.continuity = in.F32();
  set.bias = in.F32();
  set.seed = in.I32();
  set.start = in.F32();
  set.end = in.F32();
  std::vector<Vector3> vertices(in.U8() % 9);
  for (Vector3& v : vertices) v = Vector3(in.F32(), in.F32(), in.F32());
  set.Refresh(vertices.data(), static_cast<int>(vertices.size()));
  set.end = in.F32();
  set.Refresh(vertices.data(), static_cast<int>(vertices.size()));
  int index = 0, next = 0;
  float weight = 0;
  if (TCBCurveSet::PickMorph(in.F32(), set.GetCurveCount(), index, next, weight)) {
    if (index < 0 || index >= set.GetCurveCount() || next < 0 || next >= set.GetCurveCount()) std::abort();
    // A true result promises two usable curves, so the last sample of one and the first of the
    // other are read. The volatile target keeps the compiler from dropping those reads.
    volatile float sink = set.GetSamples(index)[set.GetSampleCount() - 1].x + set.GetSamples(next)[0].y;
    (void)sink;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  switch (in.U8() % 3) {
    case 0: Metaballs(in); break;
    case 1: Spikes(in); break;
    default: Curves(in); break;
  }
  return 0;
}
