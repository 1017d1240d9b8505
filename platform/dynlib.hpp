#pragma once
// Shared libraries bound through the system loader: the disk modes, the sound library and the
// plug-in folder.
#include <string>

namespace plat {

struct DynLib;

// Opens a library with every symbol bound at once and none of them added to the global scope.
// A bare name (no '/') is looked for next to the executable first, then as the system loader
// finds it. Null on failure; dynlib_error() then says why.
DynLib* dynlib_open(const std::string& path);
// The address of an export, null when the library has none (or `lib` is null).
void* dynlib_symbol(DynLib* lib, const char* name);
// Accepts null.
void dynlib_close(DynLib* lib);
// The system loader's text for the last failure of this thread, empty when there was none.
std::string dynlib_error();

}  // namespace plat
