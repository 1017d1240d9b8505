/*
 * Answers version and extension questions by parsing the strings OpenGL reports. The forms without
 * a string argument fetch it from the current context and pass it on, so a null answer gives
 * false.
 */
#include "engine/render/GLCapabilities.hpp"

#include <GL/gl.h>

#include <cstring>

namespace {

// Reads a run of decimal digits at `p`, advancing it; 0 when there is none. Saturates
// rather than overflowing on an absurdly long run.
int ReadNumber(const char*& p) {
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    // Further digits are consumed but not added once the value has nine digits; 99999999 can still
    // grow to 999999999, which fits an int.
    if (value < 100000000) value = value * 10 + (*p - '0');
    ++p;
  }
  return value;
}

const char* GLString(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }

}  // namespace

bool IsGLVersionAtLeast(int major, int minor, int release, const char* version) {
  if (!version) return false;
  int parts[3] = {0, 0, 0};
  const char* p = version;
  for (int i = 0; i < 3; ++i) {
    while (*p == ' ' || *p == '\t') ++p;
    // Parsing stops at the first part that is not a number, so "1.4 Vendor" reads as 1, 4, 0.
    if (*p < '0' || *p > '9') break;
    parts[i] = ReadNumber(p);
    if (*p != '.') break;
    ++p;
  }
  const int wanted[3] = {major, minor, release};
  for (int i = 0; i < 3; ++i) {
    // The first differing part decides: 2.0.0 passes for 1.3.0 although 0 is below 3.
    if (parts[i] != wanted[i]) return parts[i] > wanted[i];
  }
  return true;
}

bool IsGLVersionAtLeast(int major, int minor, int release) {
  return IsGLVersionAtLeast(major, minor, release, GLString(GL_VERSION));
}

bool IsGLExtensionSupported(const char* name, const char* extensions) {
  if (!name || !*name || !extensions) return false;
  const size_t length = std::strlen(name);
  const char* p = extensions;
  while (*p) {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (static_cast<size_t>(end - p) == length && std::memcmp(p, name, length) == 0) return true;
    p = end;
  }
  return false;
}

bool IsGLExtensionSupported(const char* name) {
  return IsGLExtensionSupported(name, GLString(GL_EXTENSIONS));
}
