/*
 * Keeps one process-wide implementation pointer, not owned here, and falls back to the base object
 * when null.
 */
#include "engine/scene/ImageBindApi.hpp"

namespace {
ImageBindApi g_none;
ImageBindApi* g_installed = nullptr;
}  // namespace

ImageBindApi& ImageBindApi::Get() { return g_installed ? *g_installed : g_none; }

ImageBindApi* ImageBindApi::Install(ImageBindApi* api) {
  ImageBindApi* before = g_installed;
  g_installed = api;
  return before;
}
