#pragma once
// The launcher's start-up services: the command line, fatal errors, the files that demo
// carries and writes out next to itself, and the OpenGL probe window.

// What one run does, chosen by the command line.
enum class RunMode {
  Normal,           // libraries and media from the executable's resources
  ExportLibraries,  // "/ed": write the five libraries next to the executable, exit
  ExportMedia,      // "/em": write the document and the music, exit
  ExportAll,        // "/ea": both
  DiskLibraries,    // "/sd": run, the libraries read from files next to the executable
  DiskMedia,        // "/sm": run, the document and the music read from files
  DiskAll,          // "/sa": both
};

// The run mode of the arguments (argv[0] is the program). One argument is compared with
// the switches without regard to case; an unknown one runs normally. False for two or
// more arguments.
bool parse_command_line(int argc, char** argv, RunMode& mode);

bool loads_libraries_from_disk(RunMode mode);
bool loads_media_from_disk(RunMode mode);

// Shows `text` in a "Fatal Error" box and ends the process with `code`.
[[noreturn]] void fatal_error(const char* text, int code);

// The files demo carries, by resource and by the file name the export and disk modes use.
// The libraries are shared objects; their names are the ones the composition knows them by.
constexpr const char* SOUND_LIBRARY = "fmod.dll";
constexpr int PLUGIN_LIBRARY_COUNT = 4;
// In the order they are bound.
extern const char* const PLUGIN_LIBRARIES[PLUGIN_LIBRARY_COUNT];
constexpr const char* LIBRARY_RESOURCE_TYPE = "DLL";
constexpr const char* DOCUMENT_RESOURCE_TYPE = "DMO";
constexpr const char* DOCUMENT_RESOURCE = "demo";
constexpr const char* DOCUMENT_FILE = "demo.dmo";
constexpr const char* MUSIC_RESOURCE_TYPE = "MP3";
constexpr const char* MUSIC_RESOURCE = "music";
constexpr const char* MUSIC_FILE = "music.mp3";

// Writes the resource (type, name) into `file_name` in the executable's folder; false when
// the resource is missing or the file cannot be written whole.
bool export_resource(const char* type, const char* name, const char* file_name);
// The export steps: each ends the process through fatal_error ("%s failed to be
// exported.") when its resource is missing or cannot be written.
void export_dll(const char* name);
void export_demo(const char* name);
void export_music(const char* name);

// Creates a hidden window of the size and title with a current OpenGL context of `bits`
// colour bits (alpha 8, depth 16, stencil 8, double-buffered), so that the extension loader
// can be initialised. A failure is shown in an "ERROR" box and gives false.
bool create_caps_window(int width, int height, const char* title, int bits);
// Releases the probe window and its context; failures are shown in "SHUTDOWN ERROR" boxes.
void destroy_caps_window();

// Start-up's OpenGL probe: the probe window, the extension loader initialised while its
// context is current, and the window released again. False when either failed (start-up
// goes on without extensions).
bool probe_opengl();
