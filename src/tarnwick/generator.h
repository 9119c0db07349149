// The generator's pieces behind generateNimFile: the schema predicates, the
// import walk, the type table, and the per-definition generators. The driver
// needs only tarnwick.h; this header is for the pieces themselves and tests.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "preserves/schemas/schemas.h"
#include "tarnwick/nim/nimast.h"

namespace tarnwick {

using preserves::schemas::Schema;
using preserves::schemas::SchemaNode;

// ---- type table ----

// Type name to complete type definition (nkTypeDef) and its embeddable flag,
// kept in insertion order: the values in that order form the type section.
using TypeTable = preserves::schemas::OrderedTable<TypeSpec>;

// ---- pattern walks ----

// Pushes the node's children onto a walk's stack, last child first, so that
// popping visits them left to right: walks are iterative since patterns can
// nest deeper than the process stack would like.
void pushChildren(std::vector<SchemaNode>& pending, const SchemaNode& node);

// ---- schema predicates ----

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

// ---- per-definition generators ----

// The type of a pattern; registers in `types` the nested types it needs.
TypeSpec nimTypeOf(const Schema& scm, TypeTable& types, const SchemaNode& pattern,
                   const std::string& name);
// The complete type definition of a record definition.
PNode typeDef(const SchemaNode& def, const std::string& name, const PNode& type, bool embeddable);
// Appends the procedures of a constant definition (`name` as written).
void generateConstProcs(std::vector<PNode>& procs, const Schema& scm, const std::string& name,
                        const SchemaNode& def);
// Appends the conversion procedures of a definition that yields a type.
void generateProcs(std::vector<PNode>& procs, const Schema& scm, const std::string& name,
                   const SchemaNode& def);

// The "Missing type generator for KIND DEF" refusal shared by the pattern
// kinds that have no type yet.
[[noreturn]] void missingTypeGenerator(const SchemaNode& pattern);

}  // namespace tarnwick
