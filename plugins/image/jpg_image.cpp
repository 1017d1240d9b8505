/*
 * Connects the JPEG and JPEG-2000 decoding pipeline to the texture importer base class and
 * describes the loaded image by its pixel size.
 */
#include "plugins/image/jpg_image.hpp"

#include <cstdio>

#include "plugins/image/jpg_decode.hpp"

DataObjectC* JpgImageC::create() const { return new JpgImageC; }

EditObjectC* JpgImageC::create_linked(EditObjectC* original) const {
  return new JpgImageC(original);
}

ClassUidC JpgImageC::get_class_uid() const { return CLASS_UID_JPG_IMAGE; }

const char* JpgImageC::get_class_name() const { return "KVR JPG Image"; }

// No signature is passed to read_file, since the accepted formats begin differently;
// decode_jpg_file tells them apart.
bool JpgImageC::import_file(const char* path, ImportInterfaceC*) {
  if (!read_file(path, nullptr, 0)) return false;
  return decode_file_bytes();
}

bool JpgImageC::decode(const uint8_t* file_bytes, uint32_t file_size, ImageBufferC* image) {
  return decode_jpg_file(file_bytes, file_size, image);
}

const char* JpgImageC::get_info() {
  const char* name = "?";
  // 24 bits give 3, hence RGB; an unlisted size keeps "?".
  switch (get_data_bpp() / 8) {
    case 1: name = "ALPHA"; break;
    case 3: name = "RGB"; break;
    case 4: name = "RGBA"; break;
    default: break;
  }
  return format_info(name, true);
}
