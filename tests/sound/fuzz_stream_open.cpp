// Opens a stream on a memory block, plays a little of it from the middle, closes it.
#include <stdlib.h>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "sound/fsound.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return FSOUND_Init(44100, 32, 0) != 0;
  }();
  if (!ready || size == 0 || size > INT_MAX) return 0;
  FSoundStream* s = FSOUND_Stream_Open(reinterpret_cast<const char*>(data),
                                       FSOUND_MODE_MEMORY | 0x2B, 0, static_cast<int>(size));
  if (!s) return 0;
  FSOUND_Stream_SetTime(s, 10);
  FSOUND_Stream_Play(-1, s);
  FSOUND_Stream_GetTime(s);
  FSOUND_Stream_Stop(s);
  FSOUND_Stream_Close(s);
  return 0;
}
