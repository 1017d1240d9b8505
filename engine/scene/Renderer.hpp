#pragma once
// The engine's abstract renderer, as far as the scene graph needs it: the render area, the
// camera the scene is seen through, and DrawScene. Renderers are built by code and never
// streamed; the drawing operations are added by the renderers that draw.

#include "engine/core/Object.hpp"

class Camera;
class Spatial;

class Renderer : public Object {
 public:
  // A type record of its own, but no stream name.
  static const TypeRecord TYPE;
  const TypeRecord& GetTypeRecord() const override { return TYPE; }

  Renderer(int width, int height);
  ~Renderer() override;

  // Takes a reference to the new camera, releases the old one; returns the camera that
  // was current before.
  SmartPointer<Camera> SetCamera(Camera* camera);
  SmartPointer<Camera> GetCamera() const;
  // The spatial's DrawIfVisible with this renderer.
  virtual void DrawScene(Spatial& scene);

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

  // Renderers are never streamed.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
  int GetMemoryUsed() const override;
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;

 protected:
  int32_t m_x = 0, m_y = 0;
  int32_t m_width, m_height;
  int32_t m_quantity;

 private:
  SmartPointer<Camera> m_camera;
};
