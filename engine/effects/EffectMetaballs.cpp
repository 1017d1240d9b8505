/*
 * Evaluates the summed field of up to eight balls on a regular grid and turns its iso surface into
 * triangles by marching cubes. Update runs the controllers first, then allocates or refills the
 * grid if sizes, capacities or resolutions have changed. Draw recomputes the field at the grid
 * points and sends the triangles through a sink to OpenGL. Both halves work on the same component
 * arrays and cube list, so ComputeField has to run before Polygonise, and m_valid gates them both.
 */
#include "engine/effects/EffectMetaballs.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/effects/MarchingCubesTables.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectMetaballs, EffectState)

namespace {

// Sizes are compared by bit pattern so that a NaN equals itself; with a float comparison it would
// count as changed at every update and force a reallocation each time.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

}  // namespace

// m_allocatedSize has no initialiser in the class, so it gets its starting value here. Parameter
// ids are computed from the first of each group, so the enumerators for x, y and z must stay
// consecutive.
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
    // Seven ids per ball: the radius of ball 2 is PARAM_BALLS + 14 + 1.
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

// The seven component pointers point into m_storage, so they are cleared with it; zero counts and
// m_valid keep the loops off the released arrays.
void EffectMetaballs::FreeGrid() {
  m_storage.reset();
  m_x = m_y = m_z = m_value = m_nx = m_ny = m_nz = nullptr;
  m_cubes.reset();
  m_pointCount = 0;
  m_cubeCount = 0;
  m_valid = false;
}

// Sizes both arrays from the capacities, not the resolutions. Expects that FreeGrid has run, and
// on failure leaves the grid in that same empty state.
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
  // A cell count of c needs c + 1 points: capacities of 64 give 65 x 65 x 65 = 274,625 points but
  // 262,144 cubes. The limit on points also keeps the cube count and every point index within 32
  // bits.
  const int64_t cubes = int64_t{capacity[0]} * capacity[1] * capacity[2];
  m_storage.reset(new (std::nothrow) float[7 * static_cast<size_t>(points)]);
  m_cubes.reset(new (std::nothrow) Cube[static_cast<size_t>(cubes)]);
  // One of the two allocations may have succeeded; FreeGrid releases it.
  if (!m_storage || !m_cubes) {
    FreeGrid();
    return false;
  }
  float* arrays[7];
  for (int a = 0; a < 7; ++a) arrays[a] = m_storage.get() + a * static_cast<size_t>(points);
  m_x = arrays[0];
  m_y = arrays[1];
  m_z = arrays[2];
  m_value = arrays[3];
  m_nx = arrays[4];
  m_ny = arrays[5];
  m_nz = arrays[6];
  return true;
}

// Lays out points and cubes for the current resolutions at the front of the arrays. The
// resolutions must not exceed the allocated capacities, which Update ensures by clamping; nothing
// here checks it.
void EffectMetaballs::FillGrid() {
  const int32_t nx = resolution[0], ny = resolution[1], nz = resolution[2];
  m_pointCount = 0;
  m_cubeCount = 0;
  m_valid = false;
  if (nx <= 0 || ny < 1 || nz <= 0) return;
  const int32_t n[3] = {nx, ny, nz};
  int64_t at = 0;
  for (int32_t i = 0; i <= nx; ++i)
    for (int32_t j = 0; j <= ny; ++j)
      for (int32_t k = 0; k <= nz; ++k, ++at) {
        const int32_t index[3] = {i, j, k};
        float position[3];
        // Centres the grid on the origin: with size 100 and 64 cells, index 0 lies at -50, 32 at 0
        // and 64 at 50.
        for (int a = 0; a < 3; ++a)
          position[a] = size[a] * static_cast<float>(index[a]) / static_cast<float>(n[a]) - size[a] / 2;
        m_x[at] = position[0];
        m_y[at] = position[1];
        m_z[at] = position[2];
        m_value[at] = m_nx[at] = m_ny[at] = m_nz[at] = 0;
      }
  // Matches the fill order above, k running fastest. At a resolution of 64 a step in k moves the
  // index by 1, in j by 65 and in i by 4,225.
  auto point = [&](int32_t i, int32_t j, int32_t k) { return (i * (ny + 1) + j) * (nz + 1) + k; };
  Cube* c = m_cubes.get();
  for (int32_t i = 0; i < nx; ++i)
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t k = 0; k < nz; ++k, ++c) {
        // The corner order is tied to the marching cubes tables: corner b sets bit b of the
        // configuration index in Polygonise, and the edge ends name corners by these numbers.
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

namespace {

// One ball's share of the field over n points. The arrays never overlap: telling the
// compiler so, and writing the 0.001 substitutes for exact zeros without a branch (adding 0
// leaves every other value as it is), lets the loop vectorise.
void AddBall(int n, const float* __restrict x, const float* __restrict y, const float* __restrict z,
             float* __restrict value, float* __restrict nx, float* __restrict ny, float* __restrict nz, float bx,
             float by, float bz, float r2) {
  for (int i = 0; i < n; ++i) {
    const float dx = x[i] - bx, dy = y[i] - by, dz = z[i] - bz;
    // d is the squared distance, so the field r2 / d is 1 exactly at the ball's radius. With
    // radius 10, a point 20 away gets 100 / 400 = 0.25.
    float d = dx * dx + dy * dy + dz * dz;
    d += static_cast<float>(d == 0.0f) * 0.001f;
    // The square of a tiny but nonzero d can underflow to zero, hence a second substitution.
    float e = d * d;
    e += static_cast<float>(e == 0.0f) * 0.001f;
    value[i] += r2 / d;
    const float g = r2 / e;
    // The vector points away from the centre and fades with the cube of the distance; at the
    // centre itself dx, dy and dz are zero and add nothing.
    nx[i] += dx * g;
    ny[i] += dy * g;
    nz[i] += dz * g;
  }
}

}  // namespace

bool EffectMetaballs::Update(float time) {
  m_time = time;
  EffectState::Update((time + timeShift) * timeScale);
  // Clamped after the controllers have run, because they may have just written a resolution.
  for (int a = 0; a < 3; ++a)
    if (resolution[a] > capacity[a]) resolution[a] = capacity[a];

  // A changed size needs no more memory, but the positions depend on it, so it takes the same path
  // and ends in FillGrid.
  bool reallocate = !m_storage || !m_cubes;
  for (int a = 0; a < 3; ++a)
    reallocate = reallocate || Bits(size[a]) != m_allocatedSize[a] || capacity[a] != m_allocatedCapacity[a];
  if (reallocate) {
    // The old grid goes first, so that two grids are never held at once.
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
  const int64_t count = m_valid ? m_pointCount : 0;
  float cx[BALL_COUNT], cy[BALL_COUNT], cz[BALL_COUNT], s[BALL_COUNT];
  int active = 0;
  for (const Ball& ball : balls) {
    // Packs the enabled balls to the front, so the loop over points has no test per ball. Squaring
    // makes the sign of the radius irrelevant.
    if (ball.enabled != 1) continue;
    cx[active] = ball.centre[0];
    cy[active] = ball.centre[1];
    cz[active] = ball.centre[2];
    s[active] = ball.radius * ball.radius;
    ++active;
  }
  // Blocks of points that stay in the first-level cache while every ball adds its share, in
  // ball order; the inner loop runs over plain arrays.
  constexpr int64_t BLOCK = 1024;
  for (int64_t first = 0; first < count; first += BLOCK) {
    // 1,024 points in seven float arrays take 28 KB. The last block is shorter: 274,625 points
    // leave 193 after 268 full blocks.
    const int n = static_cast<int>(first + BLOCK < count ? BLOCK : count - first);
    // AddBall only adds, so last frame's sums must be cleared; with no enabled ball the field
    // stays zero.
    std::fill_n(m_value + first, n, 0.0f);
    std::fill_n(m_nx + first, n, 0.0f);
    std::fill_n(m_ny + first, n, 0.0f);
    std::fill_n(m_nz + first, n, 0.0f);
    for (int b = 0; b < active; ++b)
      AddBall(n, m_x + first, m_y + first, m_z + first, m_value + first, m_nx + first, m_ny + first, m_nz + first,
              cx[b], cy[b], cz[b], s[b]);
  }
}

void EffectMetaballs::Polygonise(MetaballSink& sink) const {
  if (!m_valid) return;
  const Cube* const cubes = m_cubes.get();
  const float iso = threshold;
  float edgePoint[12][3];
  float edgeNormal[12][3];
  for (int64_t c = 0; c < m_cubeCount; ++c) {
    const int32_t* corner = cubes[c].corner;
    int index = 0;
    // A bit is set for a corner below the threshold. A cube entirely on one side gets 0 or 255 and
    // yields no triangles.
    for (int b = 0; b < 8; ++b)
      if (m_value[corner[b]] < iso) index |= 1 << b;
    const int mask = MARCHING_CUBES_EDGES[index];
    // Only the empty configurations have no edges; 85 and 170 cross all twelve.
    if (mask == 0) continue;
    for (int e = 0; e < 12; ++e) {
      if (!(mask & (1 << e))) continue;
      const int32_t a = corner[MARCHING_CUBES_EDGE_ENDS[e][0]];
      const int32_t b = corner[MARCHING_CUBES_EDGE_ENDS[e][1]];
      // A crossed edge has one end below the threshold and the other not, so the divisor is not
      // zero. With threshold 1 and values 0.5 and 3, f is 0.5 / 2.5 = 0.2, a fifth of the way from
      // a to b.
      const float f = (iso - m_value[a]) / (m_value[b] - m_value[a]);
      edgePoint[e][0] = m_x[a] + f * (m_x[b] - m_x[a]);
      edgePoint[e][1] = m_y[a] + f * (m_y[b] - m_y[a]);
      edgePoint[e][2] = m_z[a] + f * (m_z[b] - m_z[a]);
      edgeNormal[e][0] = m_nx[a] + f * (m_nx[b] - m_nx[a]);
      edgeNormal[e][1] = m_ny[a] + f * (m_ny[b] - m_ny[a]);
      edgeNormal[e][2] = m_nz[a] + f * (m_nz[b] - m_nz[a]);
    }
    // Each triangle p, q, r of the table goes out as p, r, q: front faces face away from
    // the balls.
    const int8_t* row = MARCHING_CUBES_TRIANGLES[index];
    // A row holds up to five triangles as edge numbers, ended early by a negative entry. Only
    // edges set in the mask were computed for this cube; the other slots hold stale data.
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
    // The normal goes first because glVertex takes the normal that is current at the call.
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
    for (int64_t i = 0; i < m_pointCount; ++i) glVertex3f(m_x[i], m_y[i], m_z[i]);
    glEnd();
  }
  return true;
}

// Only sets the fields, in the order Save writes them. The grid follows at the next Update, which
// compares them with what it was built for.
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

// 49 bytes for the settings, showPoints taking one of them, plus 8 balls of 28 bytes: 49 + 224 =
// 273. Change it together with Load and Save.
int EffectMetaballs::GetDiskUsed() const { return EffectState::GetDiskUsed() + 273; }

// The whole object already contains its base part, so sizeof(EffectState) is taken off before the
// full size is added.
int EffectMetaballs::GetMemoryUsed() const {
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) +
         static_cast<int>(sizeof(EffectMetaballs));
}

// The collapsed node carries a callback that expands it later. Its qualified call bypasses virtual
// dispatch, so a derived class still gets this class's own level.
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
