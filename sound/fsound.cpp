// The sound library: one SDL audio device whose callback plays at most one stream.
//
// A stream is decoded as it plays, into 16-bit stereo at the device's rate, a few seconds
// ahead of its position, so playing, seeking and the position are all counted in output
// frames. The callback (SDL's audio thread, device lock held) takes the frames at the
// stream's cursor from its buffer and advances the cursor; past the end it gets silence and
// the cursor keeps going.
#include "sound/fsound.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sound/decoder.hpp"
#include "sound/stream_buffer.hpp"

struct FSoundStream {
  fsound::Mp3DecoderC decoder;
  fsound::StreamBufferC buffer;  // goes first, with the thread that reads the decoder
  // Guarded by the device lock:
  bool playing = false;
  int64_t cursor = 0;        // next frame the callback hands out
  int64_t clock_frame = 0;   // position at clock_ticks
  int64_t clock_span = 0;    // frames handed out at clock_ticks, played until the next callback
  uint64_t clock_ticks = 0;  // SDL performance counter of the last callback, play or seek
};

namespace fsound {
namespace {

constexpr int FRAME_BYTES = 2 * sizeof(int16_t);
constexpr int BUFFER_FRAMES = 1024;
// How far ahead of the play position a stream is decoded.
constexpr int AHEAD_SECONDS = 2;

struct Output {
  SDL_AudioDeviceID device = 0;
  int rate = 0;
  FSoundStream* current = nullptr;     // the stream on channel 0; guarded by the device lock
  std::vector<FSoundStream*> streams;  // every open stream (main thread)
};

Output g_out;
std::atomic<int> g_error{FSOUND_ERROR_NONE};

template <typename T>
T fail(int code, T result) {
  g_error.store(code, std::memory_order_relaxed);
  return result;
}

// SDL connects to the session bus whenever one of its subsystems starts. With no bus address
// in the environment and no bus socket in the user's runtime directory, libdbus would
// "autolaunch": fork the whole player to run dbus-launch (and perhaps start a bus daemon), a
// wait at every start for a connection sound does not need. While SDL starts, such a process
// gets an address of no known transport, which fails at once (an empty one would still
// autolaunch); the environment is as before afterwards.
class NoBusAutolaunch {
 public:
  NoBusAutolaunch() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
      struct stat st {};
      if (runtime[0] && stat((std::string(runtime) + "/bus").c_str(), &st) == 0) return;
    }
    set_ = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
  }
  ~NoBusAutolaunch() {
    if (set_) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  NoBusAutolaunch(const NoBusAutolaunch&) = delete;
  NoBusAutolaunch& operator=(const NoBusAutolaunch&) = delete;

 private:
  bool set_ = false;
};

void fill(void*, Uint8* bytes, int len) {
  const int64_t frames = len / FRAME_BYTES;
  FSoundStream* s = g_out.current;
  if (!s || !s->playing) {
    std::memset(bytes, 0, static_cast<size_t>(len));
    return;
  }
  s->clock_frame = s->cursor;
  s->clock_span = frames;
  s->clock_ticks = SDL_GetPerformanceCounter();
  s->buffer.read(s->cursor, reinterpret_cast<int16_t*>(bytes), static_cast<size_t>(frames));
  s->cursor += frames;
}

// The frame being heard now: the position of the last callback plus the time since, at
// most the frames that callback handed out. Device lock held.
int64_t heard_frame(const FSoundStream* s) {
  if (!s->playing || s->clock_span == 0) return s->clock_frame;
  const uint64_t elapsed = SDL_GetPerformanceCounter() - s->clock_ticks;
  const double frames = static_cast<double>(elapsed) * g_out.rate /
                        static_cast<double>(SDL_GetPerformanceFrequency());
  return s->clock_frame + std::min(static_cast<int64_t>(frames), s->clock_span);
}

// Restarts the stream's clock at `frame`. Device lock held.
void set_clock(FSoundStream* s, int64_t frame) {
  s->cursor = s->clock_frame = frame;
  s->clock_span = 0;
  s->clock_ticks = SDL_GetPerformanceCounter();
}

// Holds the stream at the frame being heard. Frames handed to the device but not heard yet
// are played again when it resumes. Device lock held.
void pause(FSoundStream* s) {
  set_clock(s, heard_frame(s));
  s->playing = false;
}

bool is_open(const FSoundStream* s) {
  return s && std::find(g_out.streams.begin(), g_out.streams.end(), s) != g_out.streams.end();
}

// Checks the library state and the handle; sets the error on failure.
bool check_stream(const FSoundStream* s) {
  if (!g_out.device) return fail(FSOUND_ERROR_NOT_INITIALIZED, false);
  if (!is_open(s)) return fail(FSOUND_ERROR_INVALID_PARAMETER, false);
  return true;
}

class DeviceLock {
 public:
  DeviceLock() { SDL_LockAudioDevice(g_out.device); }
  ~DeviceLock() { SDL_UnlockAudioDevice(g_out.device); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
};

void close_stream(FSoundStream* s) {
  {
    DeviceLock lock;
    if (g_out.current == s) g_out.current = nullptr;
  }
  g_out.streams.erase(std::find(g_out.streams.begin(), g_out.streams.end(), s));
  delete s;
}

}  // namespace
}  // namespace fsound

using namespace fsound;

extern "C" {

signed char FSOUND_Init(int mixrate, int, unsigned) {
  if (g_out.device) return fail(FSOUND_ERROR_ALREADY_INITIALIZED, 0);
  if (mixrate < 8000 || mixrate > 192000) return fail(FSOUND_ERROR_INVALID_PARAMETER, 0);
  // The program's own handlers answer SIGINT and SIGTERM; SDL's would only post quit events
  // that nothing reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  bool started = false;
  {
    const NoBusAutolaunch no_autolaunch;
    started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  if (!started) return fail(FSOUND_ERROR_OUTPUT_INIT, 0);
  SDL_AudioSpec want{};
  want.freq = mixrate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = BUFFER_FRAMES;
  want.callback = fill;
  SDL_AudioSpec have{};
  // No format changes allowed: SDL converts to whatever the hardware takes.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return fail(FSOUND_ERROR_OUTPUT_INIT, 0);
  }
  mpg123_init();
  g_out.device = device;
  g_out.rate = mixrate;
  SDL_PauseAudioDevice(device, 0);
  return 1;
}

void FSOUND_Close() {
  if (!g_out.device) return;
  while (!g_out.streams.empty()) close_stream(g_out.streams.back());
  SDL_CloseAudioDevice(g_out.device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_out = Output{};
}

int FSOUND_GetError() { return g_error.load(std::memory_order_relaxed); }

FSoundStream* FSOUND_Stream_Open(const char* name_or_data, unsigned mode, int offset, int length) {
  if (!g_out.device) return fail(FSOUND_ERROR_NOT_INITIALIZED, nullptr);
  if (!name_or_data || offset != 0) return fail(FSOUND_ERROR_INVALID_PARAMETER, nullptr);
  auto* s = new (std::nothrow) FSoundStream;
  if (!s) return fail(FSOUND_ERROR_MEMORY, nullptr);
  int error = FSOUND_ERROR_NONE;
  if (mode & FSOUND_MODE_MEMORY) {
    error = length <= 0 ? FSOUND_ERROR_INVALID_PARAMETER
                        : s->decoder.open_memory(reinterpret_cast<const uint8_t*>(name_or_data),
                                                 static_cast<size_t>(length), g_out.rate);
  } else if (const int fd = ::open(name_or_data, O_RDONLY | O_CLOEXEC); fd >= 0) {
    error = s->decoder.open_file(fd, g_out.rate);
  } else {
    error = FSOUND_ERROR_FILE_NOT_FOUND;
  }
  if (error == FSOUND_ERROR_NONE)
    error = s->buffer.start(&s->decoder, static_cast<size_t>(AHEAD_SECONDS * g_out.rate));
  if (error != FSOUND_ERROR_NONE) {
    delete s;
    return fail(error, nullptr);
  }
  g_out.streams.push_back(s);
  return s;
}

int FSOUND_Stream_Play(int channel, FSoundStream* s) {
  if (!check_stream(s)) return -1;
  if (channel != -1 && channel != 0) return fail(FSOUND_ERROR_INVALID_PARAMETER, -1);
  DeviceLock lock;
  if (g_out.current && g_out.current != s) pause(g_out.current);
  g_out.current = s;
  if (!s->playing) {
    s->playing = true;
    set_clock(s, s->clock_frame);
  }
  return 0;
}

signed char FSOUND_Stream_Stop(FSoundStream* s) {
  if (!check_stream(s)) return 0;
  DeviceLock lock;
  pause(s);
  return 1;
}

signed char FSOUND_Stream_Close(FSoundStream* s) {
  if (!check_stream(s)) return 0;
  close_stream(s);
  return 1;
}

signed char FSOUND_Stream_SetTime(FSoundStream* s, int ms) {
  if (!check_stream(s)) return 0;
  if (ms < 0) return fail(FSOUND_ERROR_INVALID_PARAMETER, 0);
  const int64_t frame = static_cast<int64_t>(ms) * g_out.rate / 1000;
  DeviceLock lock;
  set_clock(s, frame);
  s->buffer.move_to(frame);
  return 1;
}

int FSOUND_Stream_GetTime(FSoundStream* s) {
  if (!check_stream(s)) return 0;
  int64_t frame;
  {
    DeviceLock lock;
    frame = heard_frame(s);
  }
  return static_cast<int>(std::min<int64_t>(frame * 1000 / g_out.rate, INT_MAX));
}

signed char FSOUND_SetPan(int channel, int pan) {
  if (!g_out.device) return fail(FSOUND_ERROR_NOT_INITIALIZED, 0);
  if (channel != 0 || pan != -1) return fail(FSOUND_ERROR_INVALID_PARAMETER, 0);
  return 1;
}

}  // extern "C"
