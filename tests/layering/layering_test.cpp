// The direction of dependencies between the code folders. Every `#include` of the code
// folders and every link line of the build (build/<dir>/link_lines.txt) is checked against
// one table: a folder builds on the rows below its own and on nothing beside or above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// From the bottom up. Folders of one row are peers and do not build on each other.
const std::vector<std::vector<std::string>> LAYERS = {
    {"platform"},
    {"sdk"},
    {"engine/core"},
    {"engine/scene"},
    {"engine/render"},
    {"engine/animation"},
    {"engine/effects"},
    // Particles and Bezier meshes draw the meshes they make through the model effect.
    {"engine/extras", "engine/surfaces"},
    {"plugins/hox"},
    {"sound", "gldevice", "plugins/image", "plugins/outside", "ParticleSystem"},
    {"player"},
    {"launcher"},
};
// Folders that may build on any other: the build's tools and the benchmarks.
const std::vector<std::string> FREE_FOLDERS = {"tools", "bench"};
// Folders of the source root that hold none of the program's code.
const std::vector<std::string> NOT_CODE = {"tests", "cmake", "scripts", "resources"};
// Within the engine, GL headers start at the renderer.
const std::string FIRST_GL_ENGINE_FOLDER = "engine/render";
// What the engine never builds on, whatever the rows say.
const std::vector<std::string> ABOVE_THE_ENGINE = {"player", "launcher", "gldevice", "plugins"};

bool starts_with_folder(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

// The row of a folder of the table; -1 for any other.
int row_of(const std::string& folder) {
  for (size_t row = 0; row < LAYERS.size(); ++row)
    for (const std::string& f : LAYERS[row])
      if (f == folder) return static_cast<int>(row);
  return -1;
}

bool is_free(const std::string& folder) {
  return std::find(FREE_FOLDERS.begin(), FREE_FOLDERS.end(), folder) != FREE_FOLDERS.end();
}

// The folder of the table (or a free one) that holds `path`, relative to the source root;
// empty when none does.
std::string folder_of(const std::string& path) {
  std::string best;
  auto consider = [&](const std::string& folder) {
    if (starts_with_folder(path, folder) && folder.size() > best.size()) best = folder;
  };
  for (const auto& row : LAYERS)
    for (const std::string& f : row) consider(f);
  for (const std::string& f : FREE_FOLDERS) consider(f);
  return best;
}

bool in_engine(const std::string& folder) { return starts_with_folder(folder, "engine"); }

// Empty when `from` may build on `to`, else why not.
std::string refusal(const std::string& from, const std::string& to) {
  if (to.empty()) return "which is no folder of the layering table";
  if (from == to || is_free(from)) return "";
  if (in_engine(from))
    for (const std::string& above : ABOVE_THE_ENGINE)
      if (starts_with_folder(to, above)) return "and the engine builds on no " + above + "/";
  if (is_free(to)) return "which only tools and benchmarks build on";
  const int from_row = row_of(from);
  const int to_row = row_of(to);
  if (to_row == from_row) return "a peer of " + from + " in the layering table";
  if (to_row > from_row) return "which stands above " + from + " in the layering table";
  return "";
}

bool is_gl_header(const std::string& name) {
  for (const char* start : {"GL/", "GLES", "EGL/", "glew", "GL.h"})
    if (name.rfind(start, 0) == 0) return true;
  return false;
}

bool is_source(const fs::path& p) {
  static const std::set<std::string> extensions = {".cpp", ".hpp", ".h", ".c", ".cc", ".inl"};
  return extensions.count(p.extension().string()) != 0;
}

struct IncludeC {
  int line;
  bool quoted;       // "..." rather than <...>
  std::string name;  // as written
  std::string file;  // the file of the tree it names, relative to the root; empty if none
};

struct SourceC {
  std::string folder;  // of the table; empty when the file lies in none
  std::vector<IncludeC> includes;
};

// What a scan of the tree found and what it refused.
struct ScanC {
  std::map<std::string, SourceC> sources;  // by path relative to the root
  std::vector<std::string> faults;
};

std::string relative_to(const fs::path& root, const fs::path& p) {
  return p.lexically_normal().lexically_relative(root).generic_string();
}

// Reads the includes of one file. A quoted name is looked up beside the file first, then
// from the source root, as the compiler does; a name in angle brackets from the root only.
std::vector<IncludeC> read_includes(const fs::path& root, const fs::path& file) {
  static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<IncludeC> out;
  std::ifstream in(file);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    std::smatch m;
    if (!std::regex_search(text, m, include_line)) continue;
    IncludeC inc{number, m[1] == "\"", m[2], ""};
    std::vector<fs::path> candidates = {root / inc.name};
    if (inc.quoted) candidates.insert(candidates.begin(), file.parent_path() / inc.name);
    for (const fs::path& candidate : candidates) {
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec)) {
        inc.file = relative_to(root, candidate);
        break;
      }
    }
    out.push_back(inc);
  }
  return out;
}

ScanC scan_tree(const fs::path& root) {
  ScanC scan;
  for (const fs::directory_entry& top : fs::directory_iterator(root)) {
    const std::string name = top.path().filename().string();
    // Build trees are passed over: "build/<dir>", or any folder that CMake configured.
    if (!top.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0 ||
        fs::exists(top.path() / "CMakeCache.txt") ||
        std::find(NOT_CODE.begin(), NOT_CODE.end(), name) != NOT_CODE.end())
      continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top.path())) {
      if (!e.is_regular_file() || !is_source(e.path())) continue;
      const std::string path = relative_to(root, e.path());
      SourceC& source = scan.sources[path];
      source.folder = folder_of(path);
      source.includes = read_includes(root, e.path());
      if (source.folder.empty())
        scan.faults.push_back(path + " lies in no folder of the layering table");
    }
  }
  return scan;
}

// Includes of the tree's own headers that lead outside the folders of the table, to a peer
// or upward.
void check_directions(ScanC& scan) {
  for (const auto& [path, source] : scan.sources) {
    if (source.folder.empty()) continue;
    for (const IncludeC& inc : source.includes) {
      // A quoted name that is no file of the tree is judged by the folder it names.
      if (inc.file.empty() && (!inc.quoted || inc.name.find('/') == std::string::npos)) continue;
      const std::string target = inc.file.empty() ? inc.name : inc.file;
      const std::string why = refusal(source.folder, folder_of(target));
      if (!why.empty())
        scan.faults.push_back(path + ":" + std::to_string(inc.line) + " includes \"" + inc.name +
                              "\", " + why);
    }
  }
}

// Engine files below the renderer that reach a GL header, directly or through the tree's
// own headers.
void check_gl(ScanC& scan) {
  // The include chain from a file to the first GL header it reaches; empty for none.
  std::map<std::string, std::string> chains;
  std::set<std::string> visiting;
  std::function<std::string(const std::string&)> chain_of = [&](const std::string& path) {
    if (auto it = chains.find(path); it != chains.end()) return it->second;
    auto source = scan.sources.find(path);
    if (source == scan.sources.end() || !visiting.insert(path).second) return std::string();
    std::string chain;
    for (const IncludeC& inc : source->second.includes) {
      if (inc.file.empty()) {
        if (is_gl_header(inc.name)) chain = inc.name;
      } else if (std::string rest = chain_of(inc.file); !rest.empty()) {
        chain = inc.file + " > " + rest;
      }
      if (!chain.empty()) break;
    }
    visiting.erase(path);
    chains[path] = chain;
    return chain;
  };
  const int first_gl_row = row_of(FIRST_GL_ENGINE_FOLDER);
  for (const auto& [path, source] : scan.sources) {
    if (!in_engine(source.folder) || row_of(source.folder) >= first_gl_row) continue;
    if (const std::string chain = chain_of(path); !chain.empty())
      scan.faults.push_back(path + " reaches a GL header (" + chain + "), and only " +
                            FIRST_GL_ENGINE_FOLDER + " and the folders above it include GL");
  }
}

std::vector<std::string> check_tree(const fs::path& root) {
  ScanC scan = scan_tree(root);
  check_directions(scan);
  check_gl(scan);
  return scan.faults;
}

// Checks the build's link lines: a code folder's targets link only targets of their own
// folder and of folders below it, and a code folder builds one library (static or object)
// for the others to link; shared libraries and executables are its products.
std::vector<std::string> check_link_lines(const std::string& text) {
  std::vector<std::string> faults;
  std::map<std::string, std::vector<std::string>> libraries;  // code folder -> its libraries
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, folder, name;
    words >> kind >> folder >> name;
    const std::string from = folder_of(folder);
    const bool code = !from.empty() && !is_free(from);
    if (kind == "target") {
      std::string type;
      words >> type;
      if (code && (type == "STATIC_LIBRARY" || type == "OBJECT_LIBRARY"))
        libraries[from].push_back(name);
    } else if (kind == "link") {
      std::string lib_folder, lib;
      words >> lib_folder >> lib;
      if (!code) continue;
      const std::string why = refusal(from, folder_of(lib_folder));
      if (!why.empty())
        faults.push_back(name + " (" + folder + ") links " + lib + " of " + lib_folder + ", " +
                         why);
    }
  }
  for (const auto& [folder, names] : libraries) {
    if (names.size() < 2) continue;
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    faults.push_back(folder + " builds " + std::to_string(names.size()) + " libraries (" + list +
                     "), where one stands for the folder");
  }
  return faults;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// A source tree of a few files in a fresh temporary folder.
class FixtureTree {
 public:
  explicit FixtureTree(const std::vector<std::pair<std::string, std::string>>& files) {
    char pattern[] = "/tmp/layering_XXXXXX";
    if (const char* made = mkdtemp(pattern)) root_ = made;
    if (root_.empty()) return;
    for (const auto& [path, text] : files) {
      fs::create_directories((root_ / path).parent_path());
      std::ofstream(root_ / path) << text;
    }
  }
  ~FixtureTree() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

TEST(LayeringCheck, RefusesWhatRunsAgainstTheTable) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> faults;  // each the start of one fault, in order; none when empty
  } cases[] = {
      {"downward, beside the file, within the folder, and free folders",
       {{"sdk/a.hpp", "#include \"platform/p.hpp\"\n"},
        {"platform/p.hpp", ""},
        {"player/b.cpp", "#include \"b.hpp\"\n#include \"sdk/a.hpp\"\n#include \"sound/s.hpp\"\n"},
        {"player/b.hpp", ""},
        {"sound/s.hpp", "#include <vector>\n"},
        {"tools/t.cpp", "#include \"launcher/l.hpp\"\n"},
        {"bench/b.cpp", "#include \"tools/t.hpp\"\n"},
        {"launcher/l.hpp", "#include \"player/b.hpp\"\n"},
        {"engine/render/r.cpp", "#include <GL/gl.h>\n#include \"engine/core/c.hpp\"\n"},
        {"engine/core/c.hpp", "#include \"platform/p.hpp\"\n"},
        {"tests/x.cpp", "#include \"launcher/l.hpp\"\n"},
        {"resources/draw.c", "#include \"launcher/l.hpp\"\n"}},
       {}},
      {"upward, to a peer, and upward by a relative name",
       {{"player/music.cpp", "#include <cstdio>\n\n#include \"launcher/binding.hpp\"\n"},
        {"launcher/binding.hpp", ""},
        {"gldevice/g.cpp", "#include \"plugins/image/i.hpp\"\n"},
        {"plugins/image/i.hpp", ""},
        {"sdk/s.cpp", "#include \"../player/p.hpp\"\n"},
        {"player/p.hpp", ""}},
       {"gldevice/g.cpp:1 includes \"plugins/image/i.hpp\", a peer of gldevice",
        "player/music.cpp:3 includes \"launcher/binding.hpp\", which stands above player",
        "sdk/s.cpp:1 includes \"../player/p.hpp\", which stands above sdk"}},
      {"a header not yet written is judged by its folder",
       {{"engine/scene/n.hpp", "#include \"engine/render/renderer.hpp\"\n"}},
       {"engine/scene/n.hpp:1 includes \"engine/render/renderer.hpp\", which stands above"}},
      {"the engine builds on nothing of the player's side",
       {{"engine/effects/e.cpp", "#include \"plugins/hox/h.hpp\"\n#include \"gldevice/g.hpp\"\n"},
        {"plugins/hox/h.hpp", ""}},
       {"engine/effects/e.cpp:1 includes \"plugins/hox/h.hpp\", and the engine builds on no "
        "plugins/",
        "engine/effects/e.cpp:2 includes \"gldevice/g.hpp\", and the engine builds on no "
        "gldevice/"}},
      {"code includes no tests, no free folder and no folder outside the table",
       {{"player/p.cpp",
         "#include \"tests/support/x.hpp\"\n#include \"tools/t.hpp\"\n#include \"newdir/n.hpp\"\n"},
        {"newdir/n.cpp", ""}},
       {"newdir/n.cpp lies in no folder of the layering table",
        "player/p.cpp:1 includes \"tests/support/x.hpp\", which is no folder",
        "player/p.cpp:2 includes \"tools/t.hpp\", which only tools and benchmarks build on",
        "player/p.cpp:3 includes \"newdir/n.hpp\", which is no folder"}},
      {"GL below the renderer, directly or through a header of the tree",
       {{"engine/scene/s.cpp", "#include <GL/glew.h>\n"},
        {"engine/core/d.hpp", "#include <glew.h>\n"},
        {"engine/core/c.cpp", "#include \"platform/window.hpp\"\n"},
        {"platform/window.hpp", "#include \"platform/glx.hpp\"\n"},
        {"platform/glx.hpp", "#include <GL/glx.h>\n"}},
       {"engine/core/c.cpp reaches a GL header (platform/window.hpp > platform/glx.hpp > GL/glx.h)",
        "engine/core/d.hpp reaches a GL header (glew.h)",
        "engine/scene/s.cpp reaches a GL header (GL/glew.h)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureTree tree(c.files);
    ASSERT_FALSE(tree.root().empty());
    std::vector<std::string> faults = check_tree(tree.root());
    std::sort(faults.begin(), faults.end());
    ASSERT_EQ(faults.size(), c.faults.size()) << joined(faults);
    for (size_t i = 0; i < faults.size(); ++i)
      EXPECT_EQ(faults[i].rfind(c.faults[i], 0), 0u) << faults[i] << "\nexpected: " << c.faults[i];
  }
}

TEST(LayeringCheck, RefusesLinkLinesAgainstTheTable) {
  const std::string lines =
      "target player player STATIC_LIBRARY\n"
      "link player player sdk sdk\n"
      "link player player launcher fmod_binding\n"
      "target sound fsound_decoder STATIC_LIBRARY\n"
      "target sound fsound SHARED_LIBRARY\n"
      "link sound fsound sound fsound_decoder\n"
      "target launcher launcher STATIC_LIBRARY\n"
      "target launcher mem_image STATIC_LIBRARY\n"
      "target launcher demo EXECUTABLE\n"
      "link launcher demo launcher launcher\n"
      "link launcher demo player player\n"
      "link engine/core engine_core tests/engine/core samples\n"
      "target tools/soundtrack mp3_writer STATIC_LIBRARY\n"
      "target tools/soundtrack lame_glue STATIC_LIBRARY\n"
      "link tools/make_document make_document launcher launcher\n"
      "target tests/player helpers STATIC_LIBRARY\n"
      "link tests/player player_tests launcher launcher\n";
  std::vector<std::string> faults = check_link_lines(lines);
  std::sort(faults.begin(), faults.end());
  const std::vector<std::string> expected = {
      "engine_core (engine/core) links samples of tests/engine/core, which is no folder",
      "launcher builds 2 libraries (launcher, mem_image)",
      "player (player) links fmod_binding of launcher, which stands above player",
  };
  ASSERT_EQ(faults.size(), expected.size()) << joined(faults);
  for (size_t i = 0; i < faults.size(); ++i)
    EXPECT_EQ(faults[i].rfind(expected[i], 0), 0u) << faults[i];
}

TEST(Layering, IncludesOfTheSourceTreeFollowTheTable) {
  const fs::path root = SOURCE_ROOT;
  ScanC scan = scan_tree(root);
  // The scan saw the tree: every folder of the table that exists holds sources it read.
  for (const auto& row : LAYERS)
    for (const std::string& folder : row) {
      if (!fs::is_directory(root / folder)) continue;
      const bool seen = std::any_of(scan.sources.begin(), scan.sources.end(),
                                    [&](const auto& s) { return s.second.folder == folder; });
      EXPECT_TRUE(seen) << folder;
    }
  check_directions(scan);
  check_gl(scan);
  EXPECT_TRUE(scan.faults.empty()) << joined(scan.faults);
}

TEST(Layering, LinkLinesOfTheBuildFollowTheTable) {
  std::ifstream in(LINK_LINES);
  ASSERT_TRUE(in) << LINK_LINES;
  std::stringstream text;
  text << in.rdbuf();
  // The file lists the build's targets (the player's link line among them).
  ASSERT_NE(text.str().find("link player player sdk sdk\n"), std::string::npos) << text.str();
  const std::vector<std::string> faults = check_link_lines(text.str());
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

}  // namespace
