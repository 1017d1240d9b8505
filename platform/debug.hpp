#pragma once
// Debugger output: diagnostic lines of the program ("Loading plugin %s...\n" and the like).
//
// By default each call writes its text to stderr. DEMO_DEBUG=off silences it,
// DEMO_DEBUG=stderr is the default, and any other value names a file the lines are
// appended to. Tests install a sink to capture lines.

namespace plat {

void debug_out(const char* text);
void debug_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

using DebugSink = void (*)(const char* text, void* user);
// Routes every later line to `sink` (null restores the default destination).
void set_debug_sink(DebugSink sink, void* user);

}  // namespace plat
