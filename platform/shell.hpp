#pragma once
// Opening a web address in the user's browser.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Results of open_url: above 32 is success, as callers of the shell expect.
constexpr intptr_t OPEN_URL_OK = 33;
constexpr intptr_t OPEN_URL_NOT_FOUND = 2;   // no program could be started
constexpr intptr_t OPEN_URL_FAILED = 31;     // the program started and reported failure

// Opens `url` with xdg-open; when that fails, with the browser named in $BROWSER. Programs
// are started from an argument vector, never through a shell, and the URL is always one
// argument of its own. A program still running after a short while counts as success
// and is reaped in the background.
intptr_t open_url(const char* url);

// The argument vector for a browser command line such as $BROWSER holds: the line is cut
// at the first "%1" that stands between double quotes (before the opening quote), else
// at the first bare "%1"; what is left is split into words (double quotes group a word
// and are removed) and the URL is appended as the last argument. False when no program
// name is left.
bool browser_argv(std::string_view command, const char* url, std::vector<std::string>& argv);

}  // namespace plat
