// A sound library that lacks FSOUND_SetPan; its other calls answer with marker values.
#include "sound/fsound.hpp"

extern "C" {
signed char FSOUND_Init(int, int, unsigned) { return 1; }
void FSOUND_Close() {}
int FSOUND_GetError() { return 77; }
FSoundStream* FSOUND_Stream_Open(const char*, unsigned, int, int) { return nullptr; }
int FSOUND_Stream_Play(int, FSoundStream*) { return 77; }
signed char FSOUND_Stream_Stop(FSoundStream*) { return 0; }
signed char FSOUND_Stream_Close(FSoundStream*) { return 0; }
signed char FSOUND_Stream_SetTime(FSoundStream*, int) { return 0; }
int FSOUND_Stream_GetTime(FSoundStream*) { return 77; }
}
