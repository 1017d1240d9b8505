#include "plugins/image/png_image.hpp"

#include <cstdio>

#include "plugins/image/png_decode.hpp"

DataObjectC* PngImageC::create() const { return new PngImageC; }

EditObjectC* PngImageC::create_linked(EditObjectC* original) const {
  return new PngImageC(original);
}

void PngImageC::copy(const EditObjectC* source) {
  TextureImportableC::copy(source);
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
  return decode_png(file_bytes, file_size, image, &colour_type_);
}

const char* PngImageC::get_info() {
  // A paletted image names no bit count.
  if (colour_type_ == 3) return format_info("PAL", false);
  const char* name = "?";
  switch (colour_type_) {
    case 0: name = "GRAY"; break;
    case 2: name = "RGB"; break;
    case 4: name = "GRAYA"; break;
    case 6: name = "RGBA"; break;
    default: break;
  }
  return format_info(name, true);
}

namespace {

class PngImageDescC : public PluginClass::ClassDescC {
 public:
  DataObjectC* create() override { return new PngImageC; }
  int32_t get_class_type() override { return CLASS_TYPE_IMPORTER; }
  ClassUidC get_class_uid() override { return CLASS_UID_PNG_IMAGE; }
  ClassKindC get_class_kind() override { return CLASS_KIND_IMAGE; }
  const char* get_name() override { return "KVR PNG Image"; }
  const char* get_description() override { return "KVR PNG Image Importer"; }
  const char* get_author() override { return "demo developers"; }
  const char* get_copyright() override { return "(c) demo developers"; }
  const char* get_home_url() override { return ""; }
  const char* get_help_path() override { return "int://PngImage.html"; }
  int32_t get_extension_count() override { return 1; }
  const char* get_extension(int32_t index) override {
    static const char* const extensions[] = {"png"};
    return extension_at(extensions, 1, index);
  }
  int32_t get_required_device_count() override { return 1; }
  const ClassUidC& get_required_device(int32_t index) override {
    return opengl_device_at(1, index);
  }
};

}  // namespace

PluginClass::ClassDescC* get_png_image_desc() {
  static PngImageDescC desc;
  return &desc;
}
