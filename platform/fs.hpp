#pragma once
// Files and paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The running executable's full path and its folder (from /proc/self/exe), so that
// "next to the executable" means the same folder whatever the working directory.
std::string executable_path();
std::string executable_dir();

// `dir` joined with `name` by one '/'.
std::string join_path(std::string_view dir, std::string_view name);

// Path parts as documents written on Windows carry them: '\\' and '/' both separate, and a
// leading "X:" is the drive. `dir` keeps its trailing separator, `ext` its dot.
struct PathParts {
  std::string drive, dir, name, ext;
};
PathParts split_path(std::string_view path);
// The name and extension of a path.
std::string file_part(std::string_view path);

bool iequals_ascii(std::string_view a, std::string_view b);

// Names (not paths) of the regular files in `dir` whose names end in `suffix`, compared
// without regard to ASCII case, sorted. False when the folder cannot be opened.
bool list_files_with_suffix(const std::string& dir, std::string_view suffix,
                            std::vector<std::string>& out);

// Whole-file read and write; false on any failure (a short read or write included).
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out);
bool write_whole_file(const std::string& path, const void* data, size_t size);

}  // namespace plat
