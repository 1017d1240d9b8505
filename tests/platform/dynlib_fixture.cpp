// A library for the dynlib tests, built next to the test executable.
extern "C" __attribute__((visibility("default"))) int dynlib_fixture_value() { return 1234; }
