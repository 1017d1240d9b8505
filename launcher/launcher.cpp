/*
 * Reads the launcher's one optional switch, writes embedded resources out as files beside the
 * executable, and checks that OpenGL works. The check runs in a fixed order: probe_opengl creates
 * a window with a current context, loads the extensions, and destroys both again. The window and
 * context are file-wide state shared by the create and destroy functions. Export failures end the
 * process, while a failed probe is returned to the caller.
 */
#include "launcher/launcher.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/debug.hpp"
#include "platform/fs.hpp"
#include "platform/gl.hpp"
#include "platform/resources.hpp"
#include "platform/thread.hpp"
#include "platform/ui.hpp"
#include "platform/window.hpp"

const char* const PLUGIN_LIBRARIES[PLUGIN_LIBRARY_COUNT] = {"blurplugin.dll", "plasma.dll",
                                                             "kvr_ps.dll", "kvr_scr.dll"};

// Only more than one argument is an error. Case does not matter, so "/SD" selects DiskLibraries,
// and an unknown switch such as "/xx" still returns true with the mode left at Normal.
bool parse_command_line(int argc, char** argv, RunMode& mode) {
  mode = RunMode::Normal;
  if (argc > 2) return false;
  if (argc < 2) return true;
  static const struct {
    const char* name;
    RunMode mode;
  } switches[] = {
      {"/ed", RunMode::ExportLibraries}, {"/em", RunMode::ExportMedia},
      {"/ea", RunMode::ExportAll},       {"/sd", RunMode::DiskLibraries},
      {"/sm", RunMode::DiskMedia},       {"/sa", RunMode::DiskAll},
  };
  for (const auto& s : switches) {
    if (plat::iequals_ascii(argv[1], s.name)) {
      mode = s.mode;
      break;
    }
  }
  return true;
}

// DiskAll counts here and in loads_media_from_disk; the export modes count in neither.
bool loads_libraries_from_disk(RunMode mode) {
  return mode == RunMode::DiskLibraries || mode == RunMode::DiskAll;
}

bool loads_media_from_disk(RunMode mode) {
  return mode == RunMode::DiskMedia || mode == RunMode::DiskAll;
}

// Does not return. std::exit skips the destructors of local variables in the calling functions, so
// nothing may depend on them for cleanup.
void fatal_error(const char* text, int code) {
  plat::message_box(text, "Fatal Error", plat::Icon::Exclamation);
  std::exit(code);
}

// The target is the executable's directory, not the current one. A missing resource and a failed
// write both give false, without a message.
bool export_resource(const char* type, const char* name, const char* file_name) {
  plat::Blob blob = plat::load_resource(type, name);
  if (!blob.data) return false;
  return plat::write_whole_file(plat::join_path(plat::executable_dir(), file_name), blob.data,
                                blob.size);
}

namespace {

// Returns only on success. A very long name is cut to fit the text buffer.
void export_or_die(const char* type, const char* name, const char* file_name) {
  if (export_resource(type, name, file_name)) return;
  char text[300];
  std::snprintf(text, sizeof text, "%s failed to be exported.", name);
  fatal_error(text, 1);
}

}  // namespace

// The resource name doubles as the file name here; the two exports below write to a fixed file
// name whatever resource is asked for.
void export_dll(const char* name) { export_or_die(LIBRARY_RESOURCE_TYPE, name, name); }
void export_demo(const char* name) { export_or_die(DOCUMENT_RESOURCE_TYPE, name, DOCUMENT_FILE); }
void export_music(const char* name) { export_or_die(MUSIC_RESOURCE_TYPE, name, MUSIC_FILE); }

// The probe window. It never shows: it only carries the context that is current while the
// extension loader fetches its entry points.
namespace {

// Null while there is no probe; destroy_caps_window relies on this to release only what exists.
plat::Window* g_caps_window = nullptr;
plat::GLContext* g_caps_context = nullptr;

intptr_t caps_window_proc(plat::Window*, uint32_t id, uintptr_t, intptr_t) {
  // Closing only posts the quit message; the window itself stays until destroy_caps_window.
  if (id == plat::msg_id(plat::Msg::Close)) plat::post_message(nullptr, plat::MSG_QUIT);
  return 0;
}

// Returns false in every case so that callers can return its result directly. With release set, a
// partly built probe is torn down before the message box appears.
bool caps_failure(const char* text, bool release) {
  if (release) destroy_caps_window();
  plat::message_box(text, "ERROR", plat::Icon::Exclamation);
  return false;
}

}  // namespace

bool create_caps_window(int width, int height, const char* title, int bits) {
  // Without GLX there is nothing to create windows of this kind with.
  if (!plat::gl_available()) return caps_failure("Failed To Register The Window Class.", false);
  const plat::PixelFormat format{bits, 8, 16, 8, true};
  // X chooses the visual before the window exists, so the format is checked first.
  if (!plat::gl_format_available(format))
    return caps_failure("Can't Find A Suitable PixelFormat.", false);
  plat::WindowDesc desc;
  desc.style = plat::WindowStyle::Framed;
  desc.width = width;
  desc.height = height;
  desc.title = title;
  // The description only points to the format, so the local variable has to outlive the
  // create_window call.
  desc.gl_format = &format;
  desc.proc = caps_window_proc;
  g_caps_window = plat::create_window(desc);
  if (!g_caps_window) return caps_failure("Window Creation Error.", true);
  g_caps_context = plat::gl_create_context(g_caps_window, nullptr);
  if (!g_caps_context) return caps_failure("Can't Create A GL Rendering Context.", true);
  if (!plat::gl_make_current(g_caps_window, g_caps_context))
    return caps_failure("Can't Activate The GL Rendering Context.", true);
  return true;
}

// Works on a partly built probe and can be called again, since both pointers are reset. The
// context is released and deleted before the window it was made for; a failed release is reported
// but does not stop the cleanup.
void destroy_caps_window() {
  if (g_caps_context) {
    if (!plat::gl_make_current(nullptr, nullptr))
      plat::message_box("Release Of DC And RC Failed.", "SHUTDOWN ERROR", plat::Icon::Information);
    plat::gl_delete_context(g_caps_context);
    g_caps_context = nullptr;
  }
  if (g_caps_window) {
    plat::destroy_window(g_caps_window);
    g_caps_window = nullptr;
  }
}

bool probe_opengl() {
  // A failure here has already shown its own message box, whereas a failed extension load below
  // goes only to the debug output.
  if (!create_caps_window(640, 480, "Test Caps", 32)) return false;
  // The result is kept in a variable so that the probe is destroyed on success and on failure
  // alike.
  const bool loaded = plat::gl_init_extensions();
  if (!loaded) plat::debug_printf("GLEW: %s\n", plat::gl_extensions_error());
  destroy_caps_window();
  return loaded;
}
