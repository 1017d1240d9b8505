#pragma once
// The sound library's C interface: one output device, MP3 streams from memory or from a
// file, and the stream position in milliseconds of what has been played.
//
// Only these ten functions are exported, under their plain names. Failures are reported
// by the result (0, false or -1) and by the code FSOUND_GetError returns afterwards.

// The library is built with hidden visibility; these are its exports.
#define FSOUND_EXPORT __attribute__((visibility("default")))

extern "C" {

// Opaque stream handle; null means no stream.
struct FSoundStream;

// FSOUND_Stream_Open mode bit: the first argument is a memory block of `length` bytes,
// read in place (the caller keeps it alive until the stream is closed). Every other mode
// bit is ignored; a stream never loops.
constexpr unsigned FSOUND_MODE_MEMORY = 0x8000;

// The codes FSOUND_GetError returns.
enum FSoundError {
  FSOUND_ERROR_NONE = 0,
  FSOUND_ERROR_ALREADY_INITIALIZED = 1,
  FSOUND_ERROR_NOT_INITIALIZED = 2,
  FSOUND_ERROR_OUTPUT_INIT = 3,
  FSOUND_ERROR_FILE_NOT_FOUND = 9,
  FSOUND_ERROR_UNKNOWN_FORMAT = 10,
  FSOUND_ERROR_FILE_LOAD = 11,
  FSOUND_ERROR_MEMORY = 12,
  FSOUND_ERROR_INVALID_PARAMETER = 14,
};

// Opens the output device at `mixrate` Hz, 16-bit stereo. False when no output device can
// be opened (error 3), or when the library is already initialised (error 1).
// `maxchannels` and `flags` are accepted and unused: there is one channel.
FSOUND_EXPORT signed char FSOUND_Init(int mixrate, int maxchannels, unsigned flags);
// Closes the device and every stream still open.
FSOUND_EXPORT void FSOUND_Close();
// The code of the last failure.
FSOUND_EXPORT int FSOUND_GetError();

// Opens an MP3 stream, decoded as it plays: a memory block of `length` bytes when `mode` has
// FSOUND_MODE_MEMORY, else the file named, relative to the working directory (kept open
// until the stream is closed). `offset` must be 0. Null on failure (errors 2, 9, 10, 11, 12,
// 14).
FSOUND_EXPORT FSoundStream* FSOUND_Stream_Open(const char* name_or_data, unsigned mode, int offset,
                                               int length);
// Plays the stream from its current position on `channel` (-1: any free channel; there is
// only channel 0) and returns the channel, or -1 on failure.
FSOUND_EXPORT int FSOUND_Stream_Play(int channel, FSoundStream* stream);
// Pauses the stream at the position reached.
FSOUND_EXPORT signed char FSOUND_Stream_Stop(FSoundStream* stream);
FSOUND_EXPORT signed char FSOUND_Stream_Close(FSoundStream* stream);
// Moves the stream to `ms` milliseconds from its start (sample-exact).
FSOUND_EXPORT signed char FSOUND_Stream_SetTime(FSoundStream* stream, int ms);
// Milliseconds of the stream played so far, counted from its start. After the end of the
// decoded data the stream plays silence and the position keeps advancing in real time.
FSOUND_EXPORT int FSOUND_Stream_GetTime(FSoundStream* stream);
// Pan -1 leaves the stereo as it is; the library supports no other pan.
FSOUND_EXPORT signed char FSOUND_SetPan(int channel, int pan);

}  // extern "C"
