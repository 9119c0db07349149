// The schema model, its printer in schema syntax, and the schema reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "errors/errors.h"
#include "preserves/preserves.h"

namespace preserves::schemas {

// Ordinals and names matter: the generator prints the names.
enum SchemaNodeKind : uint8_t {
  snkOr,
  snkAnd,
  snkAlt,
  snkAny,
  snkAtom,
  snkEmbedded,
  snkLiteral,
  snkSequenceOf,
  snkSetOf,
  snkDictOf,
  snkRecord,
  snkTuple,
  snkVariableTuple,
  snkDictionary,
  snkNamed,
  snkRef,
};

enum AtomKind : uint8_t { akBool, akFloat, akDouble, akInt, akString, akBytes, akSymbol };

// The kind's name as written, e.g. "snkRecord".
const char* kindName(SchemaNodeKind kind);
// The atom's text form, e.g. "int".
const char* atomName(AtomKind atom);
// Whether nodes of this kind hold their children in `nodes`.
bool hasNodes(SchemaNodeKind kind);

class SchemaNodeObj;
using SchemaNode = std::shared_ptr<SchemaNodeObj>;

// One node of a pattern tree. Payload fields are guarded by kind: a field
// the kind does not have raises FieldDefect.
class SchemaNodeObj {
 public:
  explicit SchemaNodeObj(SchemaNodeKind kind) : kind_(kind) {}
  SchemaNodeKind kind() const { return kind_; }

  // snkAlt
  std::string& altLabel();
  SchemaNode& altBranch();
  // snkAtom
  AtomKind& atom();
  // snkEmbedded
  SchemaNode& embed();
  // snkLiteral
  Preserve& value();
  // snkNamed
  std::string& name();
  SchemaNode& pattern();
  // snkRef: the dotted name's components, as written.
  std::vector<std::string>& refPath();
  // every other kind
  std::vector<SchemaNode>& nodes();

  const std::string& altLabel() const { return const_cast<SchemaNodeObj*>(this)->altLabel(); }
  const SchemaNode& altBranch() const { return const_cast<SchemaNodeObj*>(this)->altBranch(); }
  AtomKind atom() const { return const_cast<SchemaNodeObj*>(this)->atom(); }
  const SchemaNode& embed() const { return const_cast<SchemaNodeObj*>(this)->embed(); }
  const Preserve& value() const { return const_cast<SchemaNodeObj*>(this)->value(); }
  const std::string& name() const { return const_cast<SchemaNodeObj*>(this)->name(); }
  const SchemaNode& pattern() const { return const_cast<SchemaNodeObj*>(this)->pattern(); }
  const std::vector<std::string>& refPath() const {
    return const_cast<SchemaNodeObj*>(this)->refPath();
  }
  const std::vector<SchemaNode>& nodes() const { return const_cast<SchemaNodeObj*>(this)->nodes(); }

 private:
  SchemaNodeKind kind_;
  std::string text_;                  // altLabel, name
  SchemaNode child_;                  // altBranch, embed, pattern
  AtomKind atom_ = akBool;            // atom
  Preserve value_;                    // value
  std::vector<std::string> refPath_;  // refPath
  std::vector<SchemaNode> nodes_;     // nodes
};

SchemaNode newSchemaNode(SchemaNodeKind kind);
// Append to `node`'s nodes and return `node`; FieldDefect for kinds without
// nodes, leaving the node unchanged.
SchemaNode add(SchemaNode node, SchemaNode child);
SchemaNode add(SchemaNode node, const std::vector<SchemaNode>& children);

// An insertion-ordered table from name to value: the schema's definitions and
// the generator's type section both keep the order in which names arrived.
template <typename Value>
class OrderedTable {
 public:
  using Entry = std::pair<std::string, Value>;
  bool contains(std::string_view name) const { return index_.find(name) != index_.end(); }
  // KeyError "key not found: NAME" when absent.
  const Value& at(std::string_view name) const {
    auto it = index_.find(name);
    if (it == index_.end()) throw errors::KeyError("key not found: " + std::string(name));
    return entries_[it->second].second;
  }
  // Adds a new name at the end, or replaces the value of a name held, which
  // keeps its place.
  void put(const std::string& name, Value value) {
    auto [it, inserted] = index_.emplace(name, entries_.size());
    if (inserted) {
      entries_.emplace_back(name, std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }
  // Adds a name not held yet, at the end, with the value `make()` returns,
  // and true; false for a name held, which changes nothing and calls no
  // `make`. One look-up either way.
  template <typename Make>
  bool putNew(std::string_view name, Make make) {
    auto [it, inserted] = index_.emplace(std::string(name), entries_.size());
    if (!inserted) return false;
    try {
      entries_.emplace_back(it->first, make());
    } catch (...) {
      index_.erase(it);
      throw;
    }
    return true;
  }
  size_t size() const { return entries_.size(); }
  typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  // Looked up by views, with no string made for the look-up.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

// Definition name to pattern.
using Definitions = OrderedTable<SchemaNode>;

struct SchemaObj {
  int64_t version = 0;
  std::string embeddedType;  // empty when none or "#f"
  Definitions definitions;
};
using Schema = std::shared_ptr<SchemaObj>;

// The node and its descendants in schema syntax.
std::string toString(const SchemaNode& node);

// Reads one schema file's text; `path` names it in messages and is the base
// of relative includes (it must be absolute for those).
Schema parsePreservesSchema(std::string_view text, std::string_view path);

}  // namespace preserves::schemas
