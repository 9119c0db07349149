// The generator's pieces behind generateNimFile: the schema predicates, the
// import walk, the type table, and the per-definition generators. The driver
// needs only tarnwick.h; this header is for the pieces themselves and tests.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "preserves/schemas/schemas.h"
#include "tarnwick/blocks.h"
#include "tarnwick/hash_index.h"
#include "tarnwick/nim/nimast.h"
#include "tarnwick/text_chunks.h"

namespace tarnwick {

using preserves::schemas::Schema;
using preserves::schemas::SchemaNode;

// ---- type table ----

// What making types asks of the table of type names and tells it: the type
// table itself, or a stand-in that notes each step to be taken on the table
// later (see TypeTable for each).
class TypeRegistry {
 public:
  virtual bool mayHold(std::string_view name) const = 0;
  virtual const TypeSpec* find(std::string_view name) const = 0;
  virtual void claim(std::string_view name, const char* originPrefix, std::string_view originSubject) = 0;
  virtual void put(const std::string& name, TypeSpec value) = 0;

 protected:
  ~TypeRegistry() = default;
};

// Type name to complete type definition (nkTypeDef) and its embeddable flag,
// kept in insertion order: the values in that order form the type section.
// Every name is claimed before it is put: Nim takes two names for one when
// they differ only in case or underscores after the first byte, so a second
// such name would redefine the first. One index serves both: a name is held
// only by the claim of that very name, so the claim also finds its type.
class TypeTable final : public TypeRegistry {
  struct Claim;

 public:
  // A type's name, held once: it is its claim's.
  class Name {
   public:
    explicit Name(const Claim* claim) : c_(claim) {}
    std::string_view view() const { return {c_->name, c_->nameSize}; }
    operator std::string_view() const { return view(); }
    size_t size() const { return c_->nameSize; }
    friend bool operator==(const Name& a, std::string_view b) { return a.view() == b; }

   private:
    const Claim* c_;
  };
  struct Entry {
    Name first;
    TypeSpec second;
  };
  // The names the generated code uses for its own types are taken.
  TypeTable();
  // Entries name their claims.
  TypeTable(const TypeTable&) = delete;
  TypeTable& operator=(const TypeTable&) = delete;
  // ValueError "NAME (ORIGIN) and OTHER (ITS ORIGIN) are one Nim identifier"
  // when a name equal to NAME under Nim's rule was claimed before.
  void claim(const std::string& name, const std::string& origin) { claim(name, "", origin); }
  // The same with ORIGIN given as PREFIX then SUBJECT, so that it is only
  // put together for a message; PREFIX must be a literal.
  void claim(std::string_view name, const char* originPrefix, std::string_view originSubject) override {
    claim(name, nimKeyHash(name), originPrefix, originSubject);
  }
  // The same where HASH, the name's nimKeyHash, was made already.
  void claim(std::string_view name, uint64_t hash, const char* originPrefix, std::string_view originSubject);
  // Asks for the slot where claiming a name of HASH starts to look.
  void prefetchClaim(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[size_t(hash >> 32) & (slots_.size() - 1)]);
  }

  // Room for about N claims and types, so that the index need not grow
  // and leave its old array behind.
  void reserve(size_t n);

  // Adds a new name at the end, or replaces the value of a name held, which
  // keeps its place. The name must have been claimed (std::logic_error).
  void put(const std::string& name, TypeSpec value) override { put(std::string_view(name), std::move(value)); }
  void put(std::string_view name, TypeSpec value);

  // The type named NAME, or null.
  const TypeSpec* find(std::string_view name) const override;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // KeyError "key not found: NAME" when absent.
  const TypeSpec& at(std::string_view name) const;
  size_t size() const { return entries_.size(); }
  Blocks<Entry>::const_iterator begin() const { return entries_.begin(); }
  Blocks<Entry>::const_iterator end() const { return entries_.end(); }

  // False when no type named NAME can be held: NAME is back-quoted, as a
  // field's name is, and no back-quoted name was ever put here.
  bool mayHold(std::string_view name) const override { return quotedPut_ || !isQuoted(name); }
  static bool isQuoted(std::string_view name) {
    return name.size() >= 2 && name.front() == '`' && name.back() == '`';
  }

 private:
  bool quotedPut_ = false;
  // In blocks: growing never holds the entries twice.
  Blocks<Entry> entries_;

  // A claim's name is followed in `text_` by its origin: the prefix's place
  // in `prefixes_`, which holds the few literals ever given, in a byte,
  // then the subject's size plus one in 7-bit groups, low first, and the
  // subject, or 0 alone for a subject that is the name (a definition's
  // type, mostly). Only messages read the origin. A claim's entry is the
  // entry's number plus one (0: not put yet).
  struct Claim {
    const char* name;
    uint32_t nameSize;
    uint32_t entry;
  };
  static std::string_view nameOf(const Claim& c) { return {c.name, c.nameSize}; }
  std::string originOf(const Claim& c) const;
  uint8_t prefixNumber(const char* prefix);
  void growSlots(size_t size);
  // The claim of NAME itself, or null.
  const Claim* claimOf(std::string_view name) const;
  void putAt(Claim& c, TypeSpec&& value);
  // Where a name and its origin are kept: in chunks, which never move, so
  // that entries and claims can point into them.
  const char* keep(std::string_view name, uint8_t prefix, std::string_view subject);
  TextChunks text_;
  // In blocks: growing never holds the claims twice, nor moves them.
  Blocks<Claim> claims_;
  std::vector<const char*> prefixes_;
  // The index over the claims by Nim key: each slot the upper half of the
  // key's hash and the claim's number plus one (0: free), at most three
  // quarters full. A probe starts from that half, so the index grows from
  // its slots alone.
  std::vector<uint64_t> slots_;
  // The claims not put yet, latest last: a put is nearly always of the
  // latest, and needs no look-up then.
  std::vector<uint32_t> unput_;
};

// Field or value names of one Nim object, tuple or enumeration: each is
// added once, and a second name equal under Nim's rule is refused with
// ValueError "WHAT A and B are one Nim identifier".
class NimNames {
 public:
  explicit NimNames(const char* what) : what_(what) {}
  // `shown` is how the message names it (the schema's label, say).
  void add(std::string_view name, std::string_view shown) { add(name, shown, false); }
  void add(std::string_view name) { add(name, {}, true); }

 private:
  void add(std::string_view name, std::string_view shown, bool shownIsName);
  struct Entry {
    std::string name;
    std::string shown;
    bool shownIsName;
    const std::string& showing() const { return shownIsName ? name : shown; }
  };
  const char* what_;
  std::vector<Entry> entries_;
  // Only for the objects with many names: a few are compared one by one.
  HashIndex index_;
};

// ---- pattern walks ----

// Pushes the node's children onto a walk's stack, last child first, so that
// popping visits them left to right: walks are iterative since patterns can
// nest deeper than the process stack would like.
void pushChildren(std::vector<SchemaNode>& pending, const SchemaNode& node);
// The same with plain pointers, for walks over a tree that holds still.
void pushChildPointers(std::vector<const preserves::schemas::SchemaNodeObj*>& pending,
                       const preserves::schemas::SchemaNodeObj& node);

// ---- schema predicates ----

// While a scope lives, the predicates answer questions about definitions of
// `scm` from a memo made once for the whole schema, so that a module costs
// time linear in its schema however its definitions refer to one another.
// The answers and failures are those of the plain walks.
class PredicateScope {
 public:
  explicit PredicateScope(const Schema& scm);
  // The same, for a module: its one walk over the schema also refuses the
  // references checkReferences refuses, with the same failure, and then
  // appends to `imports` what collectRefImports(imports, scm) appends.
  // HELPERS threads more walk the definitions alongside, each a share of
  // them, to the same end.
  PredicateScope(const Schema& scm, const PNode& imports, unsigned helpers = 0);
  ~PredicateScope();
  // The questions that follow are about definition `number` of the schema
  // (its place in scm->definitions), `name` with pattern `def`: it is found
  // without a look-up of its name. A wrong guess is only ignored.
  void expect(size_t number, std::string_view name, const SchemaNode& def);
  PredicateScope(const PredicateScope&) = delete;
  PredicateScope& operator=(const PredicateScope&) = delete;
  struct Memo;

  // Resolves every definition's chain of references now. True when none
  // fails: from then on no question changes what the memo holds, and
  // Readers on other threads may ask it.
  bool resolveAll(const Schema& scm);
  // While it lives, this thread's questions are answered from SCOPE's memo
  // (once resolveAll holds), which it never changes.
  class Reader {
   public:
    explicit Reader(const PredicateScope& scope);
    ~Reader();
    // As PredicateScope::expect.
    void expect(size_t number, std::string_view name, const SchemaNode& def);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

   private:
    Memo* memo_;
    Memo* previous_;
  };

 private:
  Memo* memo_;
};

// The pattern of the definition `name`, as scm->definitions.at gives it
// (KeyError "key not found: NAME" when there is none).
const SchemaNode& definitionNamed(const Schema& scm, std::string_view name);
// Whether the type of a literal value holds Preserve[E] or E: a record,
// sequence, set, dictionary or embedded value.
bool literalTakesE(const preserves::Preserve& value);
// A literal, or a one-component reference to a definition for which isConst
// holds. ValueError "cyclic definition of NAME" on a cycle of one-component
// references; KeyError for an undefined name.
bool isConst(const Schema& scm, const SchemaNode& sn);
// isConst of the definition `name`: a cycle through that definition is
// reported under its own name.
bool isConstDefinition(const Schema& scm, std::string_view name, const SchemaNode& def);
// Whether an `any` pattern is reachable through branches, inner patterns,
// node lists and one-component references. Each name is followed once per
// question, so cycles end.
bool isEmbeddable(const Schema& scm, const SchemaNode& sn);
bool isEmbeddable(const Schema& scm, const SchemaNode& sn,
                  std::unordered_set<std::string>& visited);
// isEmbeddable of the definition `name`, whose pattern is `def`.
bool isEmbeddableDefinition(const Schema& scm, std::string_view name, const SchemaNode& def);
// An or-pattern whose alternatives are all symbol literals, or a
// one-component reference to one. Cycles end as for isConst.
bool isSymbolEnum(const Schema& scm, const SchemaNode& sn);
// A type expression that prints as Preserve[E].
bool isPreserve(const PNode& node);

// ---- imports ----

// Appends to the import statement "std/tables" for each dictionary-of
// pattern and dictionary literal, and the module of each reference of two or
// more components, in walk order, duplicates included.
void collectRefImports(const PNode& imports, const Schema& scm);
void collectRefImports(const PNode& imports, const SchemaNode& sn);

// ValueError "invalid reference NAME" for a reference with an empty component
// (written `Foo.`), which would name no module or no type.
void checkReferences(const Schema& scm);
// Those two for one node, not its children.
void checkReference(const preserves::schemas::SchemaNodeObj& node);
void collectImport(const PNode& imports, const preserves::schemas::SchemaNodeObj& node);
// Whether collectImport adds a module for NODE, and which.
bool importOf(const preserves::schemas::SchemaNodeObj& node, std::string_view& module);

// Follows one-component references from `sn` to the pattern they end at
// (`sn` itself when it is no such reference). ValueError "cyclic definition
// of NAME" on a cycle, KeyError for an undefined name.
SchemaNode resolveLocalRefs(const Schema& scm, const SchemaNode& sn);
// The same without a copy: `sn` itself, a definition's pattern, or one the
// predicate memo holds, so it lives as long as `sn`, the schema and the
// memo do.
const SchemaNode& resolveLocalRefsInPlace(const Schema& scm, const SchemaNode& sn);

// ---- Nim names ----

// Two names are one Nim identifier when their keys are equal: the first byte
// as it is, the rest with ASCII capitals lowered and underscores dropped.
std::string nimIdentKey(std::string_view name);
// A Nim keyword under that equality (`oF` is `of`).
bool isNimKeyword(std::string_view name);
// A plain Nim identifier that is no keyword.
bool isNimIdentifier(std::string_view name);
// Whether `text` between back-quotes reads as one Nim name.
bool canBackQuote(std::string_view text);

// ---- type names and leaf types ----

// A definition's type name: its first letter upper-cased.
std::string typeName(std::string_view defName);
// The identifier normalisation: the first byte kept, later ASCII capitals
// lowered and later underscores dropped.
std::string normalize(std::string_view text);
// The type of a literal value, by its kind.
TypeSpec nimTypeOfLiteral(const preserves::Preserve& value);
// The type that names a pattern: an atom's type, a referenced definition's
// type name, a named binding's type; Preserve[E] for anything else.
TypeSpec typeIdent(const Schema& scm, const SchemaNode& node);
// The back-quoted field name of a pattern node (`ident` of a schema node):
// an alternative's normalised label with its first byte lowered, a
// literal's text, a record's label, "data" for variable tuples and
// dictionaries, a binding's name. AssertionDefect "no ident for KIND NODE"
// for the other kinds.
PNode ident(const SchemaNode& node);
// `TEXT`; ValueError "cannot write as a Nim name: TEXT" when Nim would not
// read the text between back-quotes as one name.
PNode quotedName(std::string_view text);
// The symbol text of a record pattern's label. AssertionDefect "no Nim
// literal for LABEL" when the label is not a symbol literal.
const std::string& recordLabel(const SchemaNode& record);

// ---- type definitions ----

// The enumeration of an or-pattern's normalised labels.
PNode toEnumTy(const SchemaNode& node);
// NAME* {.pure.} = enum ... of an or-pattern's labels.
PNode toEnumDef(const std::string& name, const SchemaNode& node);

// ---- literals ----

// The value a literal node stands for, following one-component references.
// AssertionDefect "not convertable to a literal: NODE" for anything else;
// ValueError "cyclic definition of NAME" on a cycle.
preserves::Preserve literal(const Schema& scm, const SchemaNode& sn);
// The expression of generated code that builds an equal Preserve[E].
// ValueError "refusing to convert to a literal: VALUE" for values Nim has no
// literal for (big integers, compounds, embedded values, NaN, infinities).
PNode literalToPreserveCall(const preserves::Preserve& value);
// symbol[E]("LABEL") for a record's label literal.
PNode nimLit(const Schema& scm, const SchemaNode& sn);
// `left.kind == KIND and left.FIELD == LITERAL`, true exactly when the value
// at `left` equals `value`; refuses the kinds literalToPreserveCall refuses
// and byte strings.
PNode compareLiteral(const PNode& left, const preserves::Preserve& value);
// A string literal node that Nim reads back as `text`: triple-quoted when
// the raw form survives the lexer, escaped otherwise.
PNode textLiteral(const std::string& text);

// ---- procedures ----

// Preserve[E](kind: pkSequence, sequence: ...) of the tuple or variable
// tuple `sn` whose fields the Nim value `x` holds. ValueError for a
// variable tuple without elements.
PNode tupleConstructor(const Schema& scm, const SchemaNode& sn, const PNode& x);

// ---- per-definition generators ----

// The type of a pattern; registers in `types` the nested types it needs.
TypeSpec nimTypeOf(const Schema& scm, TypeRegistry& types, const SchemaNode& pattern,
                   const std::string& name);
// The same for a `name` just claimed in `types` and not put since, which
// therefore names no type made already.
TypeSpec nimTypeOfClaimed(const Schema& scm, TypeRegistry& types, const SchemaNode& pattern,
                          const std::string& name);
// The complete type definition of a record definition.
PNode typeDef(const SchemaNode& def, const std::string& name, const PNode& type, bool embeddable);
// Appends the procedures of a constant definition (`name` as written).
void generateConstProcs(std::vector<PNode>& procs, const Schema& scm, const std::string& name,
                        const SchemaNode& def);
// Appends the conversion procedures of a definition that yields a type.
void generateProcs(std::vector<PNode>& procs, const Schema& scm, const std::string& name,
                   const SchemaNode& def);

// The comment a definition's type or constant procedure carries: its
// pattern in schema syntax, between double back-quotes.
std::string definitionComment(const SchemaNode& def);

// The "Missing type generator for KIND DEF" refusal shared by the pattern
// kinds that have no type yet.
[[noreturn]] void missingTypeGenerator(const SchemaNode& pattern);

}  // namespace tarnwick
