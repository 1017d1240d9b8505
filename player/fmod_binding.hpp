#pragma once
// The sound library "fmod.dll", bound by name at run time, and the calls the player makes
// into it. Binding is all or nothing: the launcher stops when it fails.
#include "sound/fsound.hpp"

// Finds an export of a loaded library by name (dlsym on a dlopen handle, or the in-memory
// loader's image_get_proc on a mapped image); null when the library has none.
using SymbolLookup = void* (*)(void* module, const char* name);

// Binds the ten entry points from a library opened with dlopen.
bool bind_fmod_module(void* module);
// Binds them from a mapped image through `get_proc`.
bool bind_fmod_image(void* image, SymbolLookup get_proc);

// The text of one of the sound library's error codes; "Unknown error" for any other code.
const char* fmod_error_text(int code);

// Thin calls through the bound entry points; each forwards its arguments unchanged.
namespace fmodlib {

signed char FSOUND_Init(int mixrate, int maxchannels, unsigned flags);
void FSOUND_Close();
int FSOUND_GetError();
// Opens at offset 0.
FSoundStream* FSOUND_Stream_Open(const char* name_or_data, unsigned mode, int length);
int FSOUND_Stream_Play(int channel, FSoundStream* stream);
signed char FSOUND_Stream_Stop(FSoundStream* stream);
signed char FSOUND_Stream_Close(FSoundStream* stream);
signed char FSOUND_Stream_SetTime(FSoundStream* stream, int ms);
int FSOUND_Stream_GetTime(FSoundStream* stream);
signed char FSOUND_SetPan(int channel, int pan);

}  // namespace fmodlib
