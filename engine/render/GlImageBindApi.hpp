#pragma once
// The image binding's matrix calls through fixed-function GL. It has no texture getter of
// its own: whoever links the image importers derives from it to add one.

#include "engine/scene/ImageBindApi.hpp"

class GlImageBindApi : public ImageBindApi {
 public:
  // Pushes the model-view and the projection matrix; projection is the mode afterwards.
  void SaveMatrices() override;
  // Pops the projection and the model-view matrix; model-view is the mode afterwards.
  void RestoreMatrices() override;
};
