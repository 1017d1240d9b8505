#pragma once
// A point set and a line strip, both drawn by the renderer's own calls. Their index lists
// (entry i = i) are never stored: they are rebuilt after loading from the positions the
// image actually holds, whatever vertex quantity it declares.

#include <vector>

#include "engine/scene/Geometry.hpp"

class Polypoint : public Geometry {
  ENGINE_DECLARE_CLASS

 public:
  Polypoint();
  Polypoint(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
            SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* texcoords0);

  int32_t activeQuantity = 0;
  const std::vector<int32_t>& GetPointIndices() const { return m_pointIndices; }

  void Draw(Renderer& renderer) override;
  void ComputeNormals() override {}

  // Record after the Geometry part: active quantity.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 private:
  std::unique_ptr<StringTree> BuildTree() const;
  void BuildIndices();

  std::vector<int32_t> m_pointIndices;
};

class Polyline : public Geometry {
  ENGINE_DECLARE_CLASS

 public:
  Polyline();
  Polyline(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
           SmartColorRGBDataContainer* colors, bool closed);

  // Resets the polyline as the constructor from arrays builds one.
  void SetArrays(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                 SmartColorRGBDataContainer* colors, bool closed);
  // Segment i: position i to position i + 1, or to position 0 from the last one of a
  // closed polyline. False, outputs untouched, when a position is missing.
  bool GetSegment(int i, Vector3& start, Vector3& end) const;

  bool closed = false;
  int32_t activeQuantity = 0;
  SmartIntDataContainer* GetLineIndices() const { return m_lineIndices; }

  void Draw(Renderer& renderer) override;
  // Bisectors of the angle at each vertex, pointing away from the inside of the bend, into
  // the existing normals. Open ends copy their neighbour; two open vertices get zero
  // normals, fewer than two none.
  void ComputeNormals() override;

  // Record after the Geometry part: closed (1 byte, 0 or 1), active quantity.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 private:
  std::unique_ptr<StringTree> BuildTree() const;
  void BuildIndices();

  SmartPointer<SmartIntDataContainer> m_lineIndices;
};
