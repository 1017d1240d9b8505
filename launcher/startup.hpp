#pragma once
// The steps of demo's start-up that bind libraries and media to the player. Each failure
// ends the process through fatal_error with the launcher's message and exit code.
#include <cstdint>
#include <vector>

class PlayerC;

namespace PluginClass {
class ClassDescC;
}

// Binds the plug-in library `name` from the executable's resources (mapped from memory) or
// from the file next to the executable, and registers every class descriptor it returns.
// "%s failed to be loaded." (exit 1) when it cannot be bound.
void load_plugin_resource(const char* name, PlayerC& player);
void load_plugin_file(const char* name, PlayerC& player);

// Binds the sound library from the resources or from "fmod.dll" next to the executable.
// "fmod.dll failed to be loaded." or "fmod.dll failed to be initialized." (exit 1).
void load_sound_library(bool from_disk);

// The class descriptors compiled into demo, in the order they are registered.
std::vector<PluginClass::ClassDescC*> builtin_classes();

// Reads "music.mp3" from the working directory whole into a block that is never freed;
// "loading music failed." (exit 10) when it cannot be opened or read whole.
void read_music_file(const char* file_name, const void*& data, uint32_t& size);

// Hides or shows the cursor, repeating until the display count has crossed zero (at most
// 100 more calls).
void hide_cursor();
void show_cursor();
