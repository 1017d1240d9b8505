#include "player/fmod_binding.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

void* open_library(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(module, nullptr) << dlerror();
  return module;
}

// Records the names asked for and answers from a dlopen handle.
struct Recorder {
  void* module = nullptr;
  std::vector<std::string> names;
};
Recorder g_recorder;

void* recording_get_proc(void* image, const char* name) {
  g_recorder.names.push_back(name);
  return dlsym(image, name);
}

TEST(FmodBinding, BindsTheTenEntryPointsByNameInTableOrder) {
  g_recorder.module = open_library(FMOD_LIBRARY);
  ASSERT_TRUE(bind_fmod_image(g_recorder.module, recording_get_proc));
  const std::vector<std::string> order = {
      "FSOUND_Stream_Close", "FSOUND_Stream_Open", "FSOUND_GetError",       "FSOUND_Init",
      "FSOUND_Close",        "FSOUND_Stream_Play", "FSOUND_Stream_SetTime", "FSOUND_Stream_GetTime",
      "FSOUND_Stream_Stop",  "FSOUND_SetPan"};
  EXPECT_EQ(g_recorder.names, order);

  // The calls reach the library: without an output device its Init fails with error 3.
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
  EXPECT_FALSE(fmodlib::FSOUND_Init(44100, 32, 0));
  EXPECT_EQ(fmodlib::FSOUND_GetError(), 3);
  EXPECT_EQ(fmodlib::FSOUND_Stream_Open("music.mp3", 0x2B, 0), nullptr);
  EXPECT_EQ(fmodlib::FSOUND_GetError(), 2);
}

TEST(FmodBinding, ALibraryLackingOneNameBindsNothing) {
  ASSERT_TRUE(bind_fmod_module(open_library(FMOD_LIBRARY)));
  EXPECT_FALSE(bind_fmod_module(open_library(INCOMPLETE_LIBRARY)));
  // The earlier binding is still the one in use.
  EXPECT_NE(fmodlib::FSOUND_GetError(), 77);
  EXPECT_NE(fmodlib::FSOUND_Stream_GetTime(nullptr), 77);
}

}  // namespace
