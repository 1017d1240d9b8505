#pragma once
// The GL matrix calls and the image importers' mipmapped texture, as the player installs
// them: an engine Image asks for the texture only of the PNG and JPEG importers' classes,
// which are TextureImportableC.
#include "engine/render/GlImageBindApi.hpp"
#include "plugins/image/texture_importable.hpp"

namespace engine_test {

class ImporterBindApi : public GlImageBindApi {
 public:
  bool HasTextureGetter() const override { return true; }
  void GetTexture(ImageImportableC& importable, GfxDeviceC* device, bool* uploaded) override {
    static_cast<TextureImportableC&>(importable).get_texture(device, uploaded);
  }
};

}  // namespace engine_test
