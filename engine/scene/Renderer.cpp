#include "engine/scene/Renderer.hpp"

#include "engine/scene/Camera.hpp"
#include "engine/scene/Spatial.hpp"

constinit const TypeRecord Renderer::TYPE("Renderer", &Object::TYPE);

Renderer::Renderer(int width, int height) : m_width(width), m_height(height), m_quantity(width * height) {}

Renderer::~Renderer() { m_camera = nullptr; }

SmartPointer<Camera> Renderer::SetCamera(Camera* camera) {
  SmartPointer<Camera> previous = m_camera;
  m_camera = camera;
  return previous;
}

SmartPointer<Camera> Renderer::GetCamera() const { return m_camera; }

void Renderer::DrawScene(Spatial& scene) { scene.DrawIfVisible(*this); }

void Renderer::Load(Stream&, LinkRecord&) {}
void Renderer::Link(Stream&, LinkRecord&) {}
bool Renderer::Register(Stream&) { return false; }
void Renderer::Save(Stream&) const {}
int Renderer::GetDiskUsed() const { return 0; }

Object* Renderer::GetObjectByName(const char* name) {
  if (Object* found = Object::GetObjectByName(name)) return found;
  return m_camera ? m_camera->GetObjectByName(name) : nullptr;
}

void Renderer::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Object::GetAllObjectsByName(name, objects);
  if (m_camera) m_camera->GetAllObjectsByName(name, objects);
}

int Renderer::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Renderer));
}
