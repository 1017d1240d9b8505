#pragma once
// What the HOX importer and player effect share: the plug-in's copy of the time base, the
// OpenGL entry points, the stream passes over one scene, and the player context records
// they push around every call into the engine.
#include <cstdint>
#include <vector>

#include "engine/core/PlayerContext.hpp"

class DeviceSetC;
class FileHandleC;
class GfxDeviceC;
class Object;
class TimeBaseC;

// The plug-in's own time base: tempo 120, timing values 4 and 2 (2048 ticks a second) until
// an initialisation or a duration query hands it the document's. Records pushed by callers
// that are given no time base carry it.
TimeBaseC& hox_time_base();
// Copies the whole state of `source` into the plug-in's time base; nothing for null.
void hox_take_time_base(const TimeBaseC* source);

// Loads the OpenGL extension entry points through the program's one initialisation, when a
// context is current on this thread; without one (a build tool importing scenes) nothing
// happens and false is returned.
bool hox_init_gl_extensions();

// The OpenGL device of the device set (class (0, 10000)); null when there is none.
GfxDeviceC* hox_find_gl_device(DeviceSetC* devices);

// The passes over every object of a scene: the root and everything it reaches, each object
// once, in registration order. The results are combined with OR.
int hox_bind_file_handles_pass(Object* root, PlayerContext* context);
int hox_publish_params_pass(Object* root, PlayerContext* context);
void hox_collect_file_handles_pass(Object* root, std::vector<FileHandleC*>& handles);
