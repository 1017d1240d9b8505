#pragma once
// A triangle mesh whose level of detail moves one edge collapse at a time. Its arrays are
// in collapse order (see ClodMeshBuilder): a coarser level is the same arrays with smaller
// vertex and triangle quantities and a few index entries switched from a thrown vertex to
// the vertex that keeps it. Each draw first moves the mesh to its target record.
//
// Records that do not fit the arrays (a position past the index array or the full
// triangles, a vertex outside the full vertex range, quantities above the full ones, a
// primitive type other than a triangle list) are dropped at the first level change, and the
// mesh draws as it stands.

#include <vector>

#include "engine/scene/TriMesh.hpp"
#include "engine/surfaces/ClodMeshBuilder.hpp"

class ClodMesh : public TriMesh {
  ENGINE_DECLARE_CLASS

 public:
  ClodMesh();
  // With records: they are taken as they are, the arrays already in collapse order.
  // Without: the builder reorders the containers' arrays in place, so no other mesh may
  // share them while this runs. Input the builder does not take (no positions, a
  // container shorter than the vertex quantity, fewer indices than the triangles need, an
  // index out of range, a triangle with a repeated index) keeps its arrays and gets the
  // full-resolution record alone.
  ClodMesh(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
           SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* texcoords0, int triangleQuantity,
           SmartIntDataContainer* indices, std::vector<CollapseRecord> records = {});
  ~ClodMesh() override;

  int GetCurrentRecord() const { return m_current; }
  int GetTargetRecord() const { return m_target; }
  // Clamped to 0 ... record quantity - 1 (0 without records); the level follows at the
  // next draw.
  void SetTargetRecord(int target);
  int GetRecordQuantity() const { return static_cast<int>(m_records.size()); }
  const std::vector<CollapseRecord>& GetRecords() const { return m_records; }

  // Applies records until the current record is the target.
  void SelectLevel();

  // The rewritten index container is dynamic whenever buffers are asked for.
  void SetBufferUsage() override;
  void Draw(Renderer& renderer) override;

  // Record after the TriMesh part: int32 current, target and record quantity, then per
  // record keep, throw, vertex quantity, triangle quantity, index quantity (int32) and the
  // positions.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 private:
  bool RecordsFit() const;
  std::unique_ptr<StringTree> BuildClodTree() const;

  int32_t m_current = 0;
  int32_t m_target = 0;
  std::vector<CollapseRecord> m_records;
  bool m_recordsChecked = false;
};
