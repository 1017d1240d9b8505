/*
 * Keeps the current context's projection and viewport in step with the camera's frustum and port.
 * The frustum drives the projection alone, while the port fractions and the target size together
 * give the viewport. Load and Save carry the target size after the base camera's part.
 */
#include "engine/render/OpenGLCamera.hpp"

#include <GL/gl.h>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(OpenGLCamera, Camera)

namespace {

// Truncation toward zero of a pixel product; 0 for NaN, infinities and values outside the
// int range, whose conversion would be undefined.
int TruncatePixels(float product) {
  double value = product;
  // Written as a negated range test so that NaN, which fails both comparisons, also gives 0.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  return static_cast<int>(value);
}

}  // namespace

OpenGLCamera::OpenGLCamera() = default;

OpenGLCamera::OpenGLCamera(float width, float height) : m_targetWidth(width), m_targetHeight(height) {
  UpdateFrustum();
  UpdateViewport();
  UpdateFrame();
}

OpenGLCamera::~OpenGLCamera() = default;

void OpenGLCamera::SetTargetSize(int width, int height) {
  m_targetWidth = static_cast<float>(width);
  m_targetHeight = static_cast<float>(height);
  // Only the viewport depends on the target size; the projection is built from the frustum values
  // alone.
  UpdateViewport();
}

void OpenGLCamera::UpdateFrustum() {
  Camera::UpdateFrustum();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(m_frustumLeft, m_frustumRight, m_frustumBottom, m_frustumTop, m_near, m_far);
}

void OpenGLCamera::UpdateViewport() {
  // A target 800 wide with a port from 0.25 to 0.75 starts at x = 200 and is 400 wide. Width and
  // height are truncated separately from the origin.
  glViewport(TruncatePixels(m_targetWidth * m_portLeft), TruncatePixels(m_targetHeight * m_portBottom),
             TruncatePixels(m_targetWidth * (m_portRight - m_portLeft)),
             TruncatePixels(m_targetHeight * (m_portTop - m_portBottom)));
}

void OpenGLCamera::Load(Stream& stream, LinkRecord& record) {
  Camera::Load(stream, record);
  stream.Read(m_targetWidth);
  stream.Read(m_targetHeight);
}

void OpenGLCamera::Save(Stream& stream) const {
  Camera::Save(stream);
  stream.Write(m_targetWidth);
  stream.Write(m_targetHeight);
}

int OpenGLCamera::GetMemoryUsed() const {
  return Camera::GetMemoryUsed() - static_cast<int>(sizeof(Camera)) + static_cast<int>(sizeof(OpenGLCamera));
}

// The 8 bytes are the two floats of the target size.
int OpenGLCamera::GetDiskUsed() const { return Camera::GetDiskUsed() + 8; }

std::unique_ptr<StringTree> OpenGLCamera::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const OpenGLCamera&>(o).OpenGLCamera::GetStringTree(true); },
        OpenGLCamera::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(OpenGLCamera::TYPE, GetName()));
  tree->SetChild(0, Camera::GetStringTree(false));
  return tree;
}
