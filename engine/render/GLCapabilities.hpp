#pragma once
// What the current OpenGL implementation offers, from its version and extension strings.
// Each test has a form on a given string (null counts as no string), which the forms that
// read the current context call with glGetString's answer.

// The version's leading "major.minor.release" numbers, each 0 when missing; text after
// them is ignored. True when that version is at least the one asked for.
bool IsGLVersionAtLeast(int major, int minor, int release, const char* version);
bool IsGLVersionAtLeast(int major, int minor, int release);

// True when `name` is one whole blank-separated token of the extension list: a longer name
// that merely contains it, or ends with it, does not count. False for a null or empty name.
bool IsGLExtensionSupported(const char* name, const char* extensions);
bool IsGLExtensionSupported(const char* name);
