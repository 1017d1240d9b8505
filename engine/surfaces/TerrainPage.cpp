/*
 * Draws a square page of terrain heights at a level of detail that follows the camera. A quadtree
 * of blocks, each with three by three vertices, covers the page; the children of block i are 4i +
 * 1 to 4i + 4. Draw starts from the ring of blocks left by the last frame, merges and splits them
 * against the screen tolerance, enables vertices whose height error would show, and cuts the
 * visible blocks into triangles at the enabled vertices. Links between vertices make neighbouring
 * blocks and linked pages split at the same points. Construction and loading both end in
 * BuildDerivedData, which sets up this state.
 */
#include "engine/surfaces/TerrainPage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Intersection.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_CLASS(TerrainPage, TriMesh)

namespace {

constexpr float kMax = std::numeric_limits<float>::max();
// Marks a grid vertex without an output slot in m_lookup. BuildTriangles refills the table with
// it, and EmitTriangle replaces it at the vertex's first use.
constexpr uint16_t kNone = 0xFFFF;

float Square(float v) { return v * v; }

}  // namespace

// ---- vertices ----

void PageVertex::Enable() {
  // The flag goes up before the links are followed: border vertices of two linked pages point at
  // each other, and the recursion would not end otherwise.
  enabled = true;
  if (dependentA && !dependentA->enabled) dependentA->Enable();
  if (dependentB && !dependentB->enabled) dependentB->Enable();
}

void PageVertex::Disable() {
  // Lowered first for the same reason as in Enable. The vertices this one leans on go down too,
  // even if others still lean on them, so a frame's disabling has to come before its enabling.
  enabled = false;
  if (dependentA && dependentA->enabled) dependentA->Disable();
  if (dependentB && dependentB->enabled) dependentB->Disable();
}

// ---- construction ----

bool TerrainPage::IsValidSize(int size) {
  if (size < MIN_SIZE || size > MAX_SIZE) return false;
  // The cell count per side must be a power of two so that blocks halve evenly down to stride 1.
  // Size 5 gives 4 & 3 = 0 and passes; size 6 gives 5 & 4 = 4 and fails.
  const int n = size - 1;
  return (n & (n - 1)) == 0;
}

TerrainPage::TerrainPage() = default;

TerrainPage::TerrainPage(int size, std::vector<uint16_t> heights, float originX, float originY, float minElevation,
                         float maxElevation, float spacing)
    : TerrainPage() {
  const bool valid = IsValidSize(size) && heights.size() == static_cast<size_t>(size * size) && std::isfinite(spacing) &&
                     spacing > 0.0f && std::isfinite(minElevation) && std::isfinite(maxElevation);
  // Rejected input leaves the page as the default constructor made it, without blocks, and nothing
  // is reported to the caller.
  if (!valid) return;
  // The containers are sized for the finest mesh: size 5 has 16 cells, so 25 vertices, 32
  // triangles and 96 indices. A rebuild fills only the leading part it needs.
  const int cells = (size - 1) * (size - 1);
  SmartVector2fDataContainer* texcoords[TEXCOORD_SETS] = {new SmartVector2fDataContainer(size * size),
                                                          new SmartVector2fDataContainer, new SmartVector2fDataContainer,
                                                          new SmartVector2fDataContainer};
  SetArrays(size * size, new SmartVector3fDataContainer(size * size), new SmartVector3fDataContainer,
            new SmartColorRGBDataContainer, texcoords, new SmartVector2fDataContainer, 2 * cells,
            new SmartIntDataContainer(6 * cells), new SmartIntDataContainer);
  m_size = static_cast<uint16_t>(size);
  m_heights = std::move(heights);
  m_originX = originX;
  m_originY = originY;
  m_minElevation = minElevation;
  m_maxElevation = maxElevation;
  m_spacing = spacing;
  BuildDerivedData();
}

TerrainPage::~TerrainPage() = default;

// Clears everything first, so that when the size and the heights disagree the page is left without
// blocks, which the drawing steps check for. Both callers have made sure that the spacing is above
// zero before the division here.
void TerrainPage::BuildDerivedData() {
  m_blocks.clear();
  m_queue.clear();
  m_lookup.clear();
  m_vertices.clear();
  m_front = m_rear = m_count = m_toVisit = 0;
  if (!IsValidSize(m_size) || m_heights.size() != static_cast<size_t>(m_size) * m_size) return;
  m_inverseSpacing = 1.0f / m_spacing;
  m_textureStep = 1.0f / static_cast<float>(m_size - 1);
  // The factor is 1 / 65535, so the full range of a 16-bit height spans the distance from the
  // minimum to the maximum elevation.
  m_heightScale = (m_maxElevation - m_minElevation) * 1.5259022e-5f;
  m_screenTolerance = 1.0f;
  // A negative value means that no tolerance has been worked out yet; SimplifyForView looks for
  // exactly -1.
  m_squaredTolerance = -1.0f;
  m_rebuildNeeded = true;
  const size_t grid = static_cast<size_t>(m_size) * m_size;
  m_lookup.assign(grid, kNone);
  m_vertices.assign(grid, PageVertex());

  // Number of blocks in the full quadtree: size 5 gives 5 * 3 / 3 = 5, the root and its four
  // children.
  m_blocks.assign(static_cast<size_t>(m_size * (m_size - 2) / 3), PageBlock());
  // Positions and strides must be set for the whole tree before the deltas, which read them; the
  // bound below then needs the root's finished box.
  InitializeBlock(0, 0, 0, (m_size - 1) / 2, true);
  ComputeBlockDeltas(0);
  const PageBlock& root = m_blocks[0];
  m_modelBound.center = (root.boxMin + root.boxMax) * 0.5f;
  m_modelBound.radius = (root.boxMax - root.boxMin).Length() * 0.5f;

  const int blocks = GetBlockQuantity();
  // The ring holds as many entries as there are leaves: 21 blocks give 21 - 5 = 16. The root alone
  // is queued as the starting point for the first refinement.
  m_queue.assign(static_cast<size_t>(blocks - blocks / 4), 0);
  Push(0);
}

// ---- heights ----

float TerrainPage::GetVertexHeight(int c, int r) const {
  if (c < 0 || r < 0 || c >= m_size || r >= m_size) return kMax;
  return Height(c + m_size * r);
}

// Interpolates on the finest triangulation, whatever is drawn at the moment. The range is half
// open, because the cell's right and lower neighbours are read: a point on the last row or column
// gets kMax, like one outside.
float TerrainPage::GetHeight(float x, float y) const {
  const float fx = (x - m_originX) * m_inverseSpacing, fy = (y - m_originY) * m_inverseSpacing;
  const float last = static_cast<float>(m_size - 1);
  // Written so that NaN falls outside too.
  if (m_size == 0 || !(fx >= 0.0f && fy >= 0.0f && fx < last && fy < last)) return kMax;
  const int c = static_cast<int>(fx), r = static_cast<int>(fy);
  const float dx = fx - static_cast<float>(c), dy = fy - static_cast<float>(r);
  const int i = c + m_size * r;
  const float h00 = Height(i), h10 = Height(i + 1), h01 = Height(i + m_size), h11 = Height(i + m_size + 1);
  // The cell diagonal alternates like the finest mesh: from h00 to h11 where c + r is even, from
  // h10 to h01 where it is odd. In an even cell, dx = 0.5 and dy = 0.25 give 0.5 h00 + 0.25 h10 +
  // 0.25 h11.
  if (((c + r) & 1) == 0) {
    if (dx - dy > 0.0f) return h00 * (1.0f - dx) + h10 * (dx - dy) + h11 * dy;
    return h00 * (1.0f - dy) + h01 * (dy - dx) + h11 * dx;
  }
  if (dx + dy <= 1.0f) return h00 * (1.0f - dx - dy) + h10 * dx + h01 * dy;
  return h10 * (1.0f - dy) + h01 * (1.0f - dx) + h11 * (dx + dy - 1.0f);
}

// ---- blocks ----

void TerrainPage::GetBlockVertices(const PageBlock& b, int v[9]) const {
  // Numbers the vertices row by row: 0, 2, 6 and 8 are the corners, 4 the centre and 1, 3, 5, 7
  // the edge middles. In a page of size 5, the block at x = 2, y = 0 with stride 1 has its centre
  // at 2 + 1 + 5 = 8.
  const int o = b.x + m_size * b.y, s = b.stride;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) v[3 * j + i] = o + i * s + j * s * m_size;
}

// Places a block and its subtree; x and y are its first corner and stride is half its side. An
// edge middle shared by two blocks is the top or right of one and the bottom or left of the other,
// so using link A for the former and B for the latter keeps the two blocks from overwriting each
// other's link.
void TerrainPage::InitializeBlock(int index, int x, int y, int stride, bool even) {
  PageBlock& b = m_blocks[static_cast<size_t>(index)];
  b.x = static_cast<uint8_t>(x);
  b.y = static_cast<uint8_t>(y);
  b.stride = static_cast<uint8_t>(stride);
  b.flags = even ? PageBlock::EVEN : 0;
  // The widest interval, which settles nothing and sends each vertex to the exact test.
  // RefineBlockQueue computes intervals only for children and siblings, so the root keeps this
  // one.
  b.low = 0.0f;
  b.high = kMax;
  int v[9];
  GetBlockVertices(b, v);
  auto at = [this, &v](int k) { return &m_vertices[static_cast<size_t>(v[k])]; };
  // Top (1,0) and right (2,1) lean on the centre through A, left (0,1) and bottom (1,2)
  // through B; the centre on the corners of the split diagonal.
  at(1)->dependentA = at(4);
  at(5)->dependentA = at(4);
  at(3)->dependentB = at(4);
  at(7)->dependentB = at(4);
  at(4)->dependentA = even ? at(6) : at(0);
  at(4)->dependentB = even ? at(2) : at(8);
  // Children alternate between even and odd so that their split diagonals join the parent's edge
  // middles. A child's centre therefore leans on vertices one level coarser.
  if (stride > 1) {
    const int half = stride / 2;
    InitializeBlock(4 * index + 1, x, y, half, true);
    InitializeBlock(4 * index + 2, x + stride, y, half, false);
    InitializeBlock(4 * index + 3, x, y + stride, half, false);
    InitializeBlock(4 * index + 4, x + stride, y + stride, half, true);
  }
}

void TerrainPage::ComputeBlockDeltas(int index) {
  PageBlock& b = m_blocks[static_cast<size_t>(index)];
  int v[9];
  GetBlockVertices(b, v);
  float h[9];
  for (int k = 0; k < 9; ++k) h[k] = Height(v[k]);
  const float x0 = m_originX + m_spacing * b.x, y0 = m_originY + m_spacing * b.y;
  const float extent = m_spacing * 2.0f * b.stride;
  // The squared height error of leaving the vertex out, measured against the middle of the edge
  // that would replace it. Ends at 10 and 14 with a vertex at 15 give (12 - 15)^2 = 9.
  b.delta[PageBlock::TOP] = Square((h[0] + h[2]) * 0.5f - h[1]);
  b.delta[PageBlock::RIGHT] = Square((h[2] + h[8]) * 0.5f - h[5]);
  b.delta[PageBlock::BOTTOM] = Square((h[6] + h[8]) * 0.5f - h[7]);
  b.delta[PageBlock::LEFT] = Square((h[0] + h[6]) * 0.5f - h[3]);
  b.delta[PageBlock::CENTER] = b.Even() ? Square((h[2] + h[6]) * 0.5f - h[4]) : Square((h[0] + h[8]) * 0.5f - h[4]);
  b.deltaMax = *std::max_element(b.delta, b.delta + 5);
  float zMin, zMax;
  if (b.stride == 1) {
    zMin = *std::min_element(h, h + 9);
    zMax = *std::max_element(h, h + 9);
  } else {
    zMin = kMax;
    zMax = -kMax;
    // Children are finished first, because deltaMax and the height range are gathered from them. A
    // block's deltaMax is thus never below that of a descendant, and its box covers heights that
    // its own nine vertices skip.
    for (int c = 1; c <= 4; ++c) {
      ComputeBlockDeltas(4 * index + c);
      const PageBlock& child = m_blocks[static_cast<size_t>(4 * index + c)];
      b.deltaMax = std::max(b.deltaMax, child.deltaMax);
      zMin = std::min(zMin, child.boxMin.z);
      zMax = std::max(zMax, child.boxMax.z);
    }
  }
  b.boxMin = {x0, y0, zMin};
  b.boxMax = {x0 + extent, y0 + extent, zMax};
}

// Bounds the exact vertex test over the whole box. That test needs a vertex when delta > tau / f,
// where f = h / (h + z)^2 and h and z are squared horizontal and vertical distances. A delta below
// low fails for every point of the box, and one above high passes.
void TerrainPage::ComputeInterval(PageBlock& b, const Vector3& eye, float tau) const {
  if (tau <= 0.0f) {
    b.low = 0.0f;
    b.high = kMax;
    return;
  }
  float zNear = 0.0f;
  if (eye.z < b.boxMin.z) zNear = Square(b.boxMin.z - eye.z);
  else if (eye.z > b.boxMax.z) zNear = Square(eye.z - b.boxMax.z);
  const float zFar = std::max(Square(eye.z - b.boxMin.z), Square(eye.z - b.boxMax.z));
  float hNear = 0.0f, hFar = 0.0f;
  const float e[2] = {eye.x, eye.y}, lo[2] = {b.boxMin.x, b.boxMin.y}, hi[2] = {b.boxMax.x, b.boxMax.y};
  for (int k = 0; k < 2; ++k) {
    const float toMin = Square(e[k] - lo[k]), toMax = Square(e[k] - hi[k]);
    if (e[k] < lo[k]) {
      hNear += toMin;
      hFar += toMax;
    } else if (e[k] > hi[k]) {
      hNear += toMax;
      hFar += toMin;
    } else {
      hFar += std::max(toMin, toMax);
    }
  }
  // For a fixed h, f falls as z grows, so its smallest value uses zFar and its largest zNear. For
  // a fixed z it rises until h = z and falls after that, so its smallest value lies at one end of
  // the h range.
  auto f = [](float h, float z) { return h + z <= 0.0f ? kMax : h / Square(h + z); };
  const float fSmall = std::min(f(hNear, zFar), f(hFar, zFar));
  float fLarge;
  // The largest value is at hNear if f only falls over the range, at hFar if it only rises, and
  // otherwise at the peak h = z, where f is 1 / (4z). With hNear = 1, hFar = 9 and zNear = 4 the
  // peak is 1/16, so low is 16 tau.
  if (hNear >= zNear) fLarge = f(hNear, zNear);
  else if (hFar <= zNear) fLarge = f(hFar, zNear);
  else fLarge = zNear <= 0.0f ? kMax : 0.25f / zNear;
  b.low = tau / fLarge;
  b.high = fSmall <= 0.0f ? kMax : tau / fSmall;
}

void TerrainPage::ComputeIntervalNear(PageBlock& b, const Vector3& eye, const Vector3& direction, float tau) const {
  if (tau <= 0.0f) {
    b.low = 0.0f;
    b.high = kMax;
    return;
  }
  const float s = b.stride * m_spacing;
  const float px = m_originX + m_spacing * b.x, py = m_originY + m_spacing * b.y;
  const float corners[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
  float smallest = kMax, largest = 0.0f;
  for (const auto& c : corners) {
    const float d = std::fabs((px + c[0] - eye.x) * direction.x + (py + c[1] - eye.y) * direction.y);
    smallest = std::min(smallest, d);
    largest = std::max(largest, d);
  }
  b.low = tau * smallest;
  b.high = tau * largest;
}

void TerrainPage::TestBlockVisibility(PageBlock& b, const Camera& camera) const {
  // Set whatever the outcome, so that a refinement which meets the block again does not repeat the
  // test.
  b.flags |= PageBlock::TESTED;
  // The box in world space, through the page's world transform.
  const Vector3 c = (b.boxMin + b.boxMax) * 0.5f, e = (b.boxMax - b.boxMin) * 0.5f;
  OrientedBox box;
  box.center = worldTranslate + worldScale * (worldRotate * c);
  for (int k = 0; k < 3; ++k) box.axis[k] = Vector3(worldRotate(0, k), worldRotate(1, k), worldRotate(2, k));
  // Extents are lengths, so a negative world scale must not turn them negative.
  const float s = std::fabs(worldScale);
  box.extent[0] = s * e.x;
  box.extent[1] = s * e.y;
  box.extent[2] = s * e.z;
  Frustum frustum;
  float nearDistance, farDistance, left, right, top, bottom;
  camera.GetFrustum(nearDistance, farDistance, left, right, top, bottom);
  frustum.origin = camera.GetLocation();
  frustum.left = camera.GetLeft();
  frustum.up = camera.GetUp();
  frustum.direction = camera.GetDirection();
  frustum.leftBound = right;
  frustum.upBound = top;
  frustum.nearDistance = nearDistance;
  frustum.farDistance = farDistance;
  frustum.Update();
  if (Frustum::TestIntersection(frustum, box)) b.flags |= PageBlock::VISIBLE;
  else b.flags &= static_cast<uint8_t>(~PageBlock::VISIBLE);
}

// Settles a vertex by the block's interval where that is enough and measures the distance from the
// eye to the vertex only for deltas in between.
void TerrainPage::EnableNeededVertices(const PageBlock& b, const Vector3& eye, const Vector3& direction,
                                       bool nearView) {
  int v[9];
  GetBlockVertices(b, v);
  // Delta order: top, right, bottom, left, centre.
  const int which[5] = {1, 5, 7, 3, 4};
  const float tau = m_squaredTolerance;
  for (int k = 0; k < 5; ++k) {
    const float delta = b.delta[k];
    if (b.low > delta) continue;
    PageVertex& vertex = m_vertices[static_cast<size_t>(v[which[k]])];
    if (delta > b.high) {
      if (!vertex.enabled) vertex.Enable();
    } else if (!vertex.enabled) {
      const int index = v[which[k]];
      const float dx = eye.x - (m_originX + m_spacing * (index % m_size));
      const float dy = eye.y - (m_originY + m_spacing * (index / m_size));
      bool needed;
      if (nearView) {
        needed = Square(dx * direction.x + dy * direction.y) * tau < delta;
      } else {
        const float dz = eye.z - Height(index);
        const float h = dx * dx + dy * dy, r = h + dz * dz;
        // The condition delta > tau * r^2 / h without its division, so a vertex straight below the
        // eye, where h is 0, needs no special case: it is not enabled by this test.
        needed = r * r * tau < h * delta;
      }
      if (needed) vertex.Enable();
    }
  }
  const int diagonal[2][2] = {{0, 8}, {2, 6}};
  // The ends of the split diagonal are enabled even when no error asks for it. They are edge
  // middles of the parent, so a coarser neighbour has to split there to meet this block without a
  // gap.
  for (int k : diagonal[b.Even() ? 1 : 0]) {
    PageVertex& corner = m_vertices[static_cast<size_t>(v[k])];
    if (!corner.enabled) corner.Enable();
  }
}

void TerrainPage::DisableBlockVertices(const PageBlock& b) {
  int v[9];
  GetBlockVertices(b, v);
  for (int k : v)
    if (m_vertices[static_cast<size_t>(k)].enabled) m_vertices[static_cast<size_t>(k)].Disable();
}

// ---- queue ----

bool TerrainPage::Push(int block) {
  // A full ring refuses: valid runs never need more than the leaf count.
  if (m_queue.empty() || m_count == static_cast<int>(m_queue.size())) return false;
  // Front and rear are equal both when the ring is empty and when it is full; m_count tells the
  // two apart.
  m_queue[static_cast<size_t>(m_rear)] = static_cast<uint16_t>(block);
  if (++m_rear == static_cast<int>(m_queue.size())) m_rear = 0;
  ++m_count;
  return true;
}

// Does not check for an empty ring; callers must know that m_count is above zero.
int TerrainPage::Pop() {
  const int block = m_queue[static_cast<size_t>(m_front)];
  if (++m_front == static_cast<int>(m_queue.size())) m_front = 0;
  --m_count;
  return block;
}

int TerrainPage::GetQueuedBlock(int i) const {
  if (i < 0 || i >= m_count) return -1;
  int at = m_front + i;
  if (at >= static_cast<int>(m_queue.size())) at -= static_cast<int>(m_queue.size());
  return m_queue[static_cast<size_t>(at)];
}

// Prepares a frame: the queued blocks stay as the starting point, but lose their marks and their
// enabled vertices. It must run before RefineBlockQueue, which visits nothing while m_toVisit is
// zero.
void TerrainPage::ResetBlockQueue() {
  m_toVisit = m_count;
  for (int i = 0; i < m_count; ++i) {
    PageBlock& b = m_blocks[static_cast<size_t>(GetQueuedBlock(i))];
    if (b.flags & (PageBlock::DONE | PageBlock::VISIBLE | PageBlock::TESTED)) {
      DisableBlockVertices(b);
      b.flags &= PageBlock::EVEN;
    }
  }
}

// Goes round the ring until no block is left to visit. m_toVisit counts the queued blocks without
// DONE, and each push or pop below has to keep it so. Merged parents and new children count as
// unvisited, so one call can move several levels up or down.
void TerrainPage::RefineBlockQueue(const Camera& camera, const Vector3& eye, const Vector3& direction,
                                   bool nearView) {
  const float tau = m_squaredTolerance;
  auto interval = [&](PageBlock& b) {
    if (nearView) ComputeIntervalNear(b, eye, direction, tau);
    else ComputeInterval(b, eye, tau);
  };
  const int blocks = GetBlockQuantity();
  while (m_toVisit > 0 && m_count > 0) {
    const int index = Pop();
    PageBlock& b = m_blocks[static_cast<size_t>(index)];
    // Finished blocks only move to the back, which keeps the ring's order and brings the next
    // unvisited block to the front.
    if (b.flags & PageBlock::DONE) {
      Push(index);
      continue;
    }
    --m_toVisit;

    // Four siblings queued one after another, none with an error that can show: their
    // parent takes their place.
    if (index > 0 && (index - 1) % 4 == 0 && m_count >= 3) {
      // The first sibling is already popped, so the other three would be entries 0 to 2. With
      // index 5 and third 8, both (5 - 1) / 4 and (8 - 1) / 4 give parent 1, so the four stand
      // together.
      const int third = GetQueuedBlock(2);
      if (third > 0 && (third - 1) / 4 == (index - 1) / 4) {
        bool merge = true;
        for (int k = 0; k < 4 && merge; ++k) {
          PageBlock& sibling = m_blocks[static_cast<size_t>(index + k)];
          interval(sibling);
          // The opposite of the split test below on the same intervals, so a parent merged here is
          // not split again in the same pass.
          merge = !(sibling.deltaMax > sibling.low);
        }
        if (merge) {
          for (int k = 0; k < 3; ++k) {
            PageBlock& sibling = m_blocks[static_cast<size_t>(Pop())];
            // A sibling that was already visited has left m_toVisit before and must not be
            // subtracted twice.
            if (!(sibling.flags & PageBlock::DONE)) --m_toVisit;
            sibling.flags &= PageBlock::EVEN;
          }
          Push((index - 1) / 4);
          ++m_toVisit;
          continue;
        }
      }
    }

    if (!(b.flags & PageBlock::TESTED)) TestBlockVisibility(b, camera);
    // Blocks out of view are not split, however large their error, since they produce no
    // triangles.
    if (b.stride > 1 && b.Visible() && 4 * index + 4 < blocks) {
      bool split = false;
      for (int c = 1; c <= 4 && !split; ++c) {
        PageBlock& child = m_blocks[static_cast<size_t>(4 * index + c)];
        interval(child);
        split = child.deltaMax > child.low;
      }
      // The children take the block's slot and three more; the ring holds the leaf count,
      // so a valid queue always has room.
      if (split && m_count + 4 <= GetQueueCapacity()) {
        for (int c = 1; c <= 4; ++c) Push(4 * index + c);
        m_toVisit += 4;
        continue;
      }
    }
    b.flags |= PageBlock::DONE;
    Push(index);
  }
}

void TerrainPage::EnableBlockVertices(const Vector3& eye, const Vector3& direction, bool nearView) {
  for (int i = 0; i < m_count; ++i) {
    const PageBlock& b = m_blocks[static_cast<size_t>(GetQueuedBlock(i))];
    if (b.Visible()) EnableNeededVertices(b, eye, direction, nearView);
  }
}

// Remembers the pixel tolerance even when there is no camera or the denominator is not positive;
// the squared tolerance then keeps its previous value.
void TerrainPage::SetScreenTolerance(const Renderer& renderer, float pixels) {
  m_screenTolerance = pixels;
  SmartPointer<Camera> camera = renderer.GetCamera();
  if (!camera) return;
  float nearDistance, farDistance, left, right, top, bottom;
  camera->GetFrustum(nearDistance, farDistance, left, right, top, bottom);
  const float denominator = static_cast<float>(renderer.GetWidth()) * nearDistance;
  // Twice right over the width is one pixel on the near plane, and dividing by the near distance
  // makes it a slope. With right = 0.5, near = 1, width 1000 and 2 pixels the slope is 0.002 and
  // the stored square 0.000004.
  if (denominator > 0.0f) m_squaredTolerance = Square(2.0f * right * pixels / denominator);
}

void TerrainPage::SimplifyForView(const Renderer& renderer, const Vector3& eye, const Vector3& direction,
                                  bool nearView) {
  SmartPointer<Camera> camera = renderer.GetCamera();
  if (!camera || m_blocks.empty()) return;
  if (m_squaredTolerance == -1.0f) SetScreenTolerance(renderer, m_screenTolerance);
  RefineBlockQueue(*camera, eye, direction, nearView);
  EnableBlockVertices(eye, direction, nearView);
  m_rebuildNeeded = true;
}

bool TerrainPage::TestVisibility(const Camera& camera) {
  if (m_blocks.empty()) return false;
  TestBlockVisibility(m_blocks[0], camera);
  const bool visible = m_blocks[0].Visible();
  // The marks are dropped again so that the next refinement tests the root itself rather than
  // relying on this result.
  m_blocks[0].flags &= PageBlock::EVEN;
  return visible;
}

// ---- triangles ----

void TerrainPage::BuildTriangles() {
  // The quantities drop to zero before anything else, so a page without blocks or with no visible
  // block ends with nothing to draw. The containers keep their full length; only the shown
  // quantities change.
  m_rebuildNeeded = false;
  std::fill(m_lookup.begin(), m_lookup.end(), kNone);
  m_vertexQuantity = 0;
  SetShownTriangleQuantity(0);
  m_outVertexCount = m_outTriangleCount = 0;
  if (m_blocks.empty()) return;
  const int grid = m_size * m_size, indices = 6 * (m_size - 1) * (m_size - 1);
  // Foreign or short containers (a stream may link any) are replaced, and per-vertex arrays
  // too short for the grid are dropped, so that neither the writes below nor the draw
  // read or write past a container.
  auto fits = [grid](const auto* c) { return !HasElements(c) || c->GetCount() >= grid; };
  bool replaced = !IsDrawable() || GetPrimitiveType() != TRIANGLES || !fits(GetNormals()) || !fits(GetColors()) ||
                  !fits(GetTexcoordsB()) || HasElements(GetGroups());
  for (int set = 1; set < TEXCOORD_SETS; ++set) replaced = replaced || !fits(GetTexcoords(set));
  SmartVector3fDataContainer* vertices = GetVertices();
  if (!vertices || vertices->GetCount() < grid) vertices = new SmartVector3fDataContainer(grid), replaced = true;
  SmartVector2fDataContainer* texcoords0 = GetTexcoords(0);
  if (!texcoords0 || texcoords0->GetCount() < grid) texcoords0 = new SmartVector2fDataContainer(grid), replaced = true;
  SmartIntDataContainer* index = GetIndices();
  if (!index || index->GetCount() < indices) index = new SmartIntDataContainer(indices), replaced = true;
  if (replaced) {
    auto keep = [&fits](auto* c) { return fits(c) ? c : nullptr; };
    SmartVector2fDataContainer* sets[TEXCOORD_SETS] = {texcoords0, keep(GetTexcoords(1)), keep(GetTexcoords(2)),
                                                       keep(GetTexcoords(3))};
    SetPrimitiveType(TRIANGLES);
    // The bound stays the one of the block boxes, as after a load.
    const Sphere bound = m_modelBound;
    SetArrays(grid, vertices, keep(GetNormals()), keep(GetColors()), sets, keep(GetTexcoordsB()), 0, index, nullptr);
    m_modelBound = bound;
  }
  m_outVertices = vertices->GetElements().data();
  m_outTexcoords = texcoords0->GetElements().data();
  m_outIndices = index->GetElements().data();
  for (int i = 0; i < m_count; ++i) {
    const PageBlock& b = m_blocks[static_cast<size_t>(GetQueuedBlock(i))];
    if (b.Visible()) EmitBlockTriangles(b);
  }
  m_vertexQuantity = m_outVertexCount;
  SetShownTriangleQuantity(m_outTriangleCount);
  // The raw pointers serve EmitTriangle during this call only; a later replacement of the
  // containers would leave them dangling.
  m_outVertices = nullptr;
  m_outTexcoords = nullptr;
  m_outIndices = nullptr;
}

// Two right triangles that share the split diagonal as hypotenuse: c02 to c20 in even blocks, c00
// to c22 in odd ones. EmitTriangle expects the right-angled corner first.
void TerrainPage::EmitBlockTriangles(const PageBlock& b) {
  const int o = b.x + m_size * b.y, s = b.stride;
  const int c00 = o, c20 = o + 2 * s, c02 = o + 2 * s * m_size, c22 = o + 2 * s * (m_size + 1);
  if (b.Even()) {
    EmitTriangle(c00, c02, c20);
    EmitTriangle(c22, c20, c02);
  } else {
    EmitTriangle(c20, c00, c22);
    EmitTriangle(c02, c22, c00);
  }
}

// Splits the triangle at the middle of its hypotenuse l to r for as long as that vertex is
// enabled. A triangle across the hypotenuse tests the same vertex, so both sides split or neither
// does. The recursion stops at the first disabled middle, which is why Enable must also raise the
// vertices a finer one leans on.
void TerrainPage::EmitTriangle(int t, int l, int r) {
  const bool between = (l <= t && t < r) || (r <= t && t < l);
  // With legs along the grid this picks the horizontal one, whose index difference is its length
  // in cells; at 1 no vertex lies between. In a page of size 5, t = 11, l = 6, r = 10 gives |11 -
  // 10| = 1 and ends the split. Slanted legs give more than 1, and their hypotenuse does have a
  // middle vertex.
  const int d = between ? std::abs(t - l) : std::abs(t - r);
  const int m = (l + r) / 2;
  if (d > 1 && m_vertices[static_cast<size_t>(m)].enabled) {
    // The middle becomes the right-angled corner of both halves, and the old legs become their
    // hypotenuses.
    EmitTriangle(m, t, l);
    EmitTriangle(m, r, t);
    return;
  }
  // Each triangle's slots: at most size^2 vertices and 2 (size - 1)^2 triangles, the
  // containers' lengths.
  const int maxTriangles = 2 * (m_size - 1) * (m_size - 1);
  if (m_outTriangleCount >= maxTriangles) return;
  for (int k : {t, r, l}) {
    uint16_t& slot = m_lookup[static_cast<size_t>(k)];
    // A vertex shared by several triangles is written once; later triangles reuse its slot.
    if (slot != kNone) continue;
    const int c = k % m_size, row = k / m_size;
    m_outVertices[m_outVertexCount] = {m_originX + c * m_spacing, m_originY + row * m_spacing, Height(k)};
    m_outTexcoords[m_outVertexCount] = {c * m_textureStep, row * m_textureStep};
    slot = static_cast<uint16_t>(m_outVertexCount++);
  }
  m_outIndices[3 * m_outTriangleCount] = m_lookup[static_cast<size_t>(t)];
  m_outIndices[3 * m_outTriangleCount + 1] = m_lookup[static_cast<size_t>(r)];
  m_outIndices[3 * m_outTriangleCount + 2] = m_lookup[static_cast<size_t>(l)];
  ++m_outTriangleCount;
}

// ---- neighbours ----

void TerrainPage::LinkNextRow(TerrainPage& next) {
  // Only pages of equal size, both with vertices, can be linked, since row entries are paired one
  // to one; other pairs are silently left alone.
  if (next.m_size != m_size || m_vertices.empty() || next.m_vertices.empty()) return;
  // The page corners are left out, as they are no block's edge middle. Within a page the last row
  // uses only link B and the first row only link A, so the links set here overwrite none of those.
  for (int i = 1; i + 1 < m_size; ++i) {
    PageVertex& mine = GetVertex(i, m_size - 1);
    PageVertex& theirs = next.GetVertex(i, 0);
    mine.dependentA = &theirs;
    theirs.dependentB = &mine;
  }
}

// The same pairing across columns with the letters swapped: the last column has link B free and
// the next page's first column link A.
void TerrainPage::LinkNextColumn(TerrainPage& next) {
  if (next.m_size != m_size || m_vertices.empty() || next.m_vertices.empty()) return;
  for (int i = 1; i + 1 < m_size; ++i) {
    PageVertex& mine = GetVertex(m_size - 1, i);
    PageVertex& theirs = next.GetVertex(0, i);
    theirs.dependentA = &mine;
    mine.dependentB = &theirs;
  }
}

// The links are plain pointers into the other page's vertex array, so they have to be cut before
// either page is destroyed or loaded anew.
void TerrainPage::UnlinkNextRow(TerrainPage& next) {
  if (next.m_size != m_size || m_vertices.empty() || next.m_vertices.empty()) return;
  for (int i = 1; i + 1 < m_size; ++i) {
    GetVertex(i, m_size - 1).dependentA = nullptr;
    next.GetVertex(i, 0).dependentB = nullptr;
  }
}

void TerrainPage::UnlinkNextColumn(TerrainPage& next) {
  if (next.m_size != m_size || m_vertices.empty() || next.m_vertices.empty()) return;
  for (int i = 1; i + 1 < m_size; ++i) {
    next.GetVertex(0, i).dependentA = nullptr;
    GetVertex(m_size - 1, i).dependentB = nullptr;
  }
}

// ---- drawing ----

void TerrainPage::SetBufferUsage() {
  TriMesh::SetBufferUsage();
  // Applied after the base class so that these settings stand: these three containers are the ones
  // EmitTriangle rewrites.
  if (HasElements(GetVertices())) GetVertices()->SetUsage(SmartDataContainer::USAGE_DYNAMIC);
  if (HasElements(GetTexcoords(0))) GetTexcoords(0)->SetUsage(SmartDataContainer::USAGE_DYNAMIC);
  if (HasElements(GetIndices())) GetIndices()->SetUsage(SmartDataContainer::USAGE_DYNAMIC);
}

void TerrainPage::Draw(Renderer& renderer) {
  if (SmartPointer<Camera> camera = renderer.GetCamera(); camera && !m_blocks.empty() && worldScale != 0.0f) {
    // The per-frame order, with the eye in the page's model space.
    SetScreenTolerance(renderer, m_screenTolerance);
    ResetBlockQueue();
    // Undoes the world transform in reverse order: translation, rotation, then scale, which is why
    // a zero scale is kept out above. The direction needs only the rotation.
    const Vector3 eye = worldRotate.TransposeTimesVector(camera->GetLocation() - worldTranslate) / worldScale;
    const Vector3 direction = worldRotate.TransposeTimesVector(camera->GetDirection());
    SimplifyForView(renderer, eye, direction, false);
  }
  if (m_rebuildNeeded) BuildTriangles();
  if (GetTriangleQuantity() > 0) TriMesh::Draw(renderer);
}

// ---- stream ----

void TerrainPage::Load(Stream& stream, LinkRecord& record) {
  // Reads the fields in the order in which Save writes them; the two must change together.
  TriMesh::Load(stream, record);
  m_heights.clear();
  uint16_t size = 0;
  stream.Read(size);
  if (stream.HasFailed()) return;
  if (!IsValidSize(size)) return stream.Fail();
  // Asks for the bytes before the resize, so that a cut-off stream fails without the allocation.
  if (!stream.CanRead(static_cast<int64_t>(size) * size, 2)) return;
  m_heights.resize(static_cast<size_t>(size) * size);
  if (!stream.ReadArray(m_heights.data(), static_cast<int>(m_heights.size()))) return;
  stream.Read(m_originX);
  stream.Read(m_originY);
  stream.Read(m_minElevation);
  stream.Read(m_maxElevation);
  stream.Read(m_spacing);
  if (stream.HasFailed()) return;
  if (!std::isfinite(m_originX) || !std::isfinite(m_originY) || !std::isfinite(m_minElevation) ||
      !std::isfinite(m_maxElevation) || !std::isfinite(m_spacing) || !(m_spacing > 0.0f))
    return stream.Fail();
  // Taken over only after all checks, so that the derived data is never built from a rejected
  // record.
  m_size = size;
  BuildDerivedData();
}

void TerrainPage::Save(Stream& stream) const {
  // The TriMesh part with the full quantities; the last rebuild's stay in memory.
  auto* self = const_cast<TerrainPage*>(this);
  const int vertices = m_vertexQuantity, triangles = GetTriangleQuantity();
  if (m_size > 0) {
    self->m_vertexQuantity = m_size * m_size;
    self->SetShownTriangleQuantity(2 * (m_size - 1) * (m_size - 1));
  }
  TriMesh::Save(stream);
  // Put back so that the next draw still matches the indices of the last rebuild.
  self->m_vertexQuantity = vertices;
  self->SetShownTriangleQuantity(triangles);
  stream.Write(m_size);
  stream.WriteArray(m_heights.data(), static_cast<int>(m_heights.size()));
  stream.Write(m_originX);
  stream.Write(m_originY);
  stream.Write(m_minElevation);
  stream.Write(m_maxElevation);
  stream.Write(m_spacing);
}

// The 22 bytes are the 2-byte size and the five 4-byte floats that Save writes; each height adds 2
// more.
int TerrainPage::GetDiskUsed() const { return TriMesh::GetDiskUsed() + 22 + 2 * static_cast<int>(m_heights.size()); }

int TerrainPage::GetMemoryUsed() const {
  // Only the part of the object beyond TriMesh is added, since the base class has counted its own.
  return TriMesh::GetMemoryUsed() + static_cast<int>(sizeof(TerrainPage) - sizeof(TriMesh)) +
         static_cast<int>(m_heights.size() * 2 + m_lookup.size() * 2 + m_vertices.size() * sizeof(PageVertex) +
                          m_blocks.size() * sizeof(PageBlock) + m_queue.size() * 2);
}

std::unique_ptr<StringTree> TerrainPage::BuildPageTree() const {
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(TerrainPage::TYPE, GetName()));
  tree->SetChild(0, TriMesh::GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> TerrainPage::GetStringTree(bool expand) const {
  // The unexpanded form hands over a callback to BuildPageTree instead of building the page's
  // subtree here.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const TerrainPage&>(o).BuildPageTree(); }, TerrainPage::TYPE);
  return BuildPageTree();
}
