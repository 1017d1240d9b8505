/*
 * Applies one buffer operation to the registered objects of a matching class, leaving the
 * registration itself unchanged.
 */
#include "engine/scene/ScenePasses.hpp"

#include "engine/core/Stream.hpp"
#include "engine/scene/Geometry.hpp"
#include "engine/scene/SmartDataContainer.hpp"

namespace {

// Visits in registration order; CastTo yields null for other classes, which are skipped.
template <class T, class Visit>
void ForEachRegistered(Stream& stream, Visit visit) {
  // The count is read again on every step.
  for (int i = 0; i < stream.GetRegisteredCount(); ++i)
    if (Object* object = stream.GetRegisteredAt(i)->CastTo(T::TYPE)) visit(*static_cast<T*>(object));
}

}  // namespace

void SetGeometryBufferUsage(Stream& stream) {
  ForEachRegistered<Geometry>(stream, [](Geometry& geometry) { geometry.SetBufferUsage(); });
}

void CreateVertexBuffers(Stream& stream) {
  ForEachRegistered<SmartDataContainer>(stream, [](SmartDataContainer& container) { container.CreateBuffer(); });
}

void DeleteVertexBuffers(Stream& stream) {
  ForEachRegistered<SmartDataContainer>(stream, [](SmartDataContainer& container) { container.DeleteBuffer(); });
}
