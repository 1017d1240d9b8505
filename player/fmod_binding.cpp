/*
 * Binds the FMOD sound functions at run time and forwards calls to them through one table of
 * function pointers. The table is filled either from a module known to the system loader or from
 * an image with its own lookup function. One of the two bind functions must have returned true
 * before any wrapper in fmodlib is called, since the wrappers use the pointers unchecked. Error
 * texts need no binding.
 */
#include "player/fmod_binding.hpp"

#include <dlfcn.h>

namespace {

// The bound entry points, in the order they are looked up.
struct EntryPoints {
  // decltype takes only the type of each declared function and does not call or reference it, so
  // the pointers match the declarations without the program having to link against the library.
  decltype(&::FSOUND_Stream_Close) stream_close = nullptr;
  decltype(&::FSOUND_Stream_Open) stream_open = nullptr;
  decltype(&::FSOUND_GetError) get_error = nullptr;
  decltype(&::FSOUND_Init) init = nullptr;
  decltype(&::FSOUND_Close) close = nullptr;
  decltype(&::FSOUND_Stream_Play) stream_play = nullptr;
  decltype(&::FSOUND_Stream_SetTime) stream_set_time = nullptr;
  decltype(&::FSOUND_Stream_GetTime) stream_get_time = nullptr;
  decltype(&::FSOUND_Stream_Stop) stream_stop = nullptr;
  decltype(&::FSOUND_SetPan) set_pan = nullptr;
};

// Shared by the whole process: a later successful bind redirects every wrapper to the new module.
EntryPoints g_fsound;

template <typename F>
bool look_up(SymbolLookup lookup, void* module, const char* name, F& slot) {
  void* p = lookup(module, name);
  // The cast takes its type from the slot, so a name paired with the wrong slot would still
  // compile and fail only when called.
  slot = reinterpret_cast<F>(p);
  return p != nullptr;
}

// Binds every entry point or, when one is missing, none.
bool bind_entry_points(SymbolLookup lookup, void* module) {
  // Pointers are collected in a local table, and the chain stops at the first missing name.
  // Copying it only when complete means a failed attempt leaves an earlier binding working.
  EntryPoints e;
  bool ok = look_up(lookup, module, "FSOUND_Stream_Close", e.stream_close) &&
            look_up(lookup, module, "FSOUND_Stream_Open", e.stream_open) &&
            look_up(lookup, module, "FSOUND_GetError", e.get_error) &&
            look_up(lookup, module, "FSOUND_Init", e.init) &&
            look_up(lookup, module, "FSOUND_Close", e.close) &&
            look_up(lookup, module, "FSOUND_Stream_Play", e.stream_play) &&
            look_up(lookup, module, "FSOUND_Stream_SetTime", e.stream_set_time) &&
            look_up(lookup, module, "FSOUND_Stream_GetTime", e.stream_get_time) &&
            look_up(lookup, module, "FSOUND_Stream_Stop", e.stream_stop) &&
            look_up(lookup, module, "FSOUND_SetPan", e.set_pan);
  if (ok) g_fsound = e;
  return ok;
}

// Gives dlsym the shape of a SymbolLookup, so both kinds of module share one binding routine.
void* dynamic_symbol(void* module, const char* name) { return dlsym(module, name); }

// The position is the error code, so entries must not be reordered or removed: code 9 gives "File
// not found".
const char* const ERROR_TEXTS[] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory ",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Tried to use an advanced EAX2 command on a non EAX2 enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};

}  // namespace

bool bind_fmod_module(void* module) { return bind_entry_points(dynamic_symbol, module); }

// For an image that dlsym cannot search: the caller supplies the lookup, which is called with the
// image as its first argument.
bool bind_fmod_image(void* image, SymbolLookup get_proc) {
  return bind_entry_points(get_proc, image);
}

const char* fmod_error_text(int code) {
  // The count follows the table, now 20 entries: 19 is the last code with its own text, while 20
  // and -1 both give "Unknown error".
  constexpr int count = sizeof ERROR_TEXTS / sizeof ERROR_TEXTS[0];
  return code >= 0 && code < count ? ERROR_TEXTS[code] : "Unknown error";
}

namespace fmodlib {

signed char FSOUND_Init(int mixrate, int maxchannels, unsigned flags) {
  return g_fsound.init(mixrate, maxchannels, flags);
}
void FSOUND_Close() { g_fsound.close(); }
int FSOUND_GetError() { return g_fsound.get_error(); }
FSoundStream* FSOUND_Stream_Open(const char* name_or_data, unsigned mode, int length) {
  // The library function takes an offset between mode and length; it is fixed at 0 here, so
  // callers of the wrapper pass three arguments instead of four.
  return g_fsound.stream_open(name_or_data, mode, 0, length);
}
int FSOUND_Stream_Play(int channel, FSoundStream* stream) {
  return g_fsound.stream_play(channel, stream);
}
signed char FSOUND_Stream_Stop(FSoundStream* stream) { return g_fsound.stream_stop(stream); }
signed char FSOUND_Stream_Close(FSoundStream* stream) { return g_fsound.stream_close(stream); }
signed char FSOUND_Stream_SetTime(FSoundStream* stream, int ms) {
  return g_fsound.stream_set_time(stream, ms);
}
int FSOUND_Stream_GetTime(FSoundStream* stream) { return g_fsound.stream_get_time(stream); }
signed char FSOUND_SetPan(int channel, int pan) { return g_fsound.set_pan(channel, pan); }

}  // namespace fmodlib
