#pragma once
// What an engine image needs of the GL side when it binds the texture of a player file,
// behind an interface so that the scene library includes no GL header and no importer
// header: saving and restoring the model-view and projection matrices around an importable
// that draws while it evaluates (a nested scene rendering off screen), and the mipmapped
// texture of the program's own image importers. The renderer's side installs the matrix
// calls; whoever links the importers installs the texture getter. Until one is installed
// the matrix calls do nothing and there is no texture getter, so every image binds through
// the importable's plain `bind_texture`.

#include <cstdint>

class GfxDeviceC;
class ImageImportableC;

class ImageBindApi {
 public:
  virtual ~ImageBindApi() = default;

  // Push (Save) and pop (Restore) the model-view and the projection matrix; the evaluation
  // between them starts in projection mode, and model-view is the mode after Restore.
  virtual void SaveMatrices() {}
  virtual void RestoreMatrices() {}
  // Whether GetTexture serves the program's own image importers.
  virtual bool HasTextureGetter() const { return false; }
  // Binds the mipmapped texture of an importable of the program's own image importers
  // (only called with those) to the active unit; `*uploaded` tells whether it was sent anew.
  virtual void GetTexture(ImageImportableC& importable, GfxDeviceC* device, bool* uploaded) {
    (void)importable;
    (void)device;
    if (uploaded) *uploaded = false;
  }

  // The installed implementation, or the one that does nothing.
  static ImageBindApi& Get();
  // Installs `api` (null: back to the one that does nothing) and returns the one before.
  static ImageBindApi* Install(ImageBindApi* api);
};
