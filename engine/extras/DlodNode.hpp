#pragma once
// A switch node that chooses its child by the camera's distance: child slot i has a band
// [min i, max i) of distances from the model centre (in the node's model space, scaled by
// the node's world scale), and the first slot whose band holds the camera's distance is
// drawn; bands may overlap (the lower slot wins) and leave gaps (nothing drawn). The world
// transforms below the node are brought up to date at draw time, for the time of the last
// world-transform request.

#include <vector>

#include "engine/scene/SwitchNode.hpp"

class DlodNode : public SwitchNode {
  ENGINE_DECLARE_CLASS

 public:
  explicit DlodNode(int quantity = 1, int growBy = 1);
  ~DlodNode() override;

  // Set one child's band edges; an index past an array's end grows it (new bands 0).
  void SetModelDistances(int index, float min, float max);
  void SetModelMinDistance(int index, float value);
  void SetModelMaxDistance(int index, float value);
  void SetModelCenter(const Vector3& center) { m_modelCenter = center; }
  const Vector3& GetModelCenter() const { return m_modelCenter; }
  const Vector3& GetWorldCenter() const { return m_worldCenter; }
  const std::vector<float>& GetModelMinDistances() const { return m_modelMin; }
  const std::vector<float>& GetModelMaxDistances() const { return m_modelMax; }
  float GetUpdateTime() const { return m_updateTime; }

  // The selection for a camera at `location`: the transforms below, the world centre and
  // bands, then the active child (-1 for none).
  void SelectChild(const Vector3& location);

  // Remembers the time and merges the children's current bounds.
  void ComputeWorldTransform(float time) override;
  void Draw(Renderer& renderer) override;

  // Record after the SwitchNode part: model centre, min count m and m min distances, max
  // count x and x max distances.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 private:
  void GrowBands(std::vector<float>& model, std::vector<float>& world, int index);

  float m_updateTime = -3.4028235e38f;
  Vector3 m_modelCenter;
  Vector3 m_worldCenter;
  std::vector<float> m_modelMin;
  std::vector<float> m_modelMax;
  std::vector<float> m_worldMinSquared;
  std::vector<float> m_worldMaxSquared;
};
