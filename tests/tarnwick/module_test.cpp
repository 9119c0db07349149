#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "errors/errors.h"
#include "preserves/schemas/paths.h"
#include "schema_builders.h"
#include "tarnwick/generator.h"
#include "tarnwick/nim/builders_schema.h"
#include "tarnwick/tarnwick.h"
#include "mixed_schemas.h"
#include "outcome_of.h"

namespace {

using namespace sb;
using namespace tarnwick;

std::vector<std::string> typeNames(const PNode& module) {
  std::vector<std::string> names;
  for (const PNode& def : module->sons().at(1)->sons()) {
    EXPECT_EQ(def->kind(), nkTypeDef);
    names.push_back(def->sons().at(0)->sons().at(1)->ident()->s);
  }
  return names;
}

// The parameter type of a `$` or `encode` procedure.
PNode unionOf(const PNode& proc) { return proc->sons().at(3)->sons().at(1)->sons().at(1); }

// The failure of the tree and of the text made piece by piece, which must
// be one.
template <typename E>
std::string failureOf(const Schema& scm) {
  std::string messages[2] = {"<no exception>", "<no exception>"};
  try {
    buildModule(scm);
  } catch (const E& e) {
    messages[0] = e.message();
  }
  try {
    renderModule(scm);
  } catch (const E& e) {
    messages[1] = e.message();
  }
  EXPECT_EQ(messages[0], messages[1]);
  return messages[0];
}

using mixed::mixedSchema;


Schema readSchema(const std::string& text, const std::string& path) {
  return preserves::schemas::parsePreservesSchema(text, path);
}

TEST(SchemaBuilders, ChildIsTheOnlyElementPattern) {
  SchemaNode elem = atom(akInt);
  EXPECT_EQ(child(seqOf(elem)), elem);
  // Not exactly one node: the assertion names where it was checked.
  for (const SchemaNode& sn : {node(snkSetOf), tuple({atom(akInt), any()})}) {
    try {
      child(sn);
      ADD_FAILURE() << "no AssertionDefect";
    } catch (const errors::AssertionDefect& e) {
      EXPECT_TRUE(e.message().starts_with("builders_schema.h(")) << e.message();
      EXPECT_TRUE(e.message().ends_with(") `sn.nodes.len == 1` ")) << e.message();
    }
  }
  // A kind without nodes refuses the field itself.
  for (const SchemaNode& sn : {any(), refTo("A"), named("x", any())}) {
    try {
      child(sn);
      ADD_FAILURE() << "no FieldDefect";
    } catch (const errors::FieldDefect& e) {
      EXPECT_EQ(e.message(), "'nodes' is not accessible using discriminant 'kind' of type 'SchemaNode'");
    }
  }
}

TEST(Module, TypeNameIsTheDefinitionNameWithItsFirstLetterUpperCased) {
  Schema scm = schema({{"point", any()}, {"shape", any()}, {"fooBar", any()}, {"Foo", any()},
                       {"x_y", any()}});
  EXPECT_EQ(typeNames(buildModule(scm)),
            (std::vector<std::string>{"Point", "Shape", "FooBar", "Foo", "X_y"}));
}

TEST(Module, AnyDefinitionIsTheGenericValueTypeWithItsTextAsComment) {
  PNode def = buildModule(schema({{"v", any()}}))->sons().at(1)->sons().at(0);
  ASSERT_EQ(def->len(), 3u);
  EXPECT_EQ(toString(def->sons()[0]), "V*");
  EXPECT_EQ(def->sons()[1]->kind(), nkGenericParams);
  EXPECT_EQ(toString(def->sons()[1]), "[E = void]");
  EXPECT_EQ(toString(def->sons()[2]), "Preserve[E]");
  EXPECT_EQ(def->sons()[2]->comment(), "``any``");
  EXPECT_EQ(def->comment(), "");
}

TEST(Module, ConstantsAddNoTypeAndNoUnionMember) {
  Schema scm = schema({{"one", integer(1)}, {"B", any()}, {"two", refTo("one")}, {"s", sym("s")}});
  PNode module = buildModule(scm);
  EXPECT_EQ(typeNames(module), std::vector<std::string>{"B"});
  ASSERT_EQ(module->len(), 6u);  // imports, types, `one`, `s`, `$`, `encode`
  EXPECT_EQ(toString(unionOf(module->sons()[4])), "B[E]");
}

TEST(Module, WithoutAnyTypeThereIsNoDollarOrEncode) {
  // The constant `one` has its procedure; its alias has none.
  for (const auto& [scm, procs] : {std::pair{schema({}), 0u},
                                   std::pair{schema({{"one", integer(1)}, {"two", refTo("one")}}), 1u}}) {
    PNode module = buildModule(scm);
    ASSERT_EQ(module->len(), 2u + procs);
    for (size_t i = 2; i < module->len(); ++i) {
      EXPECT_EQ(toString(module->sons()[i]->sons()[0]), "one*");
    }
    EXPECT_EQ(module->sons()[0]->kind(), nkImportStmt);
    EXPECT_EQ(module->sons()[1]->kind(), nkTypeSection);
    EXPECT_EQ(module->sons()[1]->len(), 0u);
  }
}

TEST(Module, UnionNestsToTheLeftAndServesBothProcedures) {
  PNode module = buildModule(schema({{"A", any()}, {"B", any()}, {"C", any()}}));
  ASSERT_EQ(module->len(), 4u);
  PNode dollar = module->sons()[2];
  PNode encode = module->sons()[3];
  PNode u = unionOf(dollar);
  EXPECT_EQ(u, unionOf(encode));
  ASSERT_EQ(u->kind(), nkInfix);
  EXPECT_EQ(u->sons()[1]->kind(), nkInfix);
  EXPECT_EQ(toString(u->sons()[1]), "A[E] | B[E]");
  EXPECT_EQ(toString(u->sons()[2]), "C[E]");
  EXPECT_EQ(toString(dollar->sons()[0]), "`$`*");
  EXPECT_EQ(toString(encode->sons()[0]), "`encode`*");
  EXPECT_EQ(toString(dollar->sons()[3]->sons()[0]), "string");
  EXPECT_EQ(toString(encode->sons()[3]->sons()[0]), "seq[byte]");
}

TEST(Module, ImportsBeginWithTheTwoFixedModules) {
  Preserve d = Preserve::emptyDictionary();
  // Held by a named field: as a constant of its own it would have no
  // procedure to be written with.
  PNode imports = buildModule(schema({{"t", record("t", {named("d", lit(d))})}}))->sons().at(0);
  EXPECT_EQ(toString(imports->sons().at(0)), "std/typetraits");
  EXPECT_EQ(toString(imports->sons().at(1)), "preserves");
  EXPECT_EQ(toString(imports->sons().at(2)), "std/tables");
}

TEST(Module, RefusesWhatItCannotTypeBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    Schema scm;
    std::string message;
  } cases[] = {
      {"intersection", schema({{"A", any()}, {"I", node(snkAnd, {named("a", atom(akInt)), named("b", any())})}}),
       "Missing type generator for snkAnd & @a int & @b any"},
      {"two definitions, one type name", schema({{"foo", any()}, {"Foo", any()}}),
       "Foo (definition Foo) and Foo (definition foo) are one Nim identifier"},
      {"reference with an empty component", schema({{"A", integer(1)}, {"B", dotted({"Foo", ""})}}),
       "invalid reference Foo."},
      {"reference cycle", schema({{"A", refTo("B")}, {"B", refTo("A")}}), "cyclic definition of A"},
      {"self reference", schema({{"A", any()}, {"B", refTo("B")}}), "cyclic definition of B"},
      {"cycle reached from outside it", schema({{"X", refTo("B")}, {"B", refTo("C")}, {"C", refTo("B")}}),
       "cyclic definition of B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failureOf<errors::ValueError>(c.scm), c.message);
  }
  EXPECT_EQ(failureOf<errors::KeyError>(schema({{"A", refTo("Nope")}})), "key not found: Nope");
}

// The module is rendered statement by statement and the type section entry
// by entry, with a long union spliced after its first stretch; the text must
// be the whole tree's.
TEST(Module, TextMadePieceByPieceIsTheWholeTreesText) {
  std::vector<std::pair<std::string, Schema>> cases;
  const std::filesystem::path golden = GOLDEN_DIR;
  for (const auto& e : std::filesystem::directory_iterator(golden)) {
    if (e.path().extension() != ".prs") continue;
    const std::string path = e.path().string();
    cases.emplace_back(path, readSchema(preserves::schemas::readWholeFile(path), path));
  }
  ASSERT_GE(cases.size(), 10u);
  cases.emplace_back("mixed", readSchema(mixedSchema(3000), "/mixed.prs"));
  // Unions around the width where members go on lines of their own, with
  // and without E, and names longer than a line.
  for (int n : {1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 20, 25, 30, 31, 32, 60}) {
    for (size_t width : {1u, 4u, 9u, 15u, 40u, 90u, 250u}) {
      std::vector<std::pair<std::string, SchemaNode>> defs;
      for (int i = 0; i < n; ++i) {
        std::string name = "T" + std::to_string(i);
        name += std::string(width > name.size() ? width - name.size() : 0, 'n');
        defs.emplace_back(name, (i * 7 + n) % 3 == 0 ? atom(akInt) : any());
      }
      cases.emplace_back(std::to_string(n) + " of width " + std::to_string(width), schema(defs));
    }
  }
  for (const auto& [what, scm] : cases) {
    SCOPED_TRACE(what);
    NodeArena arena;
    EXPECT_EQ(renderModule(scm), renderTree(buildModule(scm)));
  }
}

TEST(Module, ThreadsMakeTheSameModuleAndTheFirstFailure) {
  // Failures of each stage of a definition, set among many others: its
  // type (the caller's thread), its procedures (a worker), its
  // parameterless procedures' names (taken back in order), and the types
  // as a whole.
  const std::string type = "Z = & @a int & @b any .\n";
  const std::string procs = "Y = [...] .\n";
  const std::string constant = "W = 1.5 .\n";
  const std::string names = "fooBar = 1 .\nfoobar = 2 .\n";
  // Found only once every type is made, by the check on its own thread.
  const std::string cycle = "X = [X ...] .\n";
  const std::string body = mixedSchema(700).substr(std::string("version 1 .\n").size());
  const std::string first = body.substr(0, body.find("D300 "));
  const std::string second = body.substr(first.size(), body.find("D301 ") - first.size());
  const std::string rest = body.substr(first.size() + second.size());
  const std::vector<std::pair<std::string, std::string>> failing = {
      {"", ""}, {type, ""}, {procs, ""}, {constant, ""}, {names, ""},
      {type, procs}, {procs, type}, {procs, names}, {names, procs}, {constant, type},
      // Side by side, in one batch or two.
      {procs + type, ""}, {type + procs, ""}, {names + constant, ""},
      {cycle, ""}, {cycle, procs}, {cycle, type},
  };
  for (const auto& [early, late] : failing) {
    SCOPED_TRACE(early + "|" + late);
    Schema scm = readSchema("version 1 .\n" + first + early + second + late + rest, "/mixed.prs");
    const std::string alone = outcomeOf(scm, Threads{0, 32});
    if (early.empty()) {
      NodeArena arena;
      EXPECT_EQ(alone, renderTree(buildModule(scm)));
    } else {
      EXPECT_TRUE(alone.starts_with("failure ")) << alone.substr(0, 200);
    }
    // Batches of more than the definitions whose nodes a worker holds at
    // once, too.
    for (const Threads& threads : {Threads{1, 1}, Threads{3, 1}, Threads{4, 7}, Threads{8, 32}, Threads{3, 100}}) {
      SCOPED_TRACE(std::to_string(threads.workers) + " workers, batches of " +
                   std::to_string(threads.batch));
      EXPECT_EQ(outcomeOf(scm, threads), alone);
    }
  }
}

TEST(Module, ThreadsMakeAgainTypesMadeWithoutTheTypesBefore) {
  // A field's type is looked up under its back-quoted name, which only a
  // definition of such a name can have put; a worker making the field's
  // type cannot see the types made before its batch.
  std::vector<std::pair<std::string, SchemaNode>> defs = {{"`x`", atom(akInt)}};
  for (int i = 0; i < 50; ++i) {
    const std::string k = std::to_string(i);
    defs.emplace_back("R" + k, record("r" + k, {named("x", atom(akString)), named("y", any())}));
  }
  defs.emplace_back("`y`", atom(akBool));
  defs.emplace_back("Last", record("last", {named("y", atom(akString))}));
  Schema scm = schema(defs);
  const std::string alone = outcomeOf(scm, Threads{0, 32});
  EXPECT_FALSE(alone.starts_with("failure ")) << alone;
  for (const Threads& threads : {Threads{1, 1}, Threads{3, 4}, Threads{2, 32}}) {
    EXPECT_EQ(outcomeOf(scm, threads), alone);
  }
}

TEST(Module, ThreadsWalkingTheSchemaRefuseTheFirstBadReferenceAndImportInOrder) {
  // A large schema's references are checked, and its imports collected, by
  // threads walking shares of it: still the first bad reference is refused,
  // and the modules come in the order one walk meets them.
  const std::string body = mixedSchema(6000).substr(std::string("version 1 .\n").size());
  const size_t early = body.find("D500 ");
  const size_t late = body.find("D5500 ");
  const std::string nested = "X = a.b.C .\n";
  const std::string empty = "V = Foo. .\n";
  const std::string imports = "I1 = zeta.T .\nI2 = alpha.T .\n";
  const std::string moreImports = "I3 = omega.T .\nI4 = zeta.U .\n";
  // Chains of references across the shares, each ending at a pattern or
  // closing on itself.
  const std::string chain = "R1 = R2 .\nR2 = D5800 .\n";
  const std::string laterChain = "R3 = R1 .\nR4 = D7 .\n";
  const std::string cycle = "C1 = C2 .\nC2 = C1 .\n";
  const struct {
    std::string atEarly, atLate;
    bool fails;
  } cases[] = {
      {imports, moreImports, false}, {nested, "", true}, {"", empty, true}, {empty, nested, true},
      {imports, nested, true}, {chain, laterChain, false}, {chain, cycle, true}, {cycle, laterChain, true},
  };
  for (const auto& [atEarly, atLate, fails] : cases) {
    SCOPED_TRACE(atEarly + "|" + atLate);
    const std::string text = "version 1 .\n" + body.substr(0, early) + atEarly +
                             body.substr(early, late - early) + atLate + body.substr(late);
    Schema scm = readSchema(text, "/mixed.prs");
    const std::string alone = outcomeOf(scm, Threads{0, 32});
    EXPECT_EQ(alone.starts_with("failure "), fails) << alone.substr(0, 200);
    for (const Threads& threads : {Threads{2, 32}, Threads{5, 32}}) {
      EXPECT_EQ(outcomeOf(scm, threads), alone);
    }
  }
}

class ModuleFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tarnwick_module_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Where two long texts first differ, rather than a diff of megabytes.
  static ::testing::AssertionResult sameText(const std::string& written, const std::string& expected) {
    if (written == expected) return ::testing::AssertionSuccess();
    const auto at = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << written.size() << " bytes written, " << expected.size()
                                         << " expected; they differ from byte " << (at.first - written.begin());
  }
  std::filesystem::path dir_;
};

TEST_F(ModuleFile, WritesTheRenderedModule) {
  // The large one is written in many pieces.
  for (const Schema& scm : {schema({{"A", any()}}), readSchema(mixedSchema(20000), "/mixed.prs")}) {
    std::string path = (dir_ / "m.nim").string();
    NodeArena arena;
    const std::string tree = renderTree(buildModule(scm));
    // As many threads as the machine gives, workers with a writer whatever
    // it gives, and one thread alone, whose procedures wait aside (in a
    // file of their own once they outgrow memory's share).
    generateNimFile(scm, path);
    EXPECT_TRUE(sameText(slurp(path), tree));
    generateNimFile(scm, path, Threads{3, 32});
    EXPECT_TRUE(sameText(slurp(path), tree));
    generateNimFile(scm, path, Threads{0, 32});
    EXPECT_TRUE(sameText(slurp(path), tree));
    // What made a module kept by the caller, then replaced by what made
    // the next, and a module made after: this thread's nodes go to its own
    // arena again.
    std::shared_ptr<void> leftovers;
    for (const Threads& threads : {Threads{3, 32}, Threads{0, 32}}) {
      generateNimFile(scm, path, threads, &leftovers);
      EXPECT_TRUE(leftovers);
      EXPECT_TRUE(sameText(slurp(path), tree));
    }
    generateNimFile(scm, path);
    EXPECT_TRUE(sameText(slurp(path), tree));
    EXPECT_TRUE(sameText(renderTree(buildModule(scm)), tree));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
  }
}

TEST_F(ModuleFile, APipeGetsTheWholeTextInPlace) {
  // The text waits aside until complete, then goes through the pipe; made
  // by workers, from the thread that puts it in place.
  std::string path = (dir_ / "m.nim").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  for (const Threads& threads : {Threads{0, 32}, Threads{3, 32}}) {
    SCOPED_TRACE(std::to_string(threads.workers) + " workers");
    Schema scm = readSchema(mixedSchema(3000), "/mixed.prs");
    std::string received;
    std::thread reader([&] { received = slurp(path); });
    generateNimFile(scm, path, threads);
    reader.join();
    NodeArena arena;
    EXPECT_TRUE(sameText(received, renderTree(buildModule(scm))));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
  }
}

TEST_F(ModuleFile, FailingSchemaLeavesTheFileAsItWas) {
  std::string path = (dir_ / "m.nim").string();
  std::ofstream(path) << "old";
  EXPECT_THROW(generateNimFile(schema({{"A", any()}, {"B", record("b", {record("c")})}}), path),
               errors::ValueError);
  EXPECT_EQ(slurp(path), "old");
  // Failing once much of the module is written: in the last definition, and
  // in the recursion check after every definition.
  const std::pair<std::string, std::string> cases[] = {
      {"Z = & @a int & @b any .\n", "Missing type generator for snkAnd"},
      {"Y = [Y ...] .\n", "type Y contains itself (Y -> Y)"},
  };
  // Made by this thread alone, and by workers and a writer.
  for (const auto& [last, message] : cases) {
    for (const Threads& threads : {Threads{0, 32}, Threads{3, 32}}) {
      SCOPED_TRACE(last + " with " + std::to_string(threads.workers) + " workers");
      try {
        generateNimFile(readSchema(mixedSchema(6000) + last, "/mixed.prs"), path, threads);
        ADD_FAILURE() << "no exception";
      } catch (const errors::ValueError& e) {
        EXPECT_TRUE(e.message().starts_with(message)) << e.message();
      }
      EXPECT_EQ(slurp(path), "old");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
    }
  }
}

// A module that replaces a large file holds that file open past the rename
// and lets it go afterwards; whether it is put in place or fails, nothing
// stays open, and the old file is as it was until it is replaced.
TEST_F(ModuleFile, ReplacingALargeFileLeavesNothingOpen) {
  const std::string path = (dir_ / "m.nim").string();
  const std::string old(size_t(5) << 20, 'x');
  auto openDescriptors = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
  const auto before = openDescriptors();
  const Schema scm = readSchema(mixedSchema(20000), "/mixed.prs");
  for (const Threads& threads : {Threads{0, 32}, Threads{3, 32}}) {
    SCOPED_TRACE(std::to_string(threads.workers) + " workers");
    std::ofstream(path) << old;
    try {
      generateNimFile(readSchema(mixedSchema(20000) + "Z = & @a int & @b any .\n", "/mixed.prs"), path, threads);
      ADD_FAILURE() << "no exception";
    } catch (const errors::ValueError&) {
    }
    EXPECT_TRUE(sameText(slurp(path), old));
    EXPECT_EQ(openDescriptors(), before);
    generateNimFile(scm, path, threads);
    NodeArena arena;
    EXPECT_TRUE(sameText(slurp(path), renderTree(buildModule(scm))));
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
  }
}

TEST_F(ModuleFile, UnwritablePathsAreIOErrors) {
  Schema scm = schema({{"A", any()}});
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir_.string(), "cannot open: " + dir_.string()},
      {(dir_ / "missing" / "m.nim").string(), "cannot open: " + (dir_ / "missing" / "m.nim").string()},
      {"/dev/full", "cannot write string to file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      generateNimFile(scm, c.path);
      ADD_FAILURE() << "no exception";
    } catch (const errors::IOError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
