#pragma once
// Up to eight animated balls drawn as one implicit surface: a regular grid centred on the
// mesh's model origin carries the sum of the balls' fields, and marching cubes turns the iso
// surface of that sum into lit triangles. The grid is allocated for the capacities and filled
// for the resolutions (at most the capacities), so that animating a resolution needs no
// reallocation. The geometry goes through a sink, which the draw turns into immediate-mode
// triangles; tests and benchmarks hand in sinks of their own.

#include <cstdint>
#include <memory>

#include "engine/core/Vector3.hpp"
#include "engine/scene/EffectState.hpp"

// Receives the polygonised surface, three vertices per triangle.
class MetaballSink {
 public:
  virtual ~MetaballSink() = default;
  // The normal is the interpolated field gradient, not normalised.
  virtual void Vertex(const float normal[3], const float position[3]) = 0;
};

class EffectMetaballs : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  static constexpr int BALL_COUNT = 8;
  // The largest grid the effect allocates: 129³ points (128³ cubes, some 60 MB of points).
  static constexpr int64_t MAX_GRID_POINTS = 129LL * 129 * 129;

  enum Param : int32_t {
    PARAM_SIZE_X = 10240,
    PARAM_SIZE_Y,
    PARAM_SIZE_Z,
    PARAM_CAPACITY_X,
    PARAM_CAPACITY_Y,
    PARAM_CAPACITY_Z,
    PARAM_SHOW_POINTS,
    PARAM_RESOLUTION_X,
    PARAM_RESOLUTION_Y,
    PARAM_RESOLUTION_Z,
    PARAM_THRESHOLD,
    PARAM_TIME_SHIFT,
    PARAM_TIME_SCALE,
    // Ball k's fields start at PARAM_BALLS + 7k: enabled, radius, two spare values, centre x, y, z.
    PARAM_BALLS,
  };

  struct Ball {
    int32_t enabled = 0;  // on only when exactly 1
    float radius = 0;
    float spare[2] = {0, 0};
    float centre[3] = {0, 0, 0};
  };

  EffectMetaballs();
  ~EffectMetaballs() override;

  int GetEffectType() const override { return 3; }
  // Runs the controllers at (time + time shift) x time scale, clamps the resolutions to the
  // capacities and (re)allocates or refills the grid when its sizes change; true.
  bool Update(float time) override;
  // The field and the surface, then the grid points when asked; false without a valid grid.
  bool Draw() override;

  // The GL-free halves of the draw: the field of the enabled balls at every grid point, then
  // the triangles of every cube that the iso surface crosses.
  void ComputeField();
  void Polygonise(MetaballSink& sink) const;

  bool IsGridValid() const { return m_valid; }
  int64_t GetPointCount() const { return m_pointCount; }
  int64_t GetCubeCount() const { return m_cubeCount; }
  bool HasGrid() const { return m_storage != nullptr; }
  // Grid point i (below GetPointCount) and its field after ComputeField.
  Vector3 GetPointPosition(int64_t i) const { return {m_x[i], m_y[i], m_z[i]}; }
  float GetPointValue(int64_t i) const { return m_value[i]; }
  float GetTime() const { return m_time; }

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  float size[3] = {100.0f, 100.0f, 100.0f};
  int32_t capacity[3] = {64, 64, 64};
  uint8_t showPoints = 0;
  int32_t resolution[3] = {64, 64, 64};
  float threshold = 1.0f;
  float timeShift = 0.0f;
  float timeScale = 1.0f;
  Ball balls[BALL_COUNT];

 private:
  struct Cube {
    int32_t corner[8];
  };

  void FreeGrid();
  bool AllocateGrid();
  void FillGrid();

  float m_time = 0;
  // The grid points, seven floats each, kept as one array per component (position x, y, z,
  // value, normal x, y, z) inside one allocation, so that the field loop runs over plain
  // arrays.
  std::unique_ptr<float[]> m_storage;
  float* m_x = nullptr;
  float* m_y = nullptr;
  float* m_z = nullptr;
  float* m_value = nullptr;
  float* m_nx = nullptr;
  float* m_ny = nullptr;
  float* m_nz = nullptr;
  std::unique_ptr<Cube[]> m_cubes;
  int64_t m_pointCount = 0;
  int64_t m_cubeCount = 0;
  // What the arrays were allocated and filled for (bit patterns of the sizes).
  uint32_t m_allocatedSize[3];
  int32_t m_allocatedCapacity[3] = {-1, -1, -1};
  int32_t m_filledResolution[3] = {-1, -1, -1};
  bool m_valid = false;
};
