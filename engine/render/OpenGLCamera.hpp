#pragma once
// A camera that turns its frustum and viewport into OpenGL projection and viewport calls for
// a render target of a given pixel size. The target size is stored with the camera.
//
// The calls go to whatever context is current; with none current (a stream load in a tool,
// a test without a window) they do nothing.

#include "engine/scene/Camera.hpp"

class OpenGLCamera : public Camera {
  ENGINE_DECLARE_CLASS

 public:
  // Target 0 x 0 until SetTargetSize or a load.
  OpenGLCamera();
  // Stores the target size, then sets the projection, the viewport and the planes.
  OpenGLCamera(float width, float height);
  ~OpenGLCamera() override;

  void SetTargetSize(int width, int height) override;
  // The base coefficients, then the projection matrix from the frustum; the matrix mode is
  // left at GL_PROJECTION.
  void UpdateFrustum() override;
  // The port fractions times the target size, each truncated toward zero. The target size
  // comes from the stream: a product that is not finite or does not fit an int gives 0.
  void UpdateViewport() override;

  // Stream part after the Camera part: target width and height as two floats.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  float GetTargetWidth() const { return m_targetWidth; }
  float GetTargetHeight() const { return m_targetHeight; }

 private:
  float m_targetWidth = 0.0f;
  float m_targetHeight = 0.0f;
};
