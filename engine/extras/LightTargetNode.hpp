#pragma once
// A grouping node that aims a light at itself: after each world-transform update it hands
// its world matrix to the light as the light's target. It holds one reference to the light.

#include "engine/scene/Light.hpp"
#include "engine/scene/Node.hpp"

class LightTargetNode : public Node {
  ENGINE_DECLARE_CLASS

 public:
  explicit LightTargetNode(int quantity = 1, int growBy = 1, Light* light = nullptr);
  ~LightTargetNode() override;

  Light* GetLight() const { return m_light; }
  void SetLight(Light* light) { m_light = light; }

  void ComputeWorldTransform(float time) override;
  // The node's search, then the light's.
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;

  // Record after the Node part: the light's link id.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

 private:
  SmartPointer<Light> m_light;
};
