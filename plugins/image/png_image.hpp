#pragma once
// The PNG importer: keeps the PNG file without its signature and decodes it with libpng.
#include <cstdint>

#include "plugins/image/texture_importable.hpp"
#include "sdk/class_desc.hpp"

inline const ClassUidC CLASS_UID_PNG_IMAGE(0x66600003, 0x10);

class PngImageC : public TextureImportableC {
 public:
  PngImageC() = default;
  explicit PngImageC(EditObjectC* original) : TextureImportableC(original) {}

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  // False for a missing or unreadable file, one without the PNG signature, or data that does
  // not decode.
  bool import_file(const char* path, ImportInterfaceC* host) override;
  // "RGB 100x50x24 | 1.20KB | 24.00KB | 128x64", "PAL ..." without the bit count for palette
  // images, "error loading file" when nothing is loaded. The buffer is shared by all PNG
  // importers.
  const char* get_info() override;

 protected:
  bool decode(const uint8_t* file_bytes, uint32_t file_size, ImageBufferC* image) override;

 private:
  int32_t colour_type_ = 0;
};

// The descriptor the registry creates PNG importers through.
PluginClass::ClassDescC* get_png_image_desc();
