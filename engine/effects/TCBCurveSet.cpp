/*
 * Builds a reproducible set of random splines, samples them and draws the samples as fading line
 * strips. BeginDraw gathers the mesh positions once and calls Refresh, which compares the fields
 * with the values last used and runs Build, Sample or neither. Build leaves zeroed sample buffers
 * that Sample then fills, so a rebuild has to be followed by sampling. DrawStrip uses the colour
 * and line state that BeginDraw set, so strips belong between BeginDraw and EndDraw.
 */
#include "engine/effects/TCBCurveSet.hpp"

#include <GL/gl.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/Object.hpp"
#include "engine/core/Stream.hpp"
#include "engine/effects/EffectSupport.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/TriMesh.hpp"

namespace {

// Comparing bit patterns makes a NaN equal to itself, which a float comparison would not. In turn
// 0.0 and -0.0 count as different and cause a rebuild.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// A coordinate random in the extent s centred on 0.
float RandomCoordinate(float s) { return static_cast<float>(EffectRand()) / 32767.0f * s - s / 2; }

// Drawn z first, then y, then x.
Vector3 RandomPoint(const float size[3], float scale) {
  // The order of the three draws is part of the result: another order would give other curves for
  // the same seed.
  Vector3 p;
  p.z = RandomCoordinate(scale * size[2]);
  p.y = RandomCoordinate(scale * size[1]);
  p.x = RandomCoordinate(scale * size[0]);
  return p;
}

}  // namespace

TCBCurveSet::TCBCurveSet() {
  // These start values differ from the default fields, so the first Refresh builds and samples.
  for (int32_t& v : m_builtInts) v = -1;
  for (uint32_t& v : m_builtFloats) v = Bits(FLT_MAX);
  for (uint32_t& v : m_sampledFor) v = Bits(FLT_MAX);
}

TCBCurveSet::~TCBCurveSet() = default;

void TCBCurveSet::RegisterParams(Object& o) {
  o.AddParam(10240, &layout);
  o.AddParam(10241, &curves);
  o.AddParam(10242, &segments);
  o.AddParam(10243, &size[0]);
  o.AddParam(10244, &size[1]);
  o.AddParam(10245, &size[2]);
  o.AddParam(10246, &tension);
  o.AddParam(10247, &continuity);
  o.AddParam(10248, &bias);
  o.AddParam(10249, &seed);
  o.AddParam(10250, &samples);
  o.AddParam(10251, &start);
  o.AddParam(10252, &end);
  o.AddParam(10253, &lineWidth);
}

void TCBCurveSet::Read(Stream& stream) {
  // Fourteen values of four bytes make up the 56 of RECORD_BYTES. The order must stay the same as
  // in Write. The curves themselves are not read; the next Refresh builds them from these fields.
  stream.Read(layout);
  stream.Read(curves);
  stream.Read(segments);
  for (float& s : size) stream.Read(s);
  stream.Read(tension);
  stream.Read(continuity);
  stream.Read(bias);
  stream.Read(seed);
  stream.Read(samples);
  stream.Read(start);
  stream.Read(end);
  stream.Read(lineWidth);
}

void TCBCurveSet::Write(Stream& stream) const {
  stream.Write(layout);
  stream.Write(curves);
  stream.Write(segments);
  for (float s : size) stream.Write(s);
  stream.Write(tension);
  stream.Write(continuity);
  stream.Write(bias);
  stream.Write(seed);
  stream.Write(samples);
  stream.Write(start);
  stream.Write(end);
  stream.Write(lineWidth);
}

void TCBCurveSet::Refresh(const Vector3* vertices, int vertexCount) {
  const int32_t ints[5] = {layout, curves, segments, seed, samples};
  const uint32_t floats[6] = {Bits(size[0]), Bits(size[1]), Bits(size[2]), Bits(tension), Bits(continuity), Bits(bias)};
  // The line width is left out of the comparison because it is applied at draw time and does not
  // shape the curves.
  const bool rebuild = std::memcmp(ints, m_builtInts, sizeof ints) != 0 || std::memcmp(floats, m_builtFloats, sizeof floats) != 0;
  if (rebuild) {
    Build(vertices, vertexCount);
    // Recorded even when Build returned without curves, so a rejected set of fields is not tried
    // again until one of them changes.
    std::memcpy(m_builtInts, ints, sizeof ints);
    std::memcpy(m_builtFloats, floats, sizeof floats);
  }
  const uint32_t range[2] = {Bits(start), Bits(end)};
  if (rebuild || std::memcmp(range, m_sampledFor, sizeof range) != 0) {
    Sample();
    std::memcpy(m_sampledFor, range, sizeof range);
  }
}

void TCBCurveSet::Build(const Vector3* vertices, int vertexCount) {
  ++m_buildCount;
  m_curves.clear();
  m_samples.clear();
  m_sampledCount = 0;
  // Seeding here makes the curves depend on the seed and fields, not on how often the shared
  // generator was used before.
  EffectSrand(static_cast<uint32_t>(seed));
  if (curves <= 0 || segments <= 2) return;
  if (layout < BOX || layout > CHAIN) return;
  const bool onVertices = layout == BUNDLE || layout == CHAIN;
  if (onVertices && (!vertices || vertexCount <= 0)) return;
  // Below two samples there is no strip to draw (and no spacing between samples).
  if (samples < 2) return;
  // The products are taken in 64 bits so that large fields cannot overflow before the limits are
  // tested. The default fields give 10 * 9 = 90 keys and 10 * 50 = 500 points.
  const int64_t keys = int64_t{curves} * (int64_t{segments} + 1);
  const int64_t points = int64_t{curves} * samples;
  if (keys > MAX_KEYS || points > MAX_SAMPLE_POINTS) return;

  const int K = segments;
  const float step = 1.0f / static_cast<float>(K);
  m_curves.reserve(static_cast<size_t>(curves));
  for (int32_t i = 0; i < curves; ++i) {
    std::unique_ptr<float[]> times(new (std::nothrow) float[K + 1]);
    std::unique_ptr<Vector3[]> keyPoints(new (std::nothrow) Vector3[K + 1]);
    std::unique_ptr<float[]> t(new (std::nothrow) float[K + 1]);
    std::unique_ptr<float[]> c(new (std::nothrow) float[K + 1]);
    std::unique_ptr<float[]> b(new (std::nothrow) float[K + 1]);
    // One failed allocation drops the whole set: m_samples is still empty and m_sampledCount still
    // 0, so the curve and sample lists stay equal in length.
    if (!times || !keyPoints || !t || !c || !b) {
      m_curves.clear();
      return;
    }
    float time = 0.0f;
    for (int j = 0; j <= K; ++j) {
      // Key times rise from 0 in steps of 1/K, so K segments need K + 1 keys. With 8 segments the
      // step is 0.125.
      times[j] = time;
      time += step;
      t[j] = tension;
      c[j] = continuity;
      b[j] = bias;
    }
    if (layout == BOX) {
      for (int j = 0; j <= K; ++j) keyPoints[j] = RandomPoint(size, 1.0f);
    } else if (layout == CONE) {
      // The extent grows with the key time: at time 0 it is zero, so the curves all start at the
      // origin, and halfway it is half the size.
      for (int j = 0; j <= K; ++j) keyPoints[j] = RandomPoint(size, times[j]);
    } else {
      // The bundle joins the same two vertices with every curve, the chain curve i joins
      // vertex i mod n to the next one.
      const int32_t first = (layout == BUNDLE ? curves : i) % vertexCount;
      // Only the two end keys lie on vertices; those between are random in the box around the
      // origin. With 10 curves and 8 vertices, the bundle runs from vertex 2 to 3, while chain
      // curve 7 runs from vertex 7 back to 0.
      keyPoints[0] = vertices[first];
      for (int j = 1; j < K; ++j) keyPoints[j] = RandomPoint(size, 1.0f);
      keyPoints[K] = vertices[(first + 1) % vertexCount];
    }
    // The release calls give the five arrays up to the spline, so they must not be used here
    // afterwards.
    m_curves.emplace_back(new KochanekBartelsSpline(K, times.release(), keyPoints.release(), t.release(),
                                                    c.release(), b.release()));
  }
  m_samples.resize(m_curves.size());
  for (auto& s : m_samples) s.assign(static_cast<size_t>(samples), Vector3(0, 0, 0));
  m_sampledCount = samples;
}

void TCBCurveSet::Sample() {
  for (size_t i = 0; i < m_curves.size(); ++i)
    m_curves[i]->SamplePoints(start, end, m_sampledCount, m_samples[i].data());
}

bool TCBCurveSet::PickMorph(float morph, int count, int& index, int& next, float& weight) {
  if (count < 1) return false;
  index = 0;
  weight = 0.0f;
  if (std::isfinite(morph)) {
    const float whole = std::floor(morph);
    // The remainder takes the sign of the dividend, so negative values are shifted up by count.
    // For morph -0.25 and count 4, the floor is -1, the index 3, the weight 0.75 and the next
    // curve 0.
    double m = std::fmod(static_cast<double>(whole), static_cast<double>(count));
    if (m < 0) m += count;
    index = static_cast<int>(m);
    if (index >= count) index = 0;
    weight = morph - whole;
  }
  next = index + 1 < count ? index + 1 : 0;
  return true;
}

void TCBCurveSet::BeginDraw(Spatial* owner) {
  // The positions are gathered a single time, even when no mesh is found, so later changes to the
  // mesh's vertices do not reach the curves.
  if (!m_verticesBuilt) {
    const auto* mesh = owner ? static_cast<const TriMesh*>(owner->CastTo(TriMesh::TYPE)) : nullptr;
    const SmartVector3fDataContainer* positions = mesh ? mesh->GetVertices() : nullptr;
    if (positions) DistinctPositions(positions->GetArray(), mesh->GetStoredVertexCount(), m_vertices);
    m_verticesBuilt = true;
  }
  Refresh(m_vertices.data(), static_cast<int>(m_vertices.size()));
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT);
  if (owner) {
    const SmartPointer<RenderState> state = owner->FindRenderState(RenderState::MATERIAL);
    if (const auto* material = state ? static_cast<const MaterialState*>(state->CastTo(MaterialState::TYPE)) : nullptr) {
      // Without a material the colour keeps its last value, which is white at first.
      m_colour[0] = material->diffuse.r;
      m_colour[1] = material->diffuse.g;
      m_colour[2] = material->diffuse.b;
    }
  }
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glLineWidth(lineWidth);
}

void TCBCurveSet::EndDraw() { glPopAttrib(); }

void TCBCurveSet::DrawStrip(const Vector3* a, const Vector3* b, float w, int count) const {
  glBegin(GL_LINE_STRIP);
  float alpha = 1.0f;
  const float fade = 1.0f / static_cast<float>(count);
  for (int k = 0; k < count; ++k) {
    const Vector3 p = b ? a[k] * (1.0f - w) + b[k] * w : a[k];
    // The colour is set before the vertex because glVertex takes the current one. For 50 points
    // alpha runs 1, 0.98 and so on down to 0.02.
    glColor4f(m_colour[0], m_colour[1], m_colour[2], alpha);
    glVertex3f(p.x, p.y, p.z);
    alpha -= fade;
  }
  glEnd();
}
