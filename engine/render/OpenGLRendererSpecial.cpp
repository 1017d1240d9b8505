/*
 * Gives the five multi-pass draws empty bodies: a call draws nothing, not even the description's
 * objects, and changes no renderer state.
 */
#include "engine/render/OpenGLRenderer.hpp"

void OpenGLRenderer::DrawPlanarReflection(const PlanarReflectionDraw&) {}
void OpenGLRenderer::DrawPlanarShadow(const PlanarShadowDraw&) {}
void OpenGLRenderer::DrawGlossMap(const GlossMapDraw&) {}
void OpenGLRenderer::DrawBumpMap(const BumpMapDraw&) {}
void OpenGLRenderer::DrawProjectedTexture(const ProjectedTextureDraw&) {}
