#pragma once
// Nodes that drive a camera from their matrices: a camera node places the camera (its
// world matrix with the offset transform), a camera target node places the camera's target
// (its plain world matrix).

#include "engine/scene/Camera.hpp"
#include "engine/scene/Node.hpp"

// The part both kinds share: the camera, stored as a link after the Node record.
class CameraHoldingNode : public Node {
 public:
  ~CameraHoldingNode() override;

  Camera* GetCamera() const { return m_camera; }
  void SetCamera(Camera* camera) { m_camera = camera; }

  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

 protected:
  CameraHoldingNode(Camera* camera, int quantity, int growBy);
  // The title, the Spatial tree and the camera's tree.
  std::unique_ptr<StringTree> GetHolderTree(const TypeRecord& type) const;

  SmartPointer<Camera> m_camera;
};

class CameraNode : public CameraHoldingNode {
  ENGINE_DECLARE_CLASS

 public:
  explicit CameraNode(Camera* camera = nullptr, int quantity = 1, int growBy = 1);
  ~CameraNode() override;

  void ComputeWorldTransform(float time) override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
};

class CameraTargetNode : public CameraHoldingNode {
  ENGINE_DECLARE_CLASS

 public:
  explicit CameraTargetNode(Camera* camera = nullptr, int quantity = 1, int growBy = 1);
  ~CameraTargetNode() override;

  void ComputeWorldTransform(float time) override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
};
