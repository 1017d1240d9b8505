/*
 * Connects the PNG decoder to the texture importer base class. Besides the pixels, it remembers
 * the file's colour type, which decoding sets, copy and restore carry along, and get_info turns
 * into a name.
 */
#include "plugins/image/png_image.hpp"

#include <cstdio>

#include "plugins/image/png_decode.hpp"

DataObjectC* PngImageC::create() const { return new PngImageC; }

EditObjectC* PngImageC::create_linked(EditObjectC* original) const {
  return new PngImageC(original);
}

void PngImageC::copy(const EditObjectC* source) {
  TextureImportableC::copy(source);
  // The base class does not know this field; without this line a copy would describe itself by its
  // own old type. The source must be a PngImageC.
  colour_type_ = static_cast<const PngImageC*>(source)->colour_type_;
}

void PngImageC::restore(const EditObjectC* source) {
  TextureImportableC::restore(source);
  colour_type_ = static_cast<const PngImageC*>(source)->colour_type_;
}

ClassUidC PngImageC::get_class_uid() const { return CLASS_UID_PNG_IMAGE; }

const char* PngImageC::get_class_name() const { return "KVR PNG Image"; }

bool PngImageC::import_file(const char* path, ImportInterfaceC*) {
  if (!read_file(path, PNG_FILE_SIGNATURE, sizeof PNG_FILE_SIGNATURE)) return false;
  return decode_file_bytes();
}

bool PngImageC::decode(const uint8_t* file_bytes, uint32_t file_size, ImageBufferC* image) {
  // colour_type_ is written only on success, so a failed decode leaves the earlier value.
  return decode_png(file_bytes, file_size, image, &colour_type_);
}

const char* PngImageC::get_info() {
  // A paletted image names no bit count.
  if (colour_type_ == 3) return format_info("PAL", false);
  const char* name = "?";
  // Named after the file, not the decoded pixels: a grey PNG is stored as RGB but still reads
  // GRAY.
  switch (colour_type_) {
    case 0: name = "GRAY"; break;
    case 2: name = "RGB"; break;
    case 4: name = "GRAYA"; break;
    case 6: name = "RGBA"; break;
    default: break;
  }
  return format_info(name, true);
}
