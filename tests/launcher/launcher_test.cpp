/*
 * Checks how the launcher turns its command line into a run mode, which modes read libraries or
 * media from disk, and how carried resources are written out as files. The export tests run the
 * real functions and read the results back from the executable's folder, so that folder must be
 * writable. A failed export is checked at two levels: export_resource returns false, while
 * export_dll and export_music end the process.
 */
#include "launcher/launcher.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs.hpp"

namespace {

TEST(CommandLine, SwitchesAreComparedWithoutCaseAndUnknownOnesRunNormally) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    RunMode mode;
  } cases[] = {
      {{"demo"}, true, RunMode::Normal},
      {{"demo", "/ed"}, true, RunMode::ExportLibraries},
      {{"demo", "/ED"}, true, RunMode::ExportLibraries},
      {{"demo", "/Em"}, true, RunMode::ExportMedia},
      {{"demo", "/ea"}, true, RunMode::ExportAll},
      {{"demo", "/sD"}, true, RunMode::DiskLibraries},
      {{"demo", "/sm"}, true, RunMode::DiskMedia},
      {{"demo", "/SA"}, true, RunMode::DiskAll},
      {{"demo", "/x"}, true, RunMode::Normal},
      {{"demo", "/ed "}, true, RunMode::Normal},
      {{"demo", "/ed", "/sa"}, false, RunMode::Normal},
  };
  for (const Case& c : cases) {
    // Starts at a value that only the "/ea" row expects, so in the other rows a parser that leaves
    // the mode unset fails.
    RunMode mode = RunMode::ExportAll;
    std::vector<char*> argv;
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    EXPECT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data(), mode), c.ok)
        << c.args.size() << " " << c.args.back();
    // Checked after a refusal too: two switches give false and still set Normal.
    EXPECT_EQ(mode, c.mode) << c.args.back();
  }
  EXPECT_TRUE(loads_libraries_from_disk(RunMode::DiskAll));
  EXPECT_TRUE(loads_libraries_from_disk(RunMode::DiskLibraries));
  EXPECT_FALSE(loads_libraries_from_disk(RunMode::DiskMedia));
  EXPECT_TRUE(loads_media_from_disk(RunMode::DiskMedia));
  EXPECT_FALSE(loads_media_from_disk(RunMode::Normal));
}

std::string read_next_to_executable(const char* name) {
  std::vector<uint8_t> bytes;
  // A marker instead of an empty string, so a missing file can't pass for an empty one.
  if (!plat::read_whole_file(plat::join_path(plat::executable_dir(), name), bytes)) return "<none>";
  return std::string(bytes.begin(), bytes.end());
}

TEST(Export, WritesNextToTheExecutableWhateverTheWorkingDirectory) {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Moves away first, so an export relative to the working directory would miss the files read
  // below.
  ASSERT_EQ(chdir("/"), 0);
  // The library name is passed with its extension; "demo" and "music" gain .dmo and .mp3.
  export_dll("kvr_ps.dll");
  export_demo("demo");
  export_music("music");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(read_next_to_executable("kvr_ps.dll"), "library bytes\n");
  EXPECT_EQ(read_next_to_executable("demo.dmo"), "VELTO|OSTINARO");
  EXPECT_EQ(read_next_to_executable("music.mp3"), "ID3 music");
  for (const char* f : {"kvr_ps.dll", "demo.dmo", "music.mp3"})
    std::remove(plat::join_path(plat::executable_dir(), f).c_str());
  EXPECT_FALSE(export_resource("DLL", "plasma.dll", "plasma.dll")) << "not carried";
  // This resource was exported above, so here it is the absent folder that makes the export fail.
  EXPECT_FALSE(export_resource("DLL", "kvr_ps.dll", "no/such/folder/kvr_ps.dll"));
}

TEST(ExportDeathTest, AMissingResourceEndsTheProcessWithItsName) {
  // Threadsafe style runs the child from a fresh start of the test program instead of a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(export_dll("plasma.dll"), testing::ExitedWithCode(1),
              "Fatal Error.*plasma.dll failed to be exported\\.");
  EXPECT_EXIT(export_music("tune"), testing::ExitedWithCode(1), "tune failed to be exported\\.");
}

}  // namespace
