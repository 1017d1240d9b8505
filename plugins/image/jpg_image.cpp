#include "plugins/image/jpg_image.hpp"

#include <cstdio>

#include "plugins/image/jpg_decode.hpp"

DataObjectC* JpgImageC::create() const { return new JpgImageC; }

EditObjectC* JpgImageC::create_linked(EditObjectC* original) const {
  return new JpgImageC(original);
}

ClassUidC JpgImageC::get_class_uid() const { return CLASS_UID_JPG_IMAGE; }

const char* JpgImageC::get_class_name() const { return "KVR JPG Image"; }

bool JpgImageC::import_file(const char* path, ImportInterfaceC*) {
  if (!read_file(path, nullptr, 0)) return false;
  return decode_file_bytes();
}

bool JpgImageC::decode(const uint8_t* file_bytes, uint32_t file_size, ImageBufferC* image) {
  return decode_jpg_file(file_bytes, file_size, image);
}

const char* JpgImageC::get_info() {
  const char* name = "?";
  switch (get_data_bpp() / 8) {
    case 1: name = "ALPHA"; break;
    case 3: name = "RGB"; break;
    case 4: name = "RGBA"; break;
    default: break;
  }
  return format_info(name, true);
}

namespace {

class JpgImageDescC : public PluginClass::ClassDescC {
 public:
  DataObjectC* create() override { return new JpgImageC; }
  int32_t get_class_type() override { return CLASS_TYPE_IMPORTER; }
  ClassUidC get_class_uid() override { return CLASS_UID_JPG_IMAGE; }
  ClassKindC get_class_kind() override { return CLASS_KIND_IMAGE; }
  const char* get_name() override { return "KVR JPG Image"; }
  const char* get_description() override { return "KVR JPG/JPEG-2000 Importer"; }
  const char* get_author() override { return "demo developers"; }
  const char* get_copyright() override { return "(c) demo developers"; }
  const char* get_home_url() override { return ""; }
  const char* get_help_path() override { return "int://JpgImage.html"; }
  int32_t get_extension_count() override { return 6; }
  const char* get_extension(int32_t index) override {
    static const char* const extensions[] = {"jpg", "jp2", "jpc", "j2k", "j2c", "jpx"};
    return extension_at(extensions, 6, index);
  }
  int32_t get_required_device_count() override { return 1; }
  const ClassUidC& get_required_device(int32_t index) override {
    return opengl_device_at(1, index);
  }
};

}  // namespace

PluginClass::ClassDescC* get_jpg_image_desc() {
  static JpgImageDescC desc;
  return &desc;
}
