/*
 * Defines the type record, constant-initialised so that other files' static initialisers can
 * already use it, and passes the size to the base.
 */
#include "engine/render/OstiOGLRenderer.hpp"

constinit const TypeRecord OstiOGLRenderer::TYPE("OstiOGLRenderer", &OpenGLRenderer::TYPE);

OstiOGLRenderer::OstiOGLRenderer(int width, int height) : OpenGLRenderer(width, height) {}

OstiOGLRenderer::~OstiOGLRenderer() = default;
