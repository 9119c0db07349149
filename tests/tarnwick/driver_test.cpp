/*
 * Mostly runs the built executable in a fresh temporary directory and compares its exit status,
 * both output streams and the files left behind with exact expectations. A few tests call the
 * library's own functions for option names, input paths and output names instead. A typical run
 * test writes schemas with spit, starts the program through run and then reads results back with
 * slurp and filesIn. Because file sets are compared whole, a stray temporary file fails a test
 * just as a missing module does. Cases in a table each get their own directory, so none sees
 * another's files.
 */
#include <gtest/gtest.h>

#include <set>

#include "run_tool.h"
#include "tarnwick/heap_ahead.h"
#include "tarnwick/tarnwick.h"

namespace {

namespace fs = std::filesystem;
using runtool::run;
using runtool::slurp;
using runtool::spit;
using runtool::TempDir;

const std::string kExe = TARNWICK_EXE;
// The two schemas differ only in the name they define, so finding "A*[E = void]" or "B*[E = void]"
// in a module tells which schema it was made from.
const std::string kSchemaA = "version 1 .\nA = any .\n";
const std::string kSchemaB = "version 1 .\nB = any .\n";

// Lists one level only, and a subdirectory counts as a name. The set makes the result independent
// of the order in which the directory is iterated, which is unspecified.
std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The complete text expected on standard error, final newline included, so that callers can test
// for equality and notice extra output.
std::string unhandled(const std::string& message, const std::string& kind) {
  return "Error: unhandled exception: " + message + " [" + kind + "]\n";
}

// Blanks and tabs before the dash are skipped. A single dash takes one letter, so "-xyz" gives
// "x", while a double dash takes the text up to '=', ':' or a blank. An empty name and no name are
// different results: "-" is an option called "", but "" is a plain argument.
TEST(Driver, OptionNameIsTheTextAfterTheDashes) {
  struct Case {
    const char* arg;
    std::optional<std::string> name;
  } cases[] = {
      {"--help", "help"},   {"--out=dir", "out"}, {"--out:dir", "out"}, {"--a b", "a"},
      {"-xyz", "x"},        {"-", ""},            {"--", ""},           {" -v", "v"},
      {"\t--long", "long"}, {"x.prs", std::nullopt}, {" x.prs", std::nullopt},
      {"", std::nullopt},   {"a-b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(tarnwick::optionName(c.arg), c.name);
  }
}

TEST(Driver, PlainArgumentsAreMadeAbsoluteLexically) {
  TempDir dir("driver");
  fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  // Must be called while the temporary directory is current, as relative arguments are resolved
  // against it. In "a//b/./../c.prs" the doubled slash and the dot vanish and "b/.." cancels out,
  // although neither a nor b exists on disk. The empty argument becomes the directory itself, and
  // "z.prs" is missing from the inputs because it follows an option.
  tarnwick::CommandLine cl =
      tarnwick::readCommandLine({"a//b/./../c.prs", " x.prs", "", "/abs/./y.prs", "../up.prs", "-o", "z.prs"});
  // The working directory belongs to the whole process, so it is put back before the checks and
  // before later tests run.
  fs::current_path(cwd);
  const std::string d = dir.path().string();
  // A rooted path is taken as given; leading blanks belong to the path.
  EXPECT_EQ(cl.inputs, (std::vector<std::string>{d + "/a/c.prs", d + "/ x.prs", d, "/abs/./y.prs",
                                                  dir.path().parent_path().string() + "/up.prs"}));
  EXPECT_EQ(cl.option, "o");
}

// Only the last path component counts, so the dot in "/d.e/x" is ignored. A leading dot does not
// start an extension: ".prs" becomes ".prs.nim". With "x..y" only ".y" goes, leaving "x." and
// hence "x..nim", whereas the trailing dot of "a.b." takes ".b" with it.
TEST(Driver, OutputNameDropsTheLastExtension) {
  struct Case {
    const char* path;
    const char* out;
  } cases[] = {
      {"/d/x.prs", "x.nim"}, {"/d/x.tar.prs", "x.tar.nim"}, {"/d/x", "x.nim"},
      {"/d/.prs", ".prs.nim"}, {"/d/a.b.", "a.nim"}, {"/d/x..y", "x..nim"},
      {"/d.e/x", "x.nim"}, {"x.prs", "x.nim"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(tarnwick::outputPathFor(c.path), c.out);
  }
}

TEST(Driver, NoArgumentsDoNothing) {
  TempDir dir("driver");
  auto r = run(kExe, dir.path(), {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

// An option wins wherever it stands: "a.prs --help b.prs" makes no module even for the file before
// it. The row with missing.prs shows that nothing has been opened yet, since the option is
// reported and not the absent file.
TEST(Driver, AnyOptionEndsTheRunBeforeAFileIsRead) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
  } cases[] = {
      {{"a.prs", "--help", "b.prs"}, "help"}, {{"--out=dir"}, "out"}, {{"a.prs", "-xyz"}, "x"},
      {{"-"}, ""}, {{"--", "a.prs"}, ""}, {{" -v", "a.prs"}, "v"}, {{"missing.prs", "-q"}, "q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " ... " + c.name);
    TempDir dir("driver");
    spit(dir.path() / "a.prs", kSchemaA);
    spit(dir.path() / "b.prs", kSchemaB);
    auto r = run(kExe, dir.path(), c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "unhandled option " + c.name + "\n");
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"a.prs", "b.prs"}));
  }
}

TEST(Driver, WritesEachModuleIntoTheWorkingDirectoryAndPrintsItsName) {
  TempDir dir("driver");
  spit(dir.path() / "s" / "first.prs", kSchemaA);
  spit(dir.path() / "s" / "second.v1.prs", kSchemaB);
  // The run starts in this directory, which must exist beforehand. Keeping it apart from the
  // schemas shows that modules go to the working directory and not beside their source.
  fs::create_directory(dir.path() / "w");
  auto r = run(kExe, dir.path() / "w", {"../s/first.prs", (dir.path() / "s" / "second.v1.prs").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "first.nim\nsecond.v1.nim\n");
  EXPECT_EQ(filesIn(dir.path() / "w"), (std::set<std::string>{"first.nim", "second.v1.nim"}));
  EXPECT_NE(slurp(dir.path() / "w" / "first.nim").find("A*[E = void] = Preserve[E]"), std::string::npos);
}

// The error message reveals which path was opened. From w, "sub/.." cancels out and the next ".."
// leads up to the temporary directory, giving s/nope.prs there.
TEST(Driver, RelativePathIsReadThroughItsNormalisedAbsolutePath) {
  TempDir dir("driver");
  fs::create_directories(dir.path() / "w" / "sub");
  auto r = run(kExe, dir.path() / "w", {"./sub/..//../s/./nope.prs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, unhandled("cannot open: " + (dir.path() / "s" / "nope.prs").string(), "IOError"));
}

// Output names keep only the last component, so both inputs map to x.nim. The second module
// replaces the first without an error, and the name is printed twice.
TEST(Driver, SameLastComponentTwiceLeavesTheSecondModule) {
  TempDir dir("driver");
  spit(dir.path() / "a" / "x.prs", kSchemaA);
  spit(dir.path() / "b" / "x.prs", kSchemaB);
  auto r = run(kExe, dir.path(), {"a/x.prs", "b/x.prs"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x.nim\nx.nim\n");
  std::string module = slurp(dir.path() / "x.nim");
  EXPECT_NE(module.find("B*[E = void]"), std::string::npos);
  EXPECT_EQ(module.find("A*[E = void]"), std::string::npos);
}

// Input and output are the same file here, so the schema has to be read completely before the
// module takes its place.
TEST(Driver, SchemaNamedLikeItsModuleIsReadThenReplaced) {
  TempDir dir("driver");
  spit(dir.path() / "x.nim", kSchemaA);
  auto r = run(kExe, dir.path(), {"x.nim"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x.nim\n");
  EXPECT_NE(slurp(dir.path() / "x.nim").find("A*[E = void] = Preserve[E]"), std::string::npos);
}

TEST(Driver, FirstFailureEndsTheRunAndKeepsEarlierModules) {
  TempDir dir("driver");
  for (const char* n : {"a", "b", "d", "e"}) spit(dir.path() / (std::string(n) + ".prs"), kSchemaA);
  // The second "=" is a syntax error. The inputs d and e are valid, so their missing modules can
  // only come from the run stopping at c.
  spit(dir.path() / "c.prs", "version 1 .\nC = = .\n");
  spit(dir.path() / "c.nim", "old");
  auto r = run(kExe, dir.path(), {"a.prs", "b.prs", "c.prs", "d.prs", "e.prs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a.nim\nb.nim\n");
  std::string prefix = "Error: unhandled exception: failed to parse " + (dir.path() / "c.prs").string() + ":\n";
  // Only the beginning and the end of the message are fixed; the parser's own description in
  // between is left open.
  EXPECT_EQ(r.err.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(r.err.ends_with(" [ValueError]\n")) << r.err;
  EXPECT_EQ(slurp(dir.path() / "c.nim"), "old");
  EXPECT_EQ(filesIn(dir.path()),
            (std::set<std::string>{"a.prs", "b.prs", "c.prs", "d.prs", "e.prs", "a.nim", "b.nim", "c.nim"}));
}

// A schema whose module is far larger than the smaller one's.
std::string bigSchema(int definitions = 1000) {
  std::string text = "version 1 .\n";
  // Each line takes 10 bytes plus the digits of i. The default of 1000 definitions thus gives 12 +
  // 10000 + 2890 = 12902 bytes, the 12 being the version line.
  for (int i = 0; i < definitions; ++i) text += "D" + std::to_string(i) + " = any .\n";
  return text;
}

TEST(Driver, ALargeSchemaGivesTheModuleMadeInThisProcess) {
  // Large enough that the run maps its heap ahead, from the first file on.
  const std::string text = bigSchema(100000);
  // Guards the test itself: if the threshold were raised above this size, the run would no longer
  // take the path meant here, and the test stops instead of passing for the wrong reason.
  ASSERT_GE(text.size(), tarnwick::kMapHeapAheadFrom);
  TempDir dir("driver");
  spit(dir.path() / "x.prs", text);
  spit(dir.path() / "y.prs", text);
  auto r = run(kExe, dir.path(), {"x.prs", "y.prs"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string expected =
      tarnwick::renderModule(preserves::schemas::parsePreservesSchema(text, (dir.path() / "x.prs").string()));
  // Compared inside EXPECT_TRUE so that a mismatch does not print two huge texts. The same
  // expected text serves y.nim, so a module must not depend on its schema's path.
  EXPECT_TRUE(slurp(dir.path() / "x.nim") == expected);
  EXPECT_TRUE(slurp(dir.path() / "y.nim") == expected);
}

// The size limits are chosen so that the module of a.prs fits and that of x.prs does not. A type
// line such as "D0*[E = void] = Preserve[E]" has 27 bytes, so 1000 definitions need at least 27000
// bytes against 16384, and 20000 need at least 540000 against 65536.
TEST(Driver, AFailedModuleWriteLeavesTheOldModuleAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    runtool::Options opt;
    bool readOnlyDir;
    bool moduleIsDirectory;
    std::string out;
    std::string message;
    int definitions = 1000;
  } cases[] = {
      {"file size limit", {"a.prs", "x.prs"}, {.fileSizeLimit = 16384}, false, false, "a.nim\n",
       "cannot write string to file"},
      // Written by a thread of its own where the machine has the cores.
      {"file size limit, a schema made on threads", {"a.prs", "x.prs"}, {.fileSizeLimit = 65536}, false, false,
       "a.nim\n", "cannot write string to file", 20000},
      {"read-only directory", {"x.prs"}, {}, true, false, "", "cannot open: x.nim"},
      {"module path is a directory", {"a.prs", "x.prs"}, {}, false, true, "a.nim\n",
       "cannot open: x.nim"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("driver");
    spit(dir.path() / "a.prs", kSchemaA);
    spit(dir.path() / "x.prs", bigSchema(c.definitions));
    if (c.moduleIsDirectory) {
      // A directory with something in it cannot be replaced by a file, and the kept entry shows
      // afterwards that it was left alone.
      spit(dir.path() / "x.nim" / "keep", "kept");
    } else {
      spit(dir.path() / "x.nim", "old");
    }
    if (c.readOnlyDir) fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
    auto r = run(kExe, dir.path(), c.args, c.opt);
    // Given back before the checks, because removing entries from a directory needs write
    // permission on it. For rows that kept the permission this changes nothing.
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, unhandled(c.message, "IOError"));
    std::set<std::string> files{"a.prs", "x.prs", "x.nim"};
    // The module of a.prs comes first and stays, as a later failure does not undo it.
    if (!c.out.empty()) files.insert("a.nim");
    EXPECT_EQ(filesIn(dir.path()), files);
    if (c.moduleIsDirectory) {
      EXPECT_EQ(filesIn(dir.path() / "x.nim"), std::set<std::string>{"keep"});
      EXPECT_EQ(slurp(dir.path() / "x.nim" / "keep"), "kept");
    } else {
      std::string left = slurp(dir.path() / "x.nim");
      EXPECT_TRUE(left == "old") << left.size() << " bytes in x.nim";
    }
  }
}

// The old file's 0600 must not carry over. A plain create asks for 0666, and the umask 027 takes
// away group write and everything for others, leaving 0640.
TEST(Driver, ReplacedModuleHasThePermissionsOfAPlainCreate) {
  TempDir dir("driver");
  spit(dir.path() / "x.prs", kSchemaA);
  spit(dir.path() / "x.nim", "old");
  fs::permissions(dir.path() / "x.nim", fs::perms::owner_read | fs::perms::owner_write);
  auto r = run(kExe, dir.path(), {"x.prs"}, {.umask = 027});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x.nim\n");
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"x.prs", "x.nim"}));
  EXPECT_NE(slurp(dir.path() / "x.nim").find("A*[E = void] = Preserve[E]"), std::string::npos);
  EXPECT_EQ(fs::status(dir.path() / "x.nim").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(Driver, ModuleReachedThroughALinkIsReplacedWhereTheLinkLeads) {
  TempDir dir("driver");
  spit(dir.path() / "x.prs", kSchemaA);
  spit(dir.path() / "shared" / "x.nim", "old");
  fs::create_symlink("shared/x.nim", dir.path() / "x.nim");
  auto r = run(kExe, dir.path(), {"x.prs"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Replacing the path by a simple rename would turn the link into a regular file and leave the
  // shared module old.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "x.nim"));
  EXPECT_EQ(filesIn(dir.path() / "shared"), std::set<std::string>{"x.nim"});
  EXPECT_NE(slurp(dir.path() / "shared" / "x.nim").find("A*[E = void] = Preserve[E]"), std::string::npos);
}

// The module is put in place before its name is printed, so a.nim exists in every row. The failed
// print then ends the run, which is why b.nim does not. A run ended by a signal is reported with
// status -1 and the signal's number.
TEST(Driver, ANameThatCannotBePrintedEndsTheRunAfterItsModule) {
  using Stdout = runtool::Options::Stdout;
  struct Case {
    const char* what;
    runtool::Options opt;
    int status;
    int signal;
    std::string err;
  } cases[] = {
      {"/dev/full", {.output = Stdout::devFull}, 1, 0,
       unhandled("cannot write to standard output", "IOError")},
      {"closed", {.output = Stdout::closed}, 1, 0, unhandled("cannot write to standard output", "IOError")},
      {"pipe without a reader, SIGPIPE ignored", {.output = Stdout::brokenPipe, .ignoreSigpipe = true}, 1, 0,
       unhandled("cannot write to standard output", "IOError")},
      // As for any filter, a closed pipe ends the run by its signal.
      {"pipe without a reader", {.output = Stdout::brokenPipe}, -1, SIGPIPE, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("driver");
    spit(dir.path() / "a.prs", kSchemaA);
    spit(dir.path() / "b.prs", kSchemaB);
    auto r = run(kExe, dir.path(), {"a.prs", "b.prs"}, c.opt);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"a.prs", "b.prs", "a.nim"}));
    EXPECT_NE(slurp(dir.path() / "a.nim").find("A*[E = void] = Preserve[E]"), std::string::npos);
  }
}

TEST(Driver, FailuresArePrintedWithTheirKind) {
  struct Case {
    const char* what;
    std::string schema;  // written to in.prs unless empty
    std::string arg;
    std::string message;
    std::string kind;
  } cases[] = {
      {"missing file", "", "nope.prs", "cannot open: {DIR}/nope.prs", "IOError"},
      {"directory", "", "sub", "cannot open: {DIR}/sub", "IOError"},
      {"intersection", "version 1 .\nI = & @a int & @b any .\n", "in.prs",
       "Missing type generator for snkAnd & @a int & @b any", "ValueError"},
      {"reference with an empty component", "version 1 .\nA = any .\nB = Foo. .\n", "in.prs",
       "invalid reference Foo.", "ValueError"},
      {"reference cycle", "version 1 .\nA = B .\nB = A .\n", "in.prs", "cyclic definition of A",
       "ValueError"},
      {"undefined reference", "version 1 .\nA = B .\n", "in.prs", "key not found: B", "KeyError"},
      {"empty argument names the working directory", "", "", "cannot open: {DIR}", "IOError"},
      {"missing version", "A = any .\n", "in.prs", "missing or invalid Preserves schema version",
       "ValueError"},
      {"name defined twice", "version 1 .\nA = any .\nA = any .\n", "in.prs",
       "duplicate definition of A", "ValueError"},
      {"two definitions, one type name", "version 1 .\nfoo = any .\nFoo = any .\n", "in.prs",
       "Foo (definition Foo) and Foo (definition foo) are one Nim identifier", "ValueError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("driver");
    fs::create_directory(dir.path() / "sub");
    if (!c.schema.empty()) spit(dir.path() / "in.prs", c.schema);
    // Present in every row, so that a failing run is also shown to leave an existing module
    // untouched.
    spit(dir.path() / "in.nim", "old");
    auto r = run(kExe, dir.path(), {c.arg});
    std::string message = c.message;
    // The directory's name is known only at run time, so the rows carry a five-character
    // placeholder, replaced here at its first occurrence.
    if (auto at = message.find("{DIR}"); at != std::string::npos) message.replace(at, 5, dir.path().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, unhandled(message, c.kind));
    EXPECT_EQ(slurp(dir.path() / "in.nim"), "old");
  }
}

TEST(Driver, VanishedWorkingDirectoryFailsBeforeAnyFileIsRead) {
  TempDir dir("driver");
  spit(dir.path() / "x.prs", kSchemaA);
  // An absolute path needs no working directory, but the question is asked
  // all the same: neither the existing schema nor the missing one is read.
  const std::vector<std::string> argLists[] = {
      {"x.prs"},
      {(dir.path() / "x.prs").string()},
      {(dir.path() / "missing.prs").string()},
  };
  for (const auto& args : argLists) {
    SCOPED_TRACE(args[0]);
    // Made again for each argument list, because the run before it has removed its working
    // directory.
    fs::path gone = dir.path() / "gone";
    fs::create_directory(gone);
    auto r = run(kExe, gone, args, {.removeCwd = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, unhandled("No such file or directory", "OSError"));
  }
}

}  // namespace
