// Schemas drawn at random from the schema grammar, as text, so that the
// reader is exercised too. Each one must either be refused with one of the
// documented failures before anything is written, or give a module that the
// Nim compiler accepts against the stand-in preserves module and a stand-in
// for every other module it references. This is the test that finds the
// faults nobody listed.
//
// The seed and count are fixed for CI; a longer run takes others:
//   TARNWICK_RANDOM_SEED=7 TARNWICK_RANDOM_COUNT=5000 tarnwick_tests --gtest_filter='Random*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "outcome_of.h"
#include "run_tool.h"
#include "tarnwick/tarnwick.h"

namespace {

namespace fs = std::filesystem;
using namespace preserves::schemas;

// splitmix64: the same draws on every platform and standard library.
struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
  template <typename T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }
};

// Definition names, and beside them names that are one Nim name with one of
// them once the first letter is capitalised or the rest is compared without
// case, and names of the generated code's own types. None begins with an
// atom word: the grammar reads `intx` as `int` then `x`.
const char* const kDefNames[] = {"point", "shape", "item", "tree", "node",   "list", "pair",
                                 "x",     "v1",    "a",    "b",    "c",      "d",    "data",
                                 "kind",  "result", "type", "object", "proc", "nil",  "lib",
                                 "other", "cap",   "seq",  "leaf", "e2"};
const char* const kAlikeDefNames[] = {"Point", "fooBar", "foobar", "Foobar", "shapeKind", "Other",
                                      "preserve", "tableRef", "hashedSet", "e", "Leaf", "Nil"};
// Binding names of fields and alternatives, and names alike to them.
const char* const kFieldNames[] = {"x",   "y",     "data",  "type", "result", "v",
                                   "value", "a1",  "proc",  "label", "rest",  "elems",
                                   "kind", "e"};
const char* const kAlikeFieldNames[] = {"fooBar", "foobar", "Foo", "foo", "E", "X", "dAta"};
// Symbols for labels, keys and literals, plain and quoted.
const char* const kSymbols[] = {"point", "foo_bar", "fooBar", "Foo",     "a.b",   "kind",
                                "type",  "x-y",     "|a b|",  "|\\u00e9|", "none", "ok",
                                "élan",  "+",       "discard", "data",   "E",     "=="};
// Modules that references name; `std` and `preserves` are the generated
// code's own and would need no stand-in.
const char* const kModules[] = {"other", "lib", "Cap", "common", "point", "types"};
const char* const kExternalNames[] = {"Name", "Thing", "cap", "Point", "fooBar", "foobar", "Cap"};

const char* const kAtoms[] = {"bool", "float", "double", "int", "string", "bytes", "symbol"};

// Values in the text syntax, of every kind, with escapes, annotations and
// the binary form inside.
struct ValueGen {
  Rng& r;

  std::string atom() {
    static const char* const texts[] = {
        "#t", "#f", "1.5f", "-0.25f", "2.5", "1.0e10", "-3.5e-2", "0", "12", "-7",
        "9223372036854775807", "\"s\"", "\"a\\\"b\\\\c\\n\"", "\"\\u00e9t\\u00e9\"", "\"\"",
        "\"tab\\there\"", "#\"ab\"", "#\"\\x00\\xff\"", "#x\"0a0b\"", "#[YWJj]", "#[]",
        // 2^64, a NaN double and a float, read from the binary form
        "#=#x\"B0 09 01 00 00 00 00 00 00 00 00\"", "#=#x\"83 7F F8 00 00 00 00 00 00\"",
        "#=#x\"82 3F C0 00 00\""};
    if (r.chance(35)) return r.pick(kSymbols);
    return r.pick(texts);
  }

  std::string value(int depth) {
    if (depth <= 0 || r.chance(55)) return atom();
    std::string out;
    switch (r.below(7)) {
      case 0: {
        out = "<" + (r.chance(80) ? std::string(r.pick(kSymbols)) : value(depth - 1));
        for (size_t i = r.below(3); i-- > 0;) out += " " + value(depth - 1);
        return out + ">";
      }
      case 1: {
        out = "[";
        for (size_t i = r.below(4); i-- > 0;) out += value(depth - 1) + " ";
        return out + "]";
      }
      case 2: {
        // Elements are drawn apart from one another; a repeat is dropped.
        out = "#{";
        for (size_t i = r.below(4); i-- > 0;) out += value(depth - 1) + " ";
        return out + "}";
      }
      case 3: {
        out = "{";
        std::set<std::string> keys;
        for (size_t i = r.below(4); i-- > 0;) {
          std::string k = value(depth - 1);
          if (!keys.insert(k).second) continue;
          out += k + ": " + value(depth - 1) + " ";
        }
        return out + "}";
      }
      case 4:
        return "#!" + value(depth - 1);
      case 5:
        return "@" + value(depth - 1) + " " + value(depth - 1);
      default:
        return atom();
    }
  }
};

// One schema's text. References go to the schema's own definitions (now and
// then to a name it does not define) and to other modules.
struct SchemaGen {
  explicit SchemaGen(Rng& rng) : r(rng) {}
  Rng& r;
  ValueGen values{r};
  std::vector<std::string> names;
  std::map<std::string, std::set<std::string>> externals;  // module -> names

  std::string ref() {
    if (r.chance(20)) {
      std::string module = r.pick(kModules);
      std::string name = r.pick(kExternalNames);
      if (r.chance(3)) return module + ".";
      externals[module].insert(name);
      if (r.chance(5)) return module + ".sub." + name;
      return module + "." + name;
    }
    if (r.chance(4)) return "undefinedName";
    return names[r.below(names.size())];
  }

  std::string literal() {
    switch (r.below(4)) {
      case 0: return "=" + std::string(r.pick(kSymbols));
      case 1: return "<<lit> " + values.value(2) + ">";
      default: {
        std::string a = values.atom();
        // A bare symbol is a reference, not a literal, and the binary form
        // stands only inside a value.
        while ((a[0] != '#' && a[0] != '"' && a[0] != '-' && (a[0] < '0' || a[0] > '9')) ||
               a.rfind("#=", 0) == 0) {
          a = values.atom();
        }
        return a;
      }
    }
  }

  std::string simple(int depth) {
    size_t choice = depth <= 0 ? r.below(4) : r.below(8);
    switch (choice) {
      case 0: return "any";
      case 1: return r.pick(kAtoms);
      case 2: return literal();
      case 3: return ref();
      case 4: return "#!" + simple(depth - 1);
      case 5: return "[" + simple(depth - 1) + " ...]";
      case 6: return "#{" + simple(depth - 1) + "}";
      default: return "{" + simple(depth - 1) + ": " + simple(depth - 1) + " ...:...}";
    }
  }

  std::string fieldName() { return r.chance(8) ? r.pick(kAlikeFieldNames) : r.pick(kFieldNames); }
  std::string binding() { return "@" + fieldName() + " "; }

  // A field of a record or an element of a tuple: mostly named.
  std::string named(int depth) {
    if (depth > 0 && r.chance(25)) return compound(depth - 1);
    return (r.chance(80) ? binding() : std::string()) + simple(depth);
  }

  std::string compound(int depth) {
    switch (r.below(5)) {
      case 0: case 1: {
        std::string out;
        if (r.chance(12)) {
          out = "<<rec> " + named(depth);
        } else {
          out = "<" + (r.chance(90) ? std::string(r.pick(kSymbols)) : values.value(1));
        }
        for (size_t i = r.below(4); i-- > 0;) out += " " + named(depth);
        return out + ">";
      }
      case 2: {
        std::string out = "[";
        for (size_t i = r.below(4); i-- > 0;) out += named(depth) + " ";
        return out + "]";
      }
      case 3: {
        std::string out = "[";
        for (size_t i = r.below(3); i-- > 0;) out += named(depth) + " ";
        return out + named(depth) + " ...]";
      }
      default: {
        std::string out = "{";
        std::set<std::string> keys;
        for (size_t i = r.below(4); i-- > 0;) {
          std::string key = values.atom();
          if (!keys.insert(key).second) continue;
          out += key + ": " + (r.chance(70) ? binding() : std::string()) + simple(depth) + " ";
        }
        return out + "}";
      }
    }
  }

  // A pattern where no binding may stand: a definition's or an alternative's.
  std::string pattern(int depth) { return r.chance(45) ? compound(depth) : simple(depth); }

  std::string alternative(int depth) {
    switch (r.below(4)) {
      case 0: return binding() + pattern(depth);
      case 1: {
        std::string out = "<" + fieldName();
        for (size_t i = r.below(3); i-- > 0;) out += " " + named(depth);
        return out + ">";
      }
      case 2: return ref();
      default: {
        std::string lit = literal();
        // Only these literal forms stand as alternatives.
        if (lit[0] == '<' || lit[0] == '#') return "=" + std::string(r.pick(kSymbols));
        return lit;
      }
    }
  }

  std::string definition(int depth) {
    size_t choice = r.below(10);
    if (choice < 3) {
      std::string out = r.chance(20) ? "/ " : "";
      for (size_t i = 2 + r.below(3); i-- > 0;) out += alternative(depth) + (i ? " / " : "");
      return out;
    }
    if (choice == 3 && r.chance(50)) {
      std::string out = r.chance(20) ? "& " : "";
      for (size_t i = 2 + r.below(2); i-- > 0;) out += named(depth) + (i ? " & " : "");
      return out;
    }
    return pattern(depth);
  }

  std::string schema() {
    size_t count = 1 + r.below(6);
    std::set<std::string> seen;
    while (names.size() < count) {
      std::string n = r.chance(10) ? r.pick(kAlikeDefNames) : r.pick(kDefNames);
      // A name defined twice is refused; let that happen only now and then.
      if (seen.insert(n).second || r.chance(3)) names.push_back(n);
    }
    std::string text;
    if (!r.chance(2)) text += "version 1 .\n";
    if (r.chance(20)) text += r.chance(50) ? "embeddedType Cap .\n" : "embeddedType #f .\n";
    for (const std::string& n : names) {
      text += n + " = " + definition(static_cast<int>(r.below(4))) + " .\n";
    }
    return text;
  }
};

// The start of every failure the reader and the generator document.
const char* const kDocumentedPrefixes[] = {
    // reader
    "failed to parse ", "missing or invalid Preserves schema version", "duplicate definition of ",
    "Parsed integer outside of valid range", "failed to parse Preserves:",
    // generator, type side
    "Missing type generator for ", "no ident for ", "no Nim literal for ",
    "cannot write as a Nim name: ", "cyclic definition of ", "key not found: ",
    "invalid reference ", "no Nim type for ", "pattern nested deeper than ",
    "no Nim type name for the alternative ", "reference into a nested module: ", "type ",
    // generator, procedure side
    "refusing to convert to a literal: ", "not convertable to a literal: ", "`sn.kind == snkLiteral` ",
    "no case statement for ", "conversion of ", "no tail to convert in the variable tuple ",
    "`altBranch.refPath.len == 1` ", "`element.refPath.len == 1` "};
const char* const kDocumentedSuffixes[] = {" are one Nim identifier",
                                           " cannot be a parameter of its constructor",
                                           " with no object between, which Nim cannot declare",
                                           " are one Nim type, and their conversions would be one"};

bool documented(const std::string& message) {
  for (const char* p : kDocumentedPrefixes) {
    if (message.rfind(p, 0) == 0) return true;
  }
  for (std::string_view s : kDocumentedSuffixes) {
    if (message.size() >= s.size() && message.compare(message.size() - s.size(), s.size(), s) == 0) {
      return true;
    }
  }
  return false;
}

// The documented failure a message is one of, for the summary.
std::string failureClass(const std::string& message) {
  for (const char* p : kDocumentedPrefixes) {
    if (message.rfind(p, 0) == 0) return p;
  }
  for (std::string_view suffix : kDocumentedSuffixes) {
    if (message.size() >= suffix.size() &&
        message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return "..." + std::string(suffix);
    }
  }
  return message;
}

uint64_t envNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

struct Module {
  std::string name;    // rsN
  std::string schema;  // the text it came from
  std::string text;
  std::string calls;  // of each of its procedures, for E = void
  std::map<std::string, std::set<std::string>> externals;
};

// A type as written for E = void.
std::string forVoid(const tarnwick::PNode& type) {
  std::string t = tarnwick::renderTree(type);
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    auto identChar = [&](size_t k) {
      return k < t.size() && (std::isalnum(static_cast<unsigned char>(t[k])) || t[k] == '_' || t[k] == '`');
    };
    if (t[i] == 'E' && (i == 0 || !identChar(i - 1)) && !identChar(i + 1)) {
      out += "void";
    } else {
      out += t[i];
    }
  }
  return out;
}

// The members of a type joined with "|", left to right.
std::vector<tarnwick::PNode> unionOf(const tarnwick::PNode& type) {
  if (type->kind() != tarnwick::nkInfix) return {type};
  std::vector<tarnwick::PNode> out = unionOf(type->sons()[1]);
  out.push_back(type->sons()[2]);
  return out;
}

// A call of every procedure of the module with default arguments for
// E = void, once per member of its first parameter's type when that is a
// union, so that the compiler instantiates the bodies and the types they
// name: `nim check` alone looks only lightly into generic bodies and not at
// all into uninstantiated generic types. A procedure that takes a bare E
// has no argument for E = void and is left out.
std::string procedureCalls(const std::string& moduleName, const tarnwick::PNode& module) {
  // The module's generic types: written bare as a parameter's type they
  // stand for any instance, and an argument needs one.
  std::set<std::string> generic;
  for (const tarnwick::PNode& section : module->sons()) {
    if (section->kind() != tarnwick::nkTypeSection) continue;
    for (const tarnwick::PNode& def : section->sons()) {
      if (def->sons()[1]->kind() != tarnwick::nkGenericParams) continue;
      tarnwick::PNode name = def->sons()[0];
      if (name->kind() == tarnwick::nkPragmaExpr) name = name->sons()[0];
      generic.insert(tarnwick::renderTree(name->sons()[1]));
    }
  }
  auto argumentType = [&](const tarnwick::PNode& type) {
    std::string t = forVoid(type);
    return generic.count(t) ? t + "[void]" : t;
  };
  std::string out;
  int vars = 0;
  for (const tarnwick::PNode& proc : module->sons()) {
    if (proc->kind() != tarnwick::nkProcDef) continue;
    const tarnwick::PNode& nameNode = proc->sons()[0];
    const std::string name = tarnwick::renderTree(
        nameNode->kind() == tarnwick::nkPostfix ? nameNode->sons()[1] : nameNode);
    const bool genericProc = proc->sons()[2]->kind() == tarnwick::nkGenericParams;
    std::vector<std::vector<std::string>> args;  // per parameter, its choices
    std::string decls;
    bool skip = false;
    bool inferred = false;
    const auto& params = proc->sons()[3]->sons();
    for (size_t i = 1; i < params.size(); ++i) {
      const auto& defs = params[i]->sons();
      const tarnwick::PNode& type = defs[defs.size() - 2];
      for (size_t n = 0; n + 2 < defs.size(); ++n) {
        std::vector<std::string> choices;
        if (type->kind() == tarnwick::nkVarTy) {
          // E is inferred from the value, as the library's fromPreserve
          // calls it: an explicit [void] would leave a generic variable
          // type's own parameter unbound.
          inferred = true;
          std::string v = "v" + std::to_string(++vars);
          decls += "var " + v + ": " + argumentType(type->sons()[0]) + "\n";
          choices.push_back(v);
        } else {
          for (const tarnwick::PNode& member : unionOf(type)) {
            std::string t = argumentType(member);
            if (t == "typedesc") {
              choices.push_back("void");
            } else if (t == "void") {
              skip = true;
            } else {
              choices.push_back("default(" + t + ")");
            }
          }
        }
        // Only the first parameter runs through its union; the rest take the first member.
        if (!args.empty()) choices.resize(1);
        args.push_back(choices);
      }
    }
    if (skip) continue;
    out += decls;
    const size_t rounds = args.empty() ? 1 : args[0].size();
    for (size_t k = 0; k < rounds; ++k) {
      // Qualified: `$`[void] alone would also name the library's `$`[T] with T = void.
      std::string call = "discard " + moduleName + "." + name + (genericProc && !inferred ? "[void](" : "(");
      for (size_t i = 0; i < args.size(); ++i) call += (i ? ", " : "") + args[i][i == 0 ? k : 0];
      out += call + ")\n";
    }
  }
  return out;
}

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The file that imports one module and calls its procedures. The other
// modules come in qualified only, so that their names and the module's do
// not clash here when they do not clash in the module itself.
std::string instantiations(const Module& m) {
  std::string out = "import std/typetraits, std/tables, preserves\n";
  for (const auto& entry : m.externals) out += "from " + entry.first + " import nil\n";
  return out + "import " + m.name + "\n" + m.calls;
}

// Runs `nim check` on each main file side by side; the status and error
// output of each (status 124 when it ran out of time, 139 when it crashed).
constexpr size_t kParallel = 8;

std::vector<std::pair<int, std::string>> runChecks(const fs::path& root,
                                                   const std::vector<std::string>& mains) {
  fs::create_directories(root);
  std::string script;
  for (size_t i = 0; i < mains.size(); ++i) {
    std::string base = (root / ("run" + std::to_string(i))).string();
    // A module can send the compiler into a loop; that is a failure too.
    script += "( timeout 30 " NIM_EXE " check --hints:off --colors:off --path:" +
              shellQuote(std::string(GOLDEN_DIR) + "/stub") + " --nimcache:" + shellQuote(base + ".cache") + " " + shellQuote(mains[i]) + " >" +
              shellQuote(base + ".out") + " 2>&1; echo $? >" + shellQuote(base + ".status") +
              " ) &\n";
    // As many compilers at once as there are processors, roughly.
    if (i % kParallel == kParallel - 1) script += "wait\n";
  }
  script += "wait\n";
  runtool::spit(root / "run.sh", script);
  if (std::system(("sh " + shellQuote((root / "run.sh").string())).c_str()) != 0) return {};
  std::vector<std::pair<int, std::string>> result;
  for (size_t i = 0; i < mains.size(); ++i) {
    std::string base = (root / ("run" + std::to_string(i))).string();
    int status = std::atoi(runtool::slurp(base + ".status").c_str());
    result.emplace_back(status, runtool::slurp(base + ".out"));
  }
  return result;
}

// Stand-ins for the other modules of a batch, one type per name that the
// batch references. The generator holds them as types without a parameter.
void writeStandIns(const fs::path& dir, const std::vector<const Module*>& batch) {
  std::map<std::string, std::map<std::string, std::string>> decls;  // module -> Nim key -> name
  for (const Module* m : batch) {
    for (const auto& [module, names] : m->externals) {
      for (const std::string& n : names) {
        std::string key = n.substr(0, 1);
        for (size_t i = 1; i < n.size(); ++i) key += char(std::tolower(static_cast<unsigned char>(n[i])));
        decls[module].emplace(key, n);
      }
    }
  }
  for (const auto& [module, names] : decls) {
    std::string text = "type\n";
    for (const auto& [key, name] : names) text += "  " + name + "* = object\n";
    runtool::spit(dir / (module + ".nim"), text);
  }
}

TEST(RandomSchemas, EachIsRefusedAsDocumentedOrCompiles) {
  const uint64_t seed = envNumber("TARNWICK_RANDOM_SEED", 20261231);
  const uint64_t count = envNumber("TARNWICK_RANDOM_COUNT", 400);
  Rng rng{seed};
  std::vector<Module> modules;
  std::map<std::string, int> refusals;
  std::set<SchemaNodeKind> kindsSeen;
  std::set<int> literalKindsSeen;
  bool embeddedLiteralSeen = false;

  for (uint64_t i = 0; i < count; ++i) {
    SchemaGen gen(rng);
    const std::string text = gen.schema();
    Schema scm;
    try {
      scm = parsePreservesSchema(text, "/random/rs" + std::to_string(i) + ".prs");
      for (const auto& [name, def] : scm->definitions) {
        std::vector<SchemaNode> pending{def};
        while (!pending.empty()) {
          SchemaNode n = pending.back();
          pending.pop_back();
          kindsSeen.insert(n->kind());
          switch (n->kind()) {
            case snkLiteral:
              literalKindsSeen.insert(n->value().kind());
              embeddedLiteralSeen = embeddedLiteralSeen || n->value().embedded;
              break;
            case snkAlt: pending.push_back(n->altBranch()); break;
            case snkEmbedded: pending.push_back(n->embed()); break;
            case snkNamed: pending.push_back(n->pattern()); break;
            default:
              if (hasNodes(n->kind())) for (const SchemaNode& c : n->nodes()) pending.push_back(c);
          }
        }
      }
      // Threads that make the procedures, one definition at a time or a
      // few, give the same module or the same failure.
      const std::string alone = outcomeOf(scm, tarnwick::Threads{0, 32});
      for (const tarnwick::Threads& threads : {tarnwick::Threads{2, 1}, tarnwick::Threads{3, 2}}) {
        EXPECT_EQ(outcomeOf(scm, threads), alone)
            << "with " << threads.workers << " workers\n--- schema (seed " << seed << ", case " << i
            << ") ---\n" << text;
      }
      tarnwick::NodeArena arena;  // each schema's tree goes with it
      tarnwick::PNode tree = tarnwick::buildModule(scm);
      const std::string moduleName = "rs" + std::to_string(i);
      Module m{moduleName, text, tarnwick::renderTree(tree), procedureCalls(moduleName, tree),
               gen.externals};
      modules.push_back(std::move(m));
    } catch (const errors::Error& e) {
      if (!documented(e.message())) {
        ADD_FAILURE() << "undocumented failure " << e.kind() << ": " << e.message()
                      << "\n--- schema (seed " << seed << ", case " << i << ") ---\n" << text;
        continue;
      }
      ++refusals[failureClass(e.message())];
    } catch (const std::exception& e) {
      ADD_FAILURE() << "exception " << e.what() << "\n--- schema (seed " << seed << ", case " << i
                    << ") ---\n" << text;
    }
  }

  // The draw must reach every pattern kind and every kind of literal value
  // the text syntax makes (big integers come only from the binary form; an
  // embedded value is a value of its own kind with the flag set), and must
  // give modules.
  for (int k = snkOr; k <= snkRef; ++k) {
    EXPECT_TRUE(kindsSeen.count(SchemaNodeKind(k))) << kindName(SchemaNodeKind(k));
  }
  for (int k = preserves::pkBoolean; k <= preserves::pkDictionary; ++k) {
    EXPECT_TRUE(literalKindsSeen.count(k)) << "no literal of value kind " << k;
  }
  EXPECT_TRUE(embeddedLiteralSeen);
  EXPECT_GE(modules.size(), count / 8) << "too few schemas give a module";
  std::string summary = std::to_string(modules.size()) + " modules of " + std::to_string(count);
  for (const auto& [what, n] : refusals) summary += "\n  " + std::to_string(n) + " x " + what;
  std::cout << summary << "\n";

  if (!fs::exists(NIM_EXE)) GTEST_SKIP() << "no Nim compiler at " << NIM_EXE;
  runtool::TempDir dir("random_schemas");
  // One batch of modules per compiler run, the batches side by side; a
  // batch that fails is checked again module by module to name the culprits.
  constexpr size_t kBatch = 30;
  std::vector<std::vector<const Module*>> batches;
  for (size_t i = 0; i < modules.size(); i += kBatch) {
    batches.emplace_back();
    for (size_t j = i; j < std::min(modules.size(), i + kBatch); ++j) batches.back().push_back(&modules[j]);
  }
  auto writeBatch = [&](const fs::path& bdir, const std::vector<const Module*>& batch) {
    fs::create_directories(bdir);
    writeStandIns(bdir, batch);
    std::string main;
    for (const Module* m : batch) {
      runtool::spit(bdir / (m->name + ".nim"), m->text);
      runtool::spit(bdir / ("inst_" + m->name + ".nim"), instantiations(*m));
      main += "import inst_" + m->name + "\n";
    }
    runtool::spit(bdir / "check.nim", main);
    return (bdir / "check.nim").string();
  };
  std::vector<std::string> mains;
  for (size_t b = 0; b < batches.size(); ++b) {
    mains.push_back(writeBatch(dir.path() / ("batch" + std::to_string(b)), batches[b]));
  }
  auto results = runChecks(dir.path(), mains);
  ASSERT_EQ(results.size(), mains.size()) << "cannot run the Nim compiler";

  // A long run may fail many batches; the culprits of the first few are enough.
  std::vector<const Module*> suspects;
  for (size_t b = 0; b < batches.size() && suspects.size() < 4 * kBatch; ++b) {
    if (results[b].first != 0) suspects.insert(suspects.end(), batches[b].begin(), batches[b].end());
  }
  if (suspects.empty()) return;
  std::vector<std::string> singles;
  for (const Module* m : suspects) singles.push_back(writeBatch(dir.path() / ("single_" + m->name), {m}));
  auto singleResults = runChecks(dir.path() / "singles", singles);
  ASSERT_EQ(singleResults.size(), singles.size());
  int shown = 0;
  for (size_t i = 0; i < suspects.size(); ++i) {
    if (singleResults[i].first == 0) continue;
    if (++shown > 40) break;
    ADD_FAILURE() << "module does not compile\n--- schema (seed " << seed << ", " << suspects[i]->name
                  << ") ---\n" << suspects[i]->schema << "--- nim ---\n"
                  << singleResults[i].second.substr(0, 3000) << "--- module ---\n"
                  << suspects[i]->text.substr(0, 3000) << "--- instantiated by ---\n"
                  << instantiations(*suspects[i]);
  }
}

}  // namespace
