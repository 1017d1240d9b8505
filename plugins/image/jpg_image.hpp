#pragma once
// The JPEG importer: keeps a whole JPEG, JP2 or JPEG-2000 code-stream file and decodes it by
// its content, whatever its extension.
#include <cstdint>

#include "plugins/image/texture_importable.hpp"
#include "sdk/class_desc.hpp"

inline const ClassUidC CLASS_UID_JPG_IMAGE(0x66600004, 0x10);

class JpgImageC : public TextureImportableC {
 public:
  JpgImageC() = default;
  explicit JpgImageC(EditObjectC* original) : TextureImportableC(original) {}

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  // False for a missing or unreadable file or data that does not decode.
  bool import_file(const char* path, ImportInterfaceC* host) override;
  // "RGB 640x480x24 | 30.12KB | 768.00KB | 512x512", named after the bytes per pixel (1 ALPHA,
  // 3 RGB, 4 RGBA); "error loading file" when nothing is loaded. The buffer is shared by all
  // JPEG importers.
  const char* get_info() override;

 protected:
  bool decode(const uint8_t* file_bytes, uint32_t file_size, ImageBufferC* image) override;
};

// The descriptor the registry creates JPEG importers through.
PluginClass::ClassDescC* get_jpg_image_desc();
