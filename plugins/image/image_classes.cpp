/*
 * Builds the descriptors under which the two image importers and the extended image effect are
 * registered. The importers share `importer_desc`, which fixes type, kind and device count, so
 * they differ only in class, uid, texts and extensions; the effect fills in its own descriptor.
 * `image_classes` calls the three getters and returns their results in a fixed order.
 */
#include "plugins/image/image_classes.hpp"

#include "plugins/image/ext_image_effect.hpp"
#include "plugins/image/jpg_image.hpp"
#include "plugins/image/png_image.hpp"

namespace {

// One importer takes both JPEG and JPEG-2000 files, hence the mixed list. The descriptor is given
// a span over this array, which therefore needs static storage.
const char* const JPG_EXTENSIONS[] = {"jpg", "jp2", "jpc", "j2k", "j2c", "jpx"};
const char* const PNG_EXTENSIONS[] = {"png"};

// The importers make images, which they upload to the OpenGL device.
template <class ImporterT>
PluginClass::ClassDescC* importer_desc(const ClassUidC& uid, const char* name,
                                       const char* description, const char* help_path,
                                       std::span<const char* const> extensions) {
  return PluginClass::class_desc<ImporterT>(
      {.type = CLASS_TYPE_IMPORTER, .uid = uid, .kind = CLASS_KIND_IMAGE, .name = name,
       .description = description, .help_path = help_path, .extensions = extensions,
       .required_device_count = 1});
}

}  // namespace

PluginClass::ClassDescC* get_jpg_image_desc() {
  return importer_desc<JpgImageC>(CLASS_UID_JPG_IMAGE, "KVR JPG Image",
                                  "KVR JPG/JPEG-2000 Importer", "int://JpgImage.html",
                                  JPG_EXTENSIONS);
}

PluginClass::ClassDescC* get_png_image_desc() {
  return importer_desc<PngImageC>(CLASS_UID_PNG_IMAGE, "KVR PNG Image", "KVR PNG Image Importer",
                                  "int://PngImage.html", PNG_EXTENSIONS);
}

PluginClass::ClassDescC* get_ext_image_effect_desc() {
  // Names no help path and no extensions, so those members keep their defaults.
  return PluginClass::class_desc<ExtendedImageEffectC>(
      {.type = CLASS_TYPE_EFFECT, .uid = CLASS_UID_EXTENDED_IMAGE, .kind = CLASS_KIND_EFFECT,
       .name = EXTENDED_IMAGE_NAME, .description = "KVR Extended Image Effect",
       .required_device_count = 1});
}

std::vector<PluginClass::ClassDescC*> image_classes() {
  return {get_jpg_image_desc(), get_png_image_desc(), get_ext_image_effect_desc()};
}
