// The document tool as the host of a scene's import: it finds the files it imported by name
// and filters, the scene it imports binds its texture's image to the picture imported before,
// and a scene player publishes that picture as its "Image" parameter.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/SmartPointer.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/Node.hpp"
#include "player/effect_layer.hpp"
#include "plugins/hox/hox_player_effect.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "plugins/image/jpg_image.hpp"
#include "plugins/image/png_image.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/importable.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/param_group.hpp"
#include "tools/make_document/artwork.hpp"
#include "tools/make_document/composition.hpp"
#include "tools/make_scene/default_scene.hpp"

namespace {

ClassUidC uid_of(PluginClass::ClassDescC* desc) { return desc->get_class_uid(); }

TEST(CompositionHost, FindsItsFilesByNameKindAndClass) {
  CompositionC c(10.0);
  FileHandleC* tiles =
      c.add_image(uid_of(get_png_image_desc()), "tiles.png", artwork::tiles_png());
  FileHandleC* checker =
      c.add_image(uid_of(get_jpg_image_desc()), "checker.jpg", artwork::checker_jpeg());
  ASSERT_NE(tiles, nullptr);
  ASSERT_NE(checker, nullptr);
  const ClassUidC png = uid_of(get_png_image_desc()), jpg = uid_of(get_jpg_image_desc());
  struct Case {
    const char* name;
    ClassKindC kind;
    ClassUidC uid;
    FileHandleC* found;
  } cases[] = {
      {"tiles.png", CLASS_KIND_IMAGE, CLASS_UID_NULL, tiles},
      {"TILES.PNG", CLASS_KIND_IMAGE, CLASS_UID_NULL, tiles},
      {"some/folder/checker.jpg", CLASS_KIND_NULL, CLASS_UID_NULL, checker},
      {"tiles.png", CLASS_KIND_NULL, png, tiles},
      {"tiles.png", CLASS_KIND_IMAGE, jpg, nullptr},
      // Kinds are compared whole: an image is no plain importable.
      {"tiles.png", CLASS_KIND_IMPORTABLE, CLASS_UID_NULL, nullptr},
      {"tiles.jpg", CLASS_KIND_NULL, CLASS_UID_NULL, nullptr},
      {"missing.png", CLASS_KIND_IMAGE, CLASS_UID_NULL, nullptr},
      {"", CLASS_KIND_NULL, CLASS_UID_NULL, nullptr},
      {nullptr, CLASS_KIND_NULL, CLASS_UID_NULL, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name ? k.name : "(null)");
    EXPECT_EQ(c.find_file(k.name, k.kind, k.uid), k.found);
  }
  EXPECT_TRUE(c.ok());

  // A second file of a name already imported would hide one of the two from every lookup.
  EXPECT_EQ(c.add_image(png, "Tiles.png", artwork::tiles_png()), nullptr);
  EXPECT_FALSE(c.ok());
  EXPECT_EQ(c.find_file("tiles.png", CLASS_KIND_IMAGE, CLASS_UID_NULL), tiles);
}

// The scene's texture shows the picture only when the picture was imported before the scene.
TEST(CompositionHost, TheImportedSceneBindsItsImageToThePictureImportedBefore) {
  for (bool picture_first : {true, false}) {
    SCOPED_TRACE(picture_first);
    CompositionC c(10.0);
    FileHandleC* tiles = nullptr;
    if (picture_first)
      tiles = c.add_image(uid_of(get_png_image_desc()), default_scene::IMAGE_FILE,
                          artwork::tiles_png());
    FileHandleC* scene = c.add_scene("scene.hox", default_scene::build());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(c.find_file("scene.hox", CLASS_KIND_IMPORTABLE, CLASS_UID_HOX_SCENE), scene);
    EXPECT_EQ(scene->get_tag(), picture_first ? 1 : 0);
    auto* importer = dynamic_cast<HoxSceneImportC*>(scene->get_importable());
    ASSERT_NE(importer, nullptr);
    EXPECT_EQ(importer->get_camera_count(), 2);
    Object* image = importer->get_scene_root()->GetObjectByName(default_scene::IMAGE_FILE);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->IsDerivedFrom(Image::TYPE));
    EXPECT_EQ(static_cast<Image*>(image)->GetFileHandle(), tiles);
    EXPECT_TRUE(c.ok());
  }
}

TEST(CompositionHost, TheScenePlayerPublishesThePictureAsTheTexturesImage) {
  CompositionC c(10.0);
  FileHandleC* tiles =
      c.add_image(uid_of(get_png_image_desc()), default_scene::IMAGE_FILE, artwork::tiles_png());
  FileHandleC* scene = c.add_scene("scene.hox", default_scene::build());
  LayerEffectC* player = c.add_scene_player(c.add_layer("Scene"), scene, 0, 10);
  ASSERT_NE(player, nullptr);
  // The texture and the four objects whose exported tracks publish (the quaternion and
  // morph tracks publish nothing; the Euler track's angles publish under their object).
  ASSERT_EQ(player->get_group_count(), HoxPlayerEffectC::FIXED_GROUPS + 5);
  ParamGroupC* texture = nullptr;
  for (int32_t g = HoxPlayerEffectC::FIXED_GROUPS; g < player->get_group_count(); ++g)
    if (std::strcmp(player->get_group(g)->get_name(), default_scene::TEXTURE_NAME) == 0)
      texture = player->get_group(g);
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->get_param_count(), 1);
  ParameterC* image = texture->get_param(0);
  ASSERT_EQ(image->get_type(), PARAM_FILE);
  EXPECT_STREQ(image->get_name(), "Image");
  EXPECT_EQ(static_cast<FileParameterC*>(image)->get_file(0), tiles);
  EXPECT_TRUE(c.ok());
}

}  // namespace
