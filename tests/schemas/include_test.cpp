/*
 * Schema files are written to a scratch folder and read through outcome, whose string is compared
 * whole or by its beginning. On success that string lists the definitions in order as
 * "name=tree;", and on failure it holds the error's kind and message. The path given to outcome
 * along with the text matters as much as the text, since relative includes are resolved against
 * its directory. The cases cover where included definitions land, which failures surface, and how
 * cycles and long chains end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "read_helpers.h"

namespace preserves::schemas {
namespace {

using namespace testing;

// A scratch folder of schema files, removed afterwards.
class Includes : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a string
    // literal.
    char tmpl[] = "/tmp/schemas_include_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  // Removes subfolders as well, and a symbolic link itself rather than what it points to.
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A name may hold folders, such as "sub/x.prs", which are created as needed. An existing file is
  // overwritten, so a test can reuse main.prs. Returns the absolute path.
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is flushed
    // before anything reads the file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Hands over the full path with the text, because a relative include needs an absolute includer.
  std::string read(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return outcome(text, dir + "/" + name);
  }
};

TEST_F(Includes, DefinitionsJoinAtTheClauseResolvedAgainstTheIncludersDirectory) {
  // The inner include is taken from sub, the folder of x.prs, so "../y.prs" is y.prs beside
  // main.prs.
  write("sub/x.prs", "A = int . include \"../y.prs\" .");
  write("y.prs", "Y = string .");
  write("foo", "F = any .");
  // Z comes before the includes and B after them, so the expected order shows that included names
  // join at their clause and not at the end.
  write("main.prs", "version 1 . Z = bool . include \"sub/x.prs\" . include foo . B = any .");
  EXPECT_EQ(read("main.prs"),
            "Z=Atom(bool);A=Atom(int);Y=Atom(string);F=Any;B=Any;");
}

TEST_F(Includes, AbsoluteQuotedPathIsReadAsWritten) {
  // The returned path starts with a slash, so it is not joined to the includer's folder d.
  std::string other = write("elsewhere/o.prs", "O = int .");
  write("d/main.prs", "version 1 . include \"" + other + "\" .");
  EXPECT_EQ(read("d/main.prs"), "O=Atom(int);");
}

TEST_F(Includes, VersionAndEmbeddedTypeOfAnIncludedFileCountForTheSchema) {
  write("v.prs", "version 1 . embeddedType Cap .");
  // This file has no version clause of its own; the one in v.prs has to serve.
  write("main.prs", "include \"v.prs\" . A = int .");
  EXPECT_EQ(read("main.prs"), "et=Cap;A=Atom(int);");
}

TEST_F(Includes, FailuresOfIncludedFiles) {
  write("dup.prs", "D = int . E = int .");
  write("bad.prs", "D = int . ) .");
  // Also creates the folder sub, which a case below includes in place of a file.
  write("sub/x.prs", "X = int .");
  write("other", "O = int .");
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      // Read twice, so its first name is defined twice.
      {"version 1 . include \"dup.prs\" . include \"dup.prs\" .",
       "ValueError: duplicate definition of D"},
      {"version 1 . include \"missing.prs\" .", "IOError: cannot open: " + dir + "/missing.prs"},
      {"version 1 . include \"bad.prs\" .",
       "ValueError: failed to parse " + dir + "/bad.prs:\nD = int . )"},
      {"version 1 . include \"sub\" .", "IOError: cannot open: " + dir + "/sub"},
      {"version 1 . include \"\" .", "IOError: cannot open: " + dir + "/"},
      // Opens, but reading fails at once: no truncated text is parsed.
      {"version 1 . include \"/proc/self/mem\" .", "IOError: cannot read: /proc/self/mem"},
      // The bare word other is included, then "prs ." is no clause.
      {"version 1 . include other.prs .", "refused"},
      // The NUL would end the name at sub/x.prs and read that file instead.
      {"version 1 . include \"sub/x.prs" + std::string(1, '\0') + "z\" .",
       "IOError: cannot open: " + dir + "/sub/x.prs" + std::string(1, '\0') + "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Only main.prs changes from case to case; the files written above stay as they are.
    write("main.prs", c.text);
    EXPECT_EQ(read("main.prs"), c.expected);
  }
}

TEST_F(Includes, RelativeIncludeNeedsAnAbsoluteIncluder) {
  EXPECT_EQ(outcome("version 1 . include x .", "main.prs"),
            "ValueError: The specified root is not absolute: .");
  EXPECT_EQ(outcome("version 1 . include x .", "rel/dir/main.prs"),
            "ValueError: The specified root is not absolute: rel/dir");
}

TEST_F(Includes, CyclesEndInAValueErrorNamingTheFile) {
  write("self.prs", "version 1 . include \"self.prs\" .");
  EXPECT_EQ(read("self.prs"), "ValueError: cyclic include of " + dir + "/self.prs");

  write("a.prs", "version 1 . A = int . include \"b.prs\" .");
  // The folder sub does not exist here, so the path has to be normalised to a.prs before it is
  // opened.
  write("b.prs", "B = int . include \"./sub/../a.prs\" .");
  EXPECT_EQ(read("a.prs"), "ValueError: cyclic include of " + dir + "/a.prs");

  // Read twice in sequence is no cycle.
  write("v.prs", "version 1 . embeddedType #f .");
  // v.prs defines no names, so reading it twice cannot fail as a duplicate definition either.
  write("twice.prs", "include \"v.prs\" . include \"v.prs\" . T = int .");
  EXPECT_EQ(read("twice.prs"), "T=Atom(int);");

  // The same file through a link is the same file.
  write("c.prs", "C = int . include \"link.prs\" .");
  // The two paths differ in spelling even when normalised, so the cycle shows only by comparing
  // the files themselves. The error names the path that closed the cycle, link.prs.
  ASSERT_EQ(symlink((dir + "/c.prs").c_str(), (dir + "/link.prs").c_str()), 0);
  write("main.prs", "version 1 . include \"c.prs\" .");
  EXPECT_EQ(read("main.prs"), "ValueError: cyclic include of " + dir + "/link.prs");
}

TEST_F(Includes, CycleIsFoundWhenTheTopTextIsNotOnDisk) {
  write("self.prs", "include \"self.prs\" .");
  // virtual.prs is never written, so it has no file to compare with; the cycle is found when
  // self.prs includes itself.
  EXPECT_EQ(outcome("version 1 . include \"self.prs\" .", dir + "/virtual.prs"),
            "ValueError: cyclic include of " + dir + "/self.prs");
}

TEST_F(Includes, DeepChainsOfDistinctFilesStopAtTheDepthBound) {
  // Files f0 to f79 each include the next, and f80 ends the chain with the version clause.
  const int n = 80;
  for (int i = 0; i < n; ++i) {
    write("f" + std::to_string(i),
          "D" + std::to_string(i) + " = int . include f" + std::to_string(i + 1) + " .");
  }
  write("f" + std::to_string(n), "version 1 .");
  std::string got = read("f0");
  // rfind with position 0 tests for a prefix, which leaves open the number of the file where
  // reading stops.
  EXPECT_EQ(got.rfind("ValueError: includes nested too deeply at " + dir + "/f", 0), 0u) << got;
  // Within the bound the chain is read.
  EXPECT_EQ(outcome("include f60 .", dir + "/top.prs").substr(0, 16), "D60=Atom(int);D6");
}

}  // namespace
}  // namespace preserves::schemas
