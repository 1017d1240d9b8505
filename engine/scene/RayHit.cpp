/*
 * Builds and destroys hit records where Spatial is a complete type.
 */
#include "engine/scene/RayHit.hpp"

#include "engine/scene/Spatial.hpp"

RayHit::RayHit(Spatial* object, float t) : m_object(object), m_t(t) {}
RayHit::~RayHit() = default;
