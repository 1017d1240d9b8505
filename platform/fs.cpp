/*
 * Finds the executable's folder, joins and splits paths, lists folders and moves whole files in
 * and out of memory. The path functions work on text alone and never ask whether a path exists.
 * Failures come back as false or an empty string, and the whole-file reader fills its output only
 * on success.
 */
#include "platform/fs.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace plat {

std::string executable_path() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink() cuts off silently and adds no terminator, so a completely full buffer may hold a
    // shortened path. A path of 256 bytes fills the first buffer and is read again with 512.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string executable_dir() {
  std::string p = executable_path();
  size_t slash = p.rfind('/');
  // Also the outcome when executable_path() failed and returned an empty string.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

PathParts split_path(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  size_t sep = path.find_last_of("/\\");
  std::string_view file = path;
  if (sep != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, sep + 1));
    file = path.substr(sep + 1);
  }
  // Searched in the file part only, so a dot in a folder name is no extension. "C:\a.b\c.tar.gz"
  // gives "C:", "\a.b\", "c.tar" and ".gz"; ".profile" gives an empty name and the extension
  // ".profile".
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = std::string(file);
  } else {
    parts.name = std::string(file.substr(0, dot));
    parts.ext = std::string(file.substr(dot));
  }
  return parts;
}

std::string file_part(std::string_view path) {
  PathParts p = split_path(path);
  return p.name + p.ext;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool list_files_with_suffix(const std::string& dir, std::string_view suffix,
                            std::vector<std::string>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name.size() < suffix.size() ||
        !iequals_ascii(name.substr(name.size() - suffix.size()), suffix))
      continue;
    struct stat st;
    // stat() follows symbolic links, so a link to a regular file is listed too.
    if (::stat(join_path(dir, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.emplace_back(name);
  }
  ::closedir(d);
  // readdir() promises no order. The sort takes in names that `out` already held.
  std::sort(out.begin(), out.end());
  return true;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Sized from the file at once, one byte over so that the end shows as a short read; a
  // file that grows meanwhile (or is no regular file) is read on in larger steps.
  struct stat st;
  size_t expected = 0;
  if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    expected = size_t(st.st_size);
  std::vector<uint8_t> data(expected + 1);
  size_t have = 0;
  bool ok = true;
  for (;;) {
    // A 10-byte file gets 11 bytes and ends on the first short read. With no known size the buffer
    // starts at 1 byte and grows to 65538.
    if (have == data.size()) data.resize(data.size() * 2 + 65536);
    const size_t want = data.size() - have;
    const size_t n = std::fread(data.data() + have, 1, want, f);
    have += n;
    if (n < want) {  // the end, or an error
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  data.resize(have);
  if (ok) out = std::move(data);
  return ok;
}

bool write_whole_file(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // Buffered data may reach the disk only at the close, so a full disk can show up here first.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

}  // namespace plat
