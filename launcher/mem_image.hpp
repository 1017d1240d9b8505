#pragma once
// Maps a shared library that lies in memory (an ELF64 x86-64 shared object) and runs it
// without writing it to disk.
//
// The bytes are checked against `size` before anything is read: a truncated or malformed
// image gives null, never a crash. The loaded segments get one fresh reservation, the
// dynamic relocations are applied, symbols the image defines bind to those definitions
// and the rest to the libraries it names (and then the global scope) through the system
// loader (see image_set_libraries). An image whose strong import cannot be found is refused,
// with a debugger line naming the symbol; a weak one that cannot be found binds to 0. Images
// using thread-local storage, text relocations or copy relocations are refused, and so is
// one whose symbol hash chains run past the symbols its bytes hold.
#include <cstddef>

// Maps `size` bytes of a shared object. Flags bit 0: map and bind only; none of the image's
// code runs (no initialisers, and no indirect-function resolvers: what those would
// provide stays 0). Returns the module handle, the base address of the mapped image, or
// null.
void* image_map(const void* bytes, size_t size, int flags);

// The address of an export of `module`: `name` is either a zero-terminated name, or a value
// below 1024 that is a position, counted from 0, among the image's defined exports sorted
// by name. Null for an unknown name, a position beyond the exports or an unknown module.
void* image_get_proc(void* module, const char* name);

// How the libraries an image names are opened, searched and closed. The system loader's
// (dlopen, dlsym or dlvsym, dlclose) by default. A program that only inspects images puts
// stand-ins in its place, so that mapping an image runs no other library's code: `open`
// gives a handle (null: the image is refused), `symbol` the address of a name in it (a null
// `version` asks for the default one; null when absent, and the global scope is searched
// next), `close` releases the handle.
struct ImageLibraries {
  void* (*open)(const char* name);
  void* (*symbol)(void* library, const char* name, const char* version);
  void (*close)(void* library);
};

// Sets the functions the following image_map calls use (an image is closed with those it
// was mapped with); null restores the system loader's. `libraries` must outlive its use.
void image_set_libraries(const ImageLibraries* libraries);

// Runs the finalisers of an image whose initialisers ran, unregisters its unwind tables,
// closes the libraries it opened and unmaps it. 1 after releasing, 0 for null or an
// unknown module.
int image_free(void* module);
