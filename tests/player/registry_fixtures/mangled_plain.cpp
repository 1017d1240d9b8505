/*
 * Exports an unmangled get_api_version returning 0x10007, unlike the 7 in mangled.cpp.
 */
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t get_api_version() { return 0x10007; }
