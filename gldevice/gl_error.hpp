#pragma once
// The OpenGL error check of the device classes.

// If OpenGL reports an error, writes `text`, a space and the error's description as one
// debugger line, and returns true.
bool gl_error(const char* text);
