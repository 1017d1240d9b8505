// The default composition loaded the way demo loads it (its built-in classes and plug-in
// libraries, the player's memory load) and written back through the classes' own save code
// is the document the authoring tool wrote, byte for byte: every file reference included.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gldevice/opengl_device.hpp"
#include "platform/fs.hpp"
#include "player/player.hpp"
#include "player/plugin_dll.hpp"
#include "plugins/hox/hox_classes.hpp"
#include "plugins/image/ext_image_effect.hpp"
#include "plugins/image/jpg_image.hpp"
#include "plugins/image/png_image.hpp"
#include "player/demo_scene.hpp"
#include "tests/player/saved_document.hpp"
#include "tools/composition_timing.hpp"

namespace {

TEST(DefaultDocument, SavedAfterLoadingIsTheSameDocument) {
  std::vector<uint8_t> stored;
  ASSERT_TRUE(plat::read_whole_file(DEMO_DOCUMENT, stored));

  // The libraries outlive the player, which releases their objects.
  std::vector<std::unique_ptr<PluginDllC>> libraries;
  PlayerC player;
  for (PluginClass::ClassDescC* desc : {get_opengl_device_desc(), get_jpg_image_desc(),
                                        get_png_image_desc(), get_ext_image_effect_desc()})
    player.add_class(desc);
  for (PluginClass::ClassDescC* desc : hox_classes()) player.add_class(desc);
  for (const char* path : {BLURPLUGIN_PATH, PLASMA_PATH, KVR_SCR_PATH, KVR_PS_PATH}) {
    libraries.push_back(std::make_unique<PluginDllC>());
    ASSERT_TRUE(libraries.back()->load(path)) << path;
    for (int32_t i = 0; i < libraries.back()->get_classdesc_count(); ++i)
      player.add_class(libraries.back()->get_classdesc(i));
  }
  ASSERT_TRUE(player.init(nullptr, 0));
  ASSERT_EQ(player.load_document_memory(stored.data(), uint32_t(stored.size())), 0);
  // As long as the soundtrack: both tools take the length from one figure.
  EXPECT_EQ(player.get_scene()->get_end_time(),
            int32_t(std::lround(composition_timing::LENGTH * 2048.0)));

  const std::vector<uint8_t> saved =
      saved_document::save(player.get_import_list(), player.get_scene(),
                           player.get_device_set(), player.get_music_file());
  EXPECT_EQ(saved.size(), stored.size());
  EXPECT_EQ(saved_document::first_difference(saved, stored), stored.size());
}

}  // namespace
