#include "engine/effects/EffectMetaballs.hpp"

#include <GL/gl.h>

#include <cfloat>
#include <cstring>
#include <new>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/effects/MarchingCubesTables.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectMetaballs, EffectState)

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

}  // namespace

EffectMetaballs::EffectMetaballs() {
  const uint32_t unset = Bits(FLT_MAX);
  for (uint32_t& s : m_allocatedSize) s = unset;
  for (int a = 0; a < 3; ++a) {
    AddParam(PARAM_SIZE_X + a, &size[a]);
    AddParam(PARAM_CAPACITY_X + a, &capacity[a]);
    AddParam(PARAM_RESOLUTION_X + a, &resolution[a]);
  }
  AddParam(PARAM_SHOW_POINTS, static_cast<void*>(&showPoints), ParamType::Bool);
  AddParam(PARAM_THRESHOLD, &threshold);
  AddParam(PARAM_TIME_SHIFT, &timeShift);
  AddParam(PARAM_TIME_SCALE, &timeScale);
  for (int k = 0; k < BALL_COUNT; ++k) {
    Ball& b = balls[k];
    const int32_t base = PARAM_BALLS + 7 * k;
    AddParam(base, &b.enabled);
    AddParam(base + 1, &b.radius);
    AddParam(base + 2, &b.spare[0]);
    AddParam(base + 3, &b.spare[1]);
    // A vector writer on centre x sets the whole centre; y and z take single values, so
    // nothing writes past the ball.
    AddParam(base + 4, static_cast<void*>(b.centre), ParamType::Vector3);
    AddParam(base + 5, &b.centre[1]);
    AddParam(base + 6, &b.centre[2]);
  }
}

EffectMetaballs::~EffectMetaballs() = default;

void EffectMetaballs::FreeGrid() {
  m_points.reset();
  m_cubes.reset();
  m_pointCount = 0;
  m_cubeCount = 0;
  m_valid = false;
}

bool EffectMetaballs::AllocateGrid() {
  for (int32_t c : capacity)
    if (c <= 0) return false;
  // In 64 bits, bounded after every factor: capacities from a stream or a controller
  // overflow 32 bits, and three of them even 64.
  int64_t points = 1;
  for (int32_t c : capacity) {
    points *= int64_t{c} + 1;
    if (points > MAX_GRID_POINTS) return false;
  }
  const int64_t cubes = int64_t{capacity[0]} * capacity[1] * capacity[2];
  m_points.reset(new (std::nothrow) GridPoint[static_cast<size_t>(points)]);
  m_cubes.reset(new (std::nothrow) Cube[static_cast<size_t>(cubes)]);
  if (!m_points || !m_cubes) {
    FreeGrid();
    return false;
  }
  return true;
}

void EffectMetaballs::FillGrid() {
  const int32_t nx = resolution[0], ny = resolution[1], nz = resolution[2];
  m_pointCount = 0;
  m_cubeCount = 0;
  m_valid = false;
  if (nx <= 0 || ny < 1 || nz <= 0) return;
  const int32_t n[3] = {nx, ny, nz};
  GridPoint* p = m_points.get();
  for (int32_t i = 0; i <= nx; ++i)
    for (int32_t j = 0; j <= ny; ++j)
      for (int32_t k = 0; k <= nz; ++k, ++p) {
        const int32_t at[3] = {i, j, k};
        for (int a = 0; a < 3; ++a) p->position[a] = size[a] * static_cast<float>(at[a]) / static_cast<float>(n[a]) - size[a] / 2;
        p->value = 0;
        p->normal[0] = p->normal[1] = p->normal[2] = 0;
      }
  auto point = [&](int32_t i, int32_t j, int32_t k) { return (i * (ny + 1) + j) * (nz + 1) + k; };
  Cube* c = m_cubes.get();
  for (int32_t i = 0; i < nx; ++i)
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t k = 0; k < nz; ++k, ++c) {
        c->corner[0] = point(i, j, k);
        c->corner[1] = point(i, j, k + 1);
        c->corner[2] = point(i, j + 1, k + 1);
        c->corner[3] = point(i, j + 1, k);
        c->corner[4] = point(i + 1, j, k);
        c->corner[5] = point(i + 1, j, k + 1);
        c->corner[6] = point(i + 1, j + 1, k + 1);
        c->corner[7] = point(i + 1, j + 1, k);
      }
  m_pointCount = int64_t{nx + 1} * (ny + 1) * (nz + 1);
  m_cubeCount = int64_t{nx} * ny * nz;
  for (int a = 0; a < 3; ++a) m_filledResolution[a] = n[a];
  m_valid = true;
}

bool EffectMetaballs::Update(float time) {
  m_time = time;
  EffectState::Update((time + timeShift) * timeScale);
  for (int a = 0; a < 3; ++a)
    if (resolution[a] > capacity[a]) resolution[a] = capacity[a];

  bool reallocate = !m_points || !m_cubes;
  for (int a = 0; a < 3; ++a)
    reallocate = reallocate || Bits(size[a]) != m_allocatedSize[a] || capacity[a] != m_allocatedCapacity[a];
  if (reallocate) {
    FreeGrid();
    // Nothing is remembered on a refusal: the next update tries again.
    if (!AllocateGrid()) return true;
    for (int a = 0; a < 3; ++a) {
      m_allocatedSize[a] = Bits(size[a]);
      m_allocatedCapacity[a] = capacity[a];
    }
  } else if (resolution[0] == m_filledResolution[0] && resolution[1] == m_filledResolution[1] &&
             resolution[2] == m_filledResolution[2]) {
    return true;
  }
  FillGrid();
  return true;
}

void EffectMetaballs::ComputeField() {
  GridPoint* const points = m_points.get();
  const int64_t count = m_valid ? m_pointCount : 0;
  for (int64_t i = 0; i < count; ++i) {
    points[i].value = 0;
    points[i].normal[0] = points[i].normal[1] = points[i].normal[2] = 0;
  }
  for (const Ball& ball : balls) {
    if (ball.enabled != 1) continue;
    const float s = ball.radius * ball.radius;
    const float cx = ball.centre[0], cy = ball.centre[1], cz = ball.centre[2];
    for (int64_t i = 0; i < count; ++i) {
      GridPoint& p = points[i];
      const float dx = p.position[0] - cx, dy = p.position[1] - cy, dz = p.position[2] - cz;
      float d = dx * dx + dy * dy + dz * dz;
      if (d == 0.0f) d = 0.001f;
      float e = d * d;
      if (e == 0.0f) e = 0.001f;
      p.value += s / d;
      const float g = s / e;
      p.normal[0] += dx * g;
      p.normal[1] += dy * g;
      p.normal[2] += dz * g;
    }
  }
}

void EffectMetaballs::Polygonise(MetaballSink& sink) const {
  if (!m_valid) return;
  const GridPoint* const points = m_points.get();
  const Cube* const cubes = m_cubes.get();
  const float iso = threshold;
  float edgePoint[12][3];
  float edgeNormal[12][3];
  for (int64_t c = 0; c < m_cubeCount; ++c) {
    const int32_t* corner = cubes[c].corner;
    int index = 0;
    for (int b = 0; b < 8; ++b)
      if (points[corner[b]].value < iso) index |= 1 << b;
    const int mask = MARCHING_CUBES_EDGES[index];
    // Only the empty configurations have no edges; 85 and 170 cross all twelve.
    if (mask == 0) continue;
    for (int e = 0; e < 12; ++e) {
      if (!(mask & (1 << e))) continue;
      const GridPoint& a = points[corner[MARCHING_CUBES_EDGE_ENDS[e][0]]];
      const GridPoint& b = points[corner[MARCHING_CUBES_EDGE_ENDS[e][1]]];
      const float f = (iso - a.value) / (b.value - a.value);
      for (int x = 0; x < 3; ++x) {
        edgePoint[e][x] = a.position[x] + f * (b.position[x] - a.position[x]);
        edgeNormal[e][x] = a.normal[x] + f * (b.normal[x] - a.normal[x]);
      }
    }
    // Each triangle p, q, r of the table goes out as p, r, q: front faces face away from
    // the balls.
    const int8_t* row = MARCHING_CUBES_TRIANGLES[index];
    for (int t = 0; t < 15 && row[t] >= 0; t += 3) {
      sink.Vertex(edgeNormal[row[t]], edgePoint[row[t]]);
      sink.Vertex(edgeNormal[row[t + 2]], edgePoint[row[t + 2]]);
      sink.Vertex(edgeNormal[row[t + 1]], edgePoint[row[t + 1]]);
    }
  }
}

namespace {

class ImmediateSink final : public MetaballSink {
 public:
  void Vertex(const float normal[3], const float position[3]) override {
    glNormal3fv(normal);
    glVertex3fv(position);
  }
};

}  // namespace

bool EffectMetaballs::Draw() {
  if (!m_valid) return false;
  ComputeField();
  ImmediateSink sink;
  glBegin(GL_TRIANGLES);
  Polygonise(sink);
  glEnd();
  if (showPoints) {
    glBegin(GL_POINTS);
    for (int64_t i = 0; i < m_pointCount; ++i) glVertex3fv(m_points[i].position);
    glEnd();
  }
  return true;
}

void EffectMetaballs::Load(Stream& stream, LinkRecord& record) {
  EffectState::Load(stream, record);
  for (float& s : size) stream.Read(s);
  for (int32_t& c : capacity) stream.Read(c);
  stream.Read(showPoints);
  for (int32_t& r : resolution) stream.Read(r);
  stream.Read(threshold);
  stream.Read(timeShift);
  stream.Read(timeScale);
  for (Ball& b : balls) {
    stream.Read(b.enabled);
    stream.Read(b.radius);
    for (float& s : b.spare) stream.Read(s);
    for (float& c : b.centre) stream.Read(c);
  }
}

void EffectMetaballs::Save(Stream& stream) const {
  EffectState::Save(stream);
  for (float s : size) stream.Write(s);
  for (int32_t c : capacity) stream.Write(c);
  stream.Write(showPoints);
  for (int32_t r : resolution) stream.Write(r);
  stream.Write(threshold);
  stream.Write(timeShift);
  stream.Write(timeScale);
  for (const Ball& b : balls) {
    stream.Write(b.enabled);
    stream.Write(b.radius);
    for (float s : b.spare) stream.Write(s);
    for (float c : b.centre) stream.Write(c);
  }
}

int EffectMetaballs::GetDiskUsed() const { return EffectState::GetDiskUsed() + 273; }

int EffectMetaballs::GetMemoryUsed() const {
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) +
         static_cast<int>(sizeof(EffectMetaballs));
}

std::unique_ptr<StringTree> EffectMetaballs::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const EffectMetaballs&>(o).EffectMetaballs::GetStringTree(true); },
        EffectMetaballs::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(EffectMetaballs::TYPE, GetName()));
  tree->SetChild(0, EffectState::GetStringTree(false));
  return tree;
}
