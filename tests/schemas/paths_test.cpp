/*
 * Covers the path helpers, most of which work on text alone, and the reading of whole files from
 * disk. The text helpers are checked against tables of inputs and results, with weight on roots,
 * empty parts and trailing separators. The file tests use a scratch folder and check contents,
 * file identity and the exact error messages.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "errors/errors.h"
#include "preserves/schemas/paths.h"

namespace preserves::schemas {
namespace {

TEST(Paths, NormaliseDropsDotsAndRepeatedSeparators) {
  struct Case {
    const char* in;
    const char* out;
  };
  // ".." removes the part before it, stops at the root, and stays when nothing is left to remove:
  // in "a/../.." the first cancels a and the second remains. A relative path that cancels out
  // entirely becomes ".".
  const Case cases[] = {
      {"/d/./e//f", "/d/e/f"}, {"/d/e/../f", "/d/f"}, {"/..", "/"},     {"/../a", "/a"},
      {"/a/b/", "/a/b"},       {"/", "/"},            {"a/../..", ".."}, {"../x", "../x"},
      {"./x", "x"},            {"a/..", "."},         {"/d/sub/x\"", "/d/sub/x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalizePath(c.in), c.out);
  }
}

TEST(Paths, ParentDirOfRootFileIsRootAndOfBareNameIsDot) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A trailing separator is ignored, so the parent of "/d/e/" is "/d". splitPath differs: it gives
  // "/d/e" as the folder and an empty name.
  const Case cases[] = {{"/d/x.prs", "/d"}, {"/x.prs", "/"}, {"/", "/"},
                        {"x.prs", "."},     {"/d/e/", "/d"}, {"a/b", "a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(parentDir(c.in), c.out);
  }
}

TEST(Paths, AbsoluteAndJoin) {
  EXPECT_EQ(absolutePath("/x/../y", "/cwd"), "/x/../y");  // rooted: unchanged
  // The relative path is joined to the given directory and then normalised: w is cancelled by
  // "..", leaving /home/u/s.
  EXPECT_EQ(absolutePath("../s/x.prs", "/home/u/w"), "/home/u/s/x.prs");
  EXPECT_EQ(absolutePath("x.prs", "/"), "/x.prs");
  EXPECT_EQ(joinPath("/d", "sub/x.prs"), "/d/sub/x.prs");
  EXPECT_EQ(joinPath("/", "x.prs"), "/x.prs");
  EXPECT_EQ(joinPath("/d", "../x.prs"), "/x.prs");
  EXPECT_TRUE(isAbsolutePath("/a"));
  EXPECT_FALSE(isAbsolutePath("a/b"));
  EXPECT_FALSE(isAbsolutePath(""));
}

TEST(Paths, SplitTakesTheRightmostInnerDotAsExtension) {
  struct Case {
    const char* in;
    const char* dir;
    const char* name;
    const char* ext;
  };
  // A dot that is first or last in the file name does not count, so ".prs" has no extension and
  // "a.b." splits at its first dot into "a" and ".b.".
  const Case cases[] = {
      {"/d/x.prs", "/d", "x", ".prs"}, {"x.tar.prs", "", "x.tar", ".prs"},
      {"/x", "/", "x", ""},            {"/d/.prs", "/d", ".prs", ""},
      {"a.b.", "", "a", ".b."},        {"a..b", "", "a.", ".b"},
      {"/d/e/", "/d/e", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto s = splitPath(c.in);
    EXPECT_EQ(s.dir, c.dir);
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.ext, c.ext);
  }
}

// Returns the error's message, or a fixed text if nothing was thrown; an exception of another type
// passes through and fails the test.
std::string expectIOError(const std::string& path) {
  try {
    readWholeFile(path);
  } catch (const errors::IOError& e) {
    return e.message();
  }
  return "no exception";
}

TEST(Paths, ReadWholeFileReadsBytesAndRefusesWhatCannotBeOpened) {
  char tmpl[] = "/tmp/schemas_paths_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string file = dir + "/f.prs";
  // The length is given because the text holds a NUL, at which a plain literal would end after one
  // byte.
  const std::string content("a\0b\xff", 4);
  std::ofstream(file, std::ios::binary) << content;
  FileIdentity id1, id2;
  EXPECT_EQ(readWholeFile(file, &id1), content);
  // Reaches the same file by another spelling, so equal identities cannot come from comparing path
  // text.
  ASSERT_TRUE(fileIdentity(dir + "/./f.prs", id2));
  EXPECT_EQ(id1, id2);

  EXPECT_EQ(expectIOError(dir + "/missing"), "cannot open: " + dir + "/missing");
  // A folder has to be refused as well, although a read-only open() succeeds on one under Linux.
  EXPECT_EQ(expectIOError(dir), "cannot open: " + dir);
  // Without the guard open() would read f.prs itself.
  std::string withNul = file + std::string("\0x", 2);
  // The message keeps the NUL and what follows it.
  EXPECT_EQ(expectIOError(withNul), "cannot open: " + withNul);
  // The file goes first, since rmdir removes only an empty folder.
  unlink(file.c_str());
  rmdir(dir.c_str());
}

TEST(Paths, ReadErrorAfterOpenIsAnIOErrorNotATruncatedText) {
  // Opens fine, but reading at offset 0 fails (nothing is mapped there).
  EXPECT_EQ(expectIOError("/proc/self/mem"), "cannot read: /proc/self/mem");
}

}  // namespace
}  // namespace preserves::schemas
