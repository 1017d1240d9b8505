#pragma once
// Off-screen buffers: GLX 1.3 pbuffers, single-buffered RGBA with depth and stencil, so the
// front buffer is the one drawn and read. Each is drawn through a context of its own.
#include "platform/gl.hpp"

namespace plat {

struct Pbuffer;

// True when the display offers pbuffers (GLX 1.3 and a fitting configuration).
bool pbuffer_supported();
// A buffer of at least one pixel each way; null when GLX refuses it.
Pbuffer* pbuffer_create(int width, int height);
// A context for the buffer, sharing display lists and textures with `share` (may be null).
GLContext* pbuffer_create_context(Pbuffer* buffer, GLContext* share);
bool pbuffer_make_current(Pbuffer* buffer, GLContext* context);
// The size the buffer really has.
void pbuffer_size(Pbuffer* buffer, int* width, int* height);
// Whether the buffer's contents were lost. GLX never loses them; set_pbuffer_lost lets a
// test play the loss, until the buffer is destroyed.
bool pbuffer_lost(Pbuffer* buffer);
void set_pbuffer_lost(Pbuffer* buffer, bool lost);
// Releases the buffer first when it is current.
void pbuffer_destroy(Pbuffer* buffer);

}  // namespace plat
