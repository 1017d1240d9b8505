// The plug-in interface as the project's own libraries and demo itself export it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// Instances of the standard library's templates. An executable built without inlining (the
// sanitizer build) carries its own copies of some, and the linker exports those because
// libstdc++ defines them too; they are the C++ library's names, not ours.
bool is_standard_library_name(const std::string& name) {
  for (const char* prefix : {"_ZNSt", "_ZNKSt", "_ZSt", "_ZNSa", "_ZNKSa", "_ZN9__gnu_cxx",
                             "_ZNK9__gnu_cxx"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

// The names the file's dynamic symbol table defines, less the ones the linker and the C
// runtime add (reserved names beginning with '_'; C++ names, "_Z...", are kept), the
// standard library's, and the copies an executable keeps of a library's data (versioned
// names such as "stderr@GLIBC_2.2.5", which are that library's).
std::set<std::string> exported_names(const std::string& file) {
  std::set<std::string> names;
  std::FILE* nm = popen(("nm -D --defined-only '" + file + "'").c_str(), "r");
  if (!nm) return names;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (!(fields >> address >> type >> name)) continue;
    if (is_standard_library_name(name) || name.find('@') != std::string::npos) continue;
    if (name[0] != '_' || name.rfind("_Z", 0) == 0) names.insert(name);
  }
  if (pclose(nm) != 0) names.insert("(nm failed)");
  return names;
}

TEST(PluginInterface, DemoAndTheOutsideLibrariesExportTheFourFunctionsAlone) {
  const std::set<std::string> four = {"get_api_version", "get_classdesc", "get_classdesc_count",
                                      "get_dll_name"};
  for (const char* file : {DEMO_PATH, BLURPLUGIN_PATH, PLASMA_PATH, KVR_SCR_PATH}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(exported_names(file), four);
  }
}

}  // namespace
