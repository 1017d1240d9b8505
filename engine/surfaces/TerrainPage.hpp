#pragma once
// A square grid of 16-bit heights drawn as a triangle mesh of view-dependent detail.
// Grid vertex (c, r) has sample c + size * r and sits at model (origin x + c * spacing,
// origin y + r * spacing, minimum elevation + height scale * sample); the grid is z-up.
//
// A quadtree of 3 x 3-vertex blocks knows the squared vertical error of each block's five
// inner vertices against the coarser surface. Per frame the block queue is refined where an
// error may show and coarsened where none can, each queued block is tested against the
// camera, and in the visible blocks the vertices whose projected error exceeds the pixel
// tolerance are enabled with the vertices they depend on, which keeps the triangulation free
// of cracks. The next draw re-triangulates the enabled vertices once.
//
// Draw runs that per-frame order itself when the renderer has a camera (the eye carried into
// the page's model space through its world transform); the steps stay public for callers
// that drive a page themselves. Neighbour links are runtime pointers and not streamed.

#include <cstdint>
#include <vector>

#include "engine/scene/TriMesh.hpp"

class Camera;

// A grid vertex: enabling it enables its dependents, disabling it disables them.
class PageVertex {
 public:
  PageVertex* dependentA = nullptr;
  PageVertex* dependentB = nullptr;
  bool enabled = false;

  void Enable();
  void Disable();
};

// A quadtree node of the page: the children of block i are blocks 4i + 1 ... 4i + 4.
struct PageBlock {
  enum Flag : uint8_t { EVEN = 1, DONE = 2, VISIBLE = 4, TESTED = 8 };
  enum Delta { TOP, RIGHT, BOTTOM, LEFT, CENTER };

  uint8_t x = 0, y = 0, stride = 0, flags = 0;
  // Squared vertical errors of the vertices at (1,0), (2,1), (1,2), (0,1), (1,1) in
  // stride units.
  float delta[5] = {};
  // The largest delta in this block's subtree.
  float deltaMax = 0.0f;
  float low = 0.0f, high = 0.0f;
  Vector3 boxMin, boxMax;

  bool Even() const { return flags & EVEN; }
  bool Visible() const { return flags & VISIBLE; }
};

class TerrainPage : public TriMesh {
  ENGINE_DECLARE_CLASS

 public:
  enum : int { MIN_SIZE = 3, MAX_SIZE = 129 };

  TerrainPage();
  // size is 2^n + 1 in 3 ... 129 and heights hold size * size samples; a page given anything
  // else is empty. Spacing must be finite and above 0.
  TerrainPage(int size, std::vector<uint16_t> heights, float originX, float originY, float minElevation,
              float maxElevation, float spacing);
  ~TerrainPage() override;

  static bool IsValidSize(int size);

  int GetSize() const { return m_size; }
  const std::vector<uint16_t>& GetHeights() const { return m_heights; }
  float GetOriginX() const { return m_originX; }
  float GetOriginY() const { return m_originY; }
  float GetMinElevation() const { return m_minElevation; }
  float GetMaxElevation() const { return m_maxElevation; }
  float GetSpacing() const { return m_spacing; }
  float GetScreenTolerance() const { return m_screenTolerance; }
  float GetSquaredTolerance() const { return m_squaredTolerance; }
  bool GetRebuildNeeded() const { return m_rebuildNeeded; }

  // The height of the grid's triangles at model (x, y); the largest float outside the grid
  // (its last row and column included) and for a coordinate that is not finite.
  float GetHeight(float x, float y) const;
  // The height of grid vertex (c, r).
  float GetVertexHeight(int c, int r) const;

  int GetBlockQuantity() const { return static_cast<int>(m_blocks.size()); }
  const PageBlock& GetBlock(int i) const { return m_blocks[static_cast<size_t>(i)]; }
  PageVertex& GetVertex(int c, int r) { return m_vertices[static_cast<size_t>(c + m_size * r)]; }
  int GetQueueCapacity() const { return static_cast<int>(m_queue.size()); }
  int GetQueueCount() const { return m_count; }
  // Entry i after the front.
  int GetQueuedBlock(int i) const;

  // The per-frame order: reset, then simplify (eye and direction in model coordinates).
  void ResetBlockQueue();
  void SetScreenTolerance(const Renderer& renderer, float pixels);
  void SimplifyForView(const Renderer& renderer, const Vector3& eye, const Vector3& direction, bool nearView);
  // Whether the page's root box meets the camera's frustum.
  bool TestVisibility(const Camera& camera);
  // The enabled vertices as triangles, into the mesh's containers (replacing any that are
  // missing or too short).
  void BuildTriangles();

  // Links to the page whose row 0 continues this page's last row, or whose column 0
  // continues this page's last column; both pages must be of one size.
  void LinkNextRow(TerrainPage& next);
  void LinkNextColumn(TerrainPage& next);
  void UnlinkNextRow(TerrainPage& next);
  void UnlinkNextColumn(TerrainPage& next);

  // The rewritten containers are dynamic whenever buffers are asked for.
  void SetBufferUsage() override;
  void Draw(Renderer& renderer) override;

  // Record after the TriMesh part (written with the full vertex and triangle quantities):
  // u16 size, the samples (u16), origin x and y, minimum and maximum elevation, spacing.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 private:
  void BuildDerivedData();
  float Height(int index) const { return m_minElevation + m_heightScale * m_heights[static_cast<size_t>(index)]; }
  void GetBlockVertices(const PageBlock& block, int v[9]) const;
  void InitializeBlock(int i, int x, int y, int stride, bool even);
  void ComputeBlockDeltas(int i);
  void ComputeInterval(PageBlock& block, const Vector3& eye, float tau) const;
  void ComputeIntervalNear(PageBlock& block, const Vector3& eye, const Vector3& direction, float tau) const;
  void TestBlockVisibility(PageBlock& block, const Camera& camera) const;
  void EnableNeededVertices(const PageBlock& block, const Vector3& eye, const Vector3& direction, bool nearView);
  void DisableBlockVertices(const PageBlock& block);
  void RefineBlockQueue(const Camera& camera, const Vector3& eye, const Vector3& direction, bool nearView);
  void EnableBlockVertices(const Vector3& eye, const Vector3& direction, bool nearView);
  void EmitBlockTriangles(const PageBlock& block);
  void EmitTriangle(int t, int l, int r);
  bool Push(int block);
  int Pop();
  std::unique_ptr<StringTree> BuildPageTree() const;

  uint16_t m_size = 0;
  std::vector<uint16_t> m_heights;
  float m_originX = 0.0f, m_originY = 0.0f;
  float m_minElevation = 0.0f, m_maxElevation = 0.0f;
  float m_spacing = 0.0f, m_inverseSpacing = 0.0f, m_textureStep = 0.0f, m_heightScale = 0.0f;
  float m_screenTolerance = 0.0f;
  float m_squaredTolerance = 0.0f;
  bool m_rebuildNeeded = false;

  std::vector<uint16_t> m_lookup;
  std::vector<PageVertex> m_vertices;
  std::vector<PageBlock> m_blocks;
  // The block queue: a ring of m_queue.size() entries.
  std::vector<uint16_t> m_queue;
  int m_front = 0, m_rear = 0, m_count = 0, m_toVisit = 0;

  // Filled by BuildTriangles.
  Vector3* m_outVertices = nullptr;
  Vector2f* m_outTexcoords = nullptr;
  int32_t* m_outIndices = nullptr;
  int m_outVertexCount = 0, m_outTriangleCount = 0;
};
