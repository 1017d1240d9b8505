#pragma once
// The plug-in library interface: the four functions that every plug-in library, and demo
// itself, export. A library includes this header in the one source that defines them, so
// the definitions take the declarations' C names and default visibility:
//
//   int32_t get_api_version() { return PLUGIN_API_VERSION; }
//
// Sorted by name the four stand in their ordinal order (get_api_version, get_classdesc,
// get_classdesc_count, get_dll_name), which is how the in-memory path finds them by position.
#include <cstdint>

#include "sdk/class_desc.hpp"

// The only interface version the player accepts (read as major = value >> 16, minor = the
// low 16 bits: "0.7").
inline constexpr int32_t PLUGIN_API_VERSION = 7;

// Declares an export of a library built with hidden visibility.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

PLUGIN_EXPORT int32_t get_api_version();
// Descriptor number `index`, null for an index outside 0 .. count - 1. Descriptors are static
// objects of the library; nobody frees them.
PLUGIN_EXPORT PluginClass::ClassDescC* get_classdesc(int32_t index);
PLUGIN_EXPORT int32_t get_classdesc_count();
// A line naming the library, its classes and its makers.
PLUGIN_EXPORT const char* get_dll_name();

// The signatures, for binding a library at run time.
using GetApiVersionFn = int32_t (*)();
using GetClassDescFn = PluginClass::ClassDescC* (*)(int32_t index);
using GetClassDescCountFn = int32_t (*)();
using GetDllNameFn = const char* (*)();
