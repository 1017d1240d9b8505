// Documents are outside bytes: any of them must load into the player without reading outside
// the block, and a document that loads must play through the frame loop (its clock jumping
// to the end) and release everything it brought.
#include <cstdint>
#include <cstdlib>

#include "tests/player/player_fakes.hpp"
#include "tests/support/recording_effect.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  // Boxes print and return at once.
  static const bool quiet_boxes = setenv("DEMO_MSGBOX", "stderr", 1) == 0;
  (void)quiet_boxes;
  fakes::ScriptedPlayerC player;
  player.add_class(recording::recording_effect_desc());
  player.add_class(fakes::fake_device_desc());
  player.add_class(fakes::fake_file_desc());
  player.init(nullptr, 0);
  player.clock_ms = {0, 1000, INT32_MAX};
  if (player.load_document_memory(size ? data : nullptr, uint32_t(size)) == 0) {
    // The clock's last reading is past this at every tick rate a scene can have.
    DemoSceneC* scene = player.get_scene();
    if (scene->get_end_time() > 100000) scene->set_end_time(100000);
    player.run();
  }
  recording::calls().clear();
  fakes::device_log().clear();
  return 0;
}
