/*
 * Checks the path and file helpers against the real file system of a Linux machine. The path tests
 * work on strings and on the running program's own location, while the file tests use the TempDir
 * fixture, which makes a fresh folder before a test and removes it afterwards. Bytes go out
 * through write_whole_file and come back through read_whole_file or show up as names in a folder
 * listing, so a fault in writing also fails the tests of reading.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/fs.hpp"

namespace {

TEST(Fs, ExecutableDirDoesNotDependOnTheWorkingDirectory) {
  char real[PATH_MAX];
  // The kernel's link to the running program, resolved to an absolute path, is the independent
  // answer that the helpers are measured against.
  ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
  std::string exe = real;
  std::string before = plat::executable_dir();
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir("/"), 0);
  std::string after = plat::executable_dir();
  // The working directory belongs to the whole process, so it is put back before the expectations
  // and later tests start where this one did.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(before, after);
  EXPECT_EQ(plat::executable_path(), exe);
  // Joining with "/" gives the exact path only if the folder comes back without a trailing
  // separator.
  EXPECT_EQ(before + "/" + plat::file_part(exe), exe);
}

TEST(Fs, SplitPathTakesBothSeparatorsAndDrives) {
  // The parts keep their punctuation, so that joined they give the path again: the drive has its
  // colon, the folder its last separator and the extension its dot. The last dot of the file name
  // alone counts: "logo.tar.gz" gives "logo.tar" and ".gz", while the dot in "dir.v2\file" belongs
  // to the folder and gives no extension.
  struct Case {
    const char* path;
    const char *drive, *dir, *name, *ext;
  } cases[] = {
      {"C:\\demo\\pics\\logo.png", "C:", "\\demo\\pics\\", "logo", ".png"},
      {"pics/logo.tar.gz", "", "pics/", "logo.tar", ".gz"},
      {"logo", "", "", "logo", ""},
      {"d:logo.jpg", "d:", "", "logo", ".jpg"},
      {"dir.v2\\file", "", "dir.v2\\", "file", ""},
      {"", "", "", "", ""},
      {"/", "", "/", "", ""},
  };
  for (const Case& c : cases) {
    plat::PathParts p = plat::split_path(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
  }
  EXPECT_EQ(plat::file_part("C:\\x\\Music.MP3"), "Music.MP3");
}

TEST(Fs, CaseInsensitiveCompareIsAsciiOnly) {
  EXPECT_TRUE(plat::iequals_ascii("Demo.DMO", "demo.dmo"));
  EXPECT_FALSE(plat::iequals_ascii("demo", "demo "));
  // These are the UTF-8 bytes of a capital and a small A with umlaut. Their second bytes differ by
  // 0x20, just as 'A' and 'a' do, so folding case by that bit without checking for a letter would
  // wrongly match them.
  EXPECT_FALSE(plat::iequals_ascii("\xc3\x84", "\xc3\xa4"));
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/fs_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(TempDir, WholeFilesRoundTripAndFailuresAreReported) {
  std::string big(200000, 'x');
  // Since 7 and 256 share no factor, 256 bytes in a row take on all byte values, zero and newline
  // among them, so a text-mode or zero-terminated copy would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::string path = plat::join_path(dir_, "blob.bin");
  ASSERT_TRUE(plat::write_whole_file(path, big.data(), big.size()));
  std::vector<uint8_t> back;
  ASSERT_TRUE(plat::read_whole_file(path, back));
  EXPECT_EQ(std::string(back.begin(), back.end()), big);

  // Zero bytes from a null pointer is a valid write that cuts the existing file to nothing. The
  // read after it must also empty `back`, which still holds 200000 bytes.
  ASSERT_TRUE(plat::write_whole_file(path, nullptr, 0));
  ASSERT_TRUE(plat::read_whole_file(path, back));
  EXPECT_TRUE(back.empty());

  // A file whose size the folder does not know is read to its end all the same.
  ASSERT_TRUE(plat::read_whole_file("/proc/self/status", back));
  const std::string status(back.begin(), back.end());
  EXPECT_NE(status.find("\nVmRSS:"), std::string::npos);
  EXPECT_EQ(status.back(), '\n');

  EXPECT_FALSE(plat::write_whole_file(dir_ + "/missing/x", "a", 1));
  EXPECT_FALSE(plat::read_whole_file(dir_ + "/missing", back));
  EXPECT_FALSE(plat::read_whole_file(dir_, back));  // a folder is not a file
  EXPECT_FALSE(plat::write_whole_file("/dev/full", "abc", 3));  // the error shows at close
}

TEST_F(TempDir, ListsFilesBySuffixSorted) {
  for (const char* n : {"b.dll", "A.DLL", "c.so", "d.dll.txt"})
    ASSERT_TRUE(plat::write_whole_file(plat::join_path(dir_, n), "x", 1));
  // A folder with a matching name must stay out of the list.
  ASSERT_EQ(mkdir((dir_ + "/e.dll").c_str(), 0755), 0);
  std::vector<std::string> names;
  ASSERT_TRUE(plat::list_files_with_suffix(dir_, ".dll", names));
  // The suffix matches without regard to case and only at the end of the name, which rules out
  // "d.dll.txt". The names come back without their folder.
  EXPECT_EQ(names, (std::vector<std::string>{"A.DLL", "b.dll"}));
  EXPECT_FALSE(plat::list_files_with_suffix(dir_ + "/none", ".dll", names));
}

}  // namespace
