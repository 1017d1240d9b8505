// Program entry of demo.
#include <cstdio>
#include <cstdlib>

#include "launcher/dialogs.hpp"
#include "launcher/launcher.hpp"
#include "launcher/startup.hpp"
#include "platform/resources.hpp"
#include "platform/stop_signal.hpp"
#include "platform/x11.hpp"
#include "player/player.hpp"

namespace {

void export_libraries() {
  export_dll(SOUND_LIBRARY);
  for (const char* name : PLUGIN_LIBRARIES) export_dll(name);
}

void export_media() {
  export_demo(DOCUMENT_RESOURCE);
  export_music(MUSIC_RESOURCE);
}

int play(RunMode mode) {
  const int choice = run_setup_dialog();
  if (choice == -1) {
    // Without a display nothing can be shown at all: say so rather than end silently.
    std::fprintf(stderr, "demo: cannot open the X display (is DISPLAY set?)\n");
    return 1;
  }
  if (choice != ID_RUN) return 0;

  start_progress_thread();
  // A fatal error ends the process from anywhere: the progress thread is ended first, so that
  // nothing waits on it while the process winds down.
  std::atexit(end_progress_thread);
  probe_opengl();

  PlayerC player;
  player.load_plugins("plugins");
  const bool disk_libraries = loads_libraries_from_disk(mode);
  load_sound_library(disk_libraries);
  for (PluginClass::ClassDescC* desc : builtin_classes()) player.add_class(desc);
  for (const char* name : PLUGIN_LIBRARIES) {
    if (disk_libraries)
      load_plugin_file(name, player);
    else
      load_plugin_resource(name, player);
  }

  if (!player.init(nullptr, g_full_screen)) fatal_error("Player failed to initialize.", 3);
  player.set_resolution(640, 480);
  if (g_screen_size_index >= 0 && g_screen_size_index < SCREEN_SIZE_COUNT) {
    const ScreenSize& size = g_screen_sizes[g_screen_size_index];
    player.set_resolution(size.width, size.height);
  }
  player.set_progress_callback(load_progress);

  int32_t status;
  if (loads_media_from_disk(mode)) {
    const void* music = nullptr;
    uint32_t music_size = 0;
    read_music_file(MUSIC_FILE, music, music_size);
    player.set_music_data(music, music_size);
    status = player.load_document(DOCUMENT_FILE);
  } else {
    const plat::Blob music = plat::load_resource(MUSIC_RESOURCE_TYPE, MUSIC_RESOURCE);
    player.set_music_data(music.data, uint32_t(music.size));
    const plat::Blob document = plat::load_resource(DOCUMENT_RESOURCE_TYPE, DOCUMENT_RESOURCE);
    status = player.load_document_memory(document.data, uint32_t(document.size));
  }
  if (status != 0) fatal_error("loading demo failed.", 10);

  end_progress_thread();
  hide_cursor();
  const int result = player.run();
  show_cursor();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  plat::x11_process_init();
  RunMode mode;
  if (!parse_command_line(argc, argv, mode)) fatal_error("Invalid command-line parameters.", 1);
  switch (mode) {
    case RunMode::ExportLibraries:
      export_libraries();
      return 0;
    case RunMode::ExportMedia:
      export_media();
      return 0;
    case RunMode::ExportAll:
      export_libraries();
      export_media();
      return 0;
    default: {
      // Ctrl+C, kill and a hang-up end the run as a close of the window does; the exit code
      // then says which signal it was, as a shell reports a process the signal ended.
      plat::watch_stop_signals();
      const int result = play(mode);
      if (const int sig = plat::stop_signal()) return 128 + sig;
      return result;
    }
  }
}
