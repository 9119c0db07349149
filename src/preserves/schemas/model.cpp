// The schema model: kind-guarded node payloads, the builders, and the
// insertion-ordered definitions table.
#include <new>
#include <string>

#include "errors/errors.h"
#include "preserves/schemas/schemas.h"

namespace preserves::schemas {

const char* kindName(SchemaNodeKind kind) {
  switch (kind) {
    case snkOr: return "snkOr";
    case snkAnd: return "snkAnd";
    case snkAlt: return "snkAlt";
    case snkAny: return "snkAny";
    case snkAtom: return "snkAtom";
    case snkEmbedded: return "snkEmbedded";
    case snkLiteral: return "snkLiteral";
    case snkSequenceOf: return "snkSequenceOf";
    case snkSetOf: return "snkSetOf";
    case snkDictOf: return "snkDictOf";
    case snkRecord: return "snkRecord";
    case snkTuple: return "snkTuple";
    case snkVariableTuple: return "snkVariableTuple";
    case snkDictionary: return "snkDictionary";
    case snkNamed: return "snkNamed";
    case snkRef: return "snkRef";
  }
  return "?";
}

const char* atomName(AtomKind atom) {
  switch (atom) {
    case akBool: return "bool";
    case akFloat: return "float";
    case akDouble: return "double";
    case akInt: return "int";
    case akString: return "string";
    case akBytes: return "bytes";
    case akSymbol: return "symbol";
  }
  return "?";
}

namespace {

[[noreturn]] void fieldDefect(const char* field) {
  throw errors::FieldDefect(std::string("'") + field +
                            "' is not accessible using discriminant 'kind' of type 'SchemaNode'");
}

}  // namespace

bool hasNodes(SchemaNodeKind kind) {
  switch (kind) {
    case snkOr:
    case snkAnd:
    case snkSequenceOf:
    case snkSetOf:
    case snkDictOf:
    case snkRecord:
    case snkTuple:
    case snkVariableTuple:
    case snkDictionary:
      return true;
    case snkAlt:
    case snkAny:
    case snkAtom:
    case snkEmbedded:
    case snkLiteral:
    case snkNamed:
    case snkRef:
      return false;
  }
  return false;
}

SchemaNodeObj::SchemaNodeObj(SchemaNodeKind kind) : kind_(kind) {
  switch (kind) {
    case snkAlt:
    case snkNamed:
      new (&labelled_) Labelled();
      break;
    case snkEmbedded:
      new (&child_) SchemaNode();
      break;
    case snkLiteral:
      new (&value_) Preserve();
      break;
    case snkRef:
      new (&path_) std::vector<std::string>();
      break;
    default:
      if (hasNodes(kind)) new (&nodes_) std::vector<SchemaNode>();
      break;
  }
}

SchemaNodeObj::~SchemaNodeObj() {
  switch (kind_) {
    case snkAlt:
    case snkNamed:
      labelled_.~Labelled();
      break;
    case snkEmbedded:
      child_.~SchemaNode();
      break;
    case snkLiteral:
      value_.~Preserve();
      break;
    case snkRef:
      path_.~vector();
      break;
    default:
      if (hasNodes(kind_)) nodes_.~vector();
      break;
  }
}

std::string& SchemaNodeObj::altLabel() {
  if (kind_ != snkAlt) fieldDefect("altLabel");
  return labelled_.text;
}

SchemaNode& SchemaNodeObj::altBranch() {
  if (kind_ != snkAlt) fieldDefect("altBranch");
  return labelled_.child;
}

AtomKind& SchemaNodeObj::atom() {
  if (kind_ != snkAtom) fieldDefect("atom");
  return atom_;
}

SchemaNode& SchemaNodeObj::embed() {
  if (kind_ != snkEmbedded) fieldDefect("embed");
  return child_;
}

Preserve& SchemaNodeObj::value() {
  if (kind_ != snkLiteral) fieldDefect("value");
  return value_;
}

std::string& SchemaNodeObj::name() {
  if (kind_ != snkNamed) fieldDefect("name");
  return labelled_.text;
}

SchemaNode& SchemaNodeObj::pattern() {
  if (kind_ != snkNamed) fieldDefect("pattern");
  return labelled_.child;
}

std::vector<std::string>& SchemaNodeObj::refPath() {
  if (kind_ != snkRef) fieldDefect("refPath");
  return path_;
}

std::vector<SchemaNode>& SchemaNodeObj::nodes() {
  if (!hasNodes(kind_)) fieldDefect("nodes");
  return nodes_;
}

static_assert(sizeof(SchemaNodeObj) <= 56, "a schema node grew");

SchemaNode newSchemaNode(SchemaNodeKind kind) { return std::make_shared<SchemaNodeObj>(kind); }

SchemaNode add(SchemaNode node, SchemaNode child) {
  node->nodes().push_back(std::move(child));
  return node;
}

SchemaNode add(SchemaNode node, const std::vector<SchemaNode>& children) {
  auto& nodes = node->nodes();
  nodes.insert(nodes.end(), children.begin(), children.end());
  return node;
}

}  // namespace preserves::schemas
