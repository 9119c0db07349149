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

namespace {

thread_local SchemaArena* currentArena = nullptr;

}  // namespace

template <typename T>
void* SchemaArena::Pool<T>::slot() {
  if (usedInLast == chunkSize) {
    T* chunk = static_cast<T*>(::operator new(sizeof(T) * chunkSize));
    try {
      chunks.push_back(chunk);
    } catch (...) {
      ::operator delete(chunk);
      throw;
    }
    usedInLast = 0;
  }
  return chunks.back() + usedInLast++;
}

template <typename T>
void SchemaArena::Pool<T>::popTo(size_t to) {
  while (count() > to || (!chunks.empty() && usedInLast == 0)) {
    if (usedInLast == 0) {
      ::operator delete(chunks.back());
      chunks.pop_back();
      usedInLast = chunkSize;
      continue;
    }
    (chunks.back() + --usedInLast)->~T();
  }
}

SchemaArena::~SchemaArena() { nodes_.popTo(0); }

SchemaNodeObj* SchemaArena::makeNode(SchemaNodeKind kind) {
  void* slot = nodes_.slot();
  try {
    return new (slot) SchemaNodeObj(kind);
  } catch (...) {
    --nodes_.usedInLast;
    throw;
  }
}

void SchemaArena::rollBack(Mark mark) {
  nodes_.popTo(mark);
}

namespace {

SchemaArena& lastingArena() {
  // Never destroyed: nodes made outside any schema may be used to the end.
  static SchemaArena* const lasting = new SchemaArena();
  return *lasting;
}

}  // namespace

SchemaArena& SchemaArena::current() { return currentArena ? *currentArena : lastingArena(); }

SchemaArenaScope::SchemaArenaScope(SchemaArena& arena) : outer_(currentArena) { currentArena = &arena; }
SchemaArenaScope::~SchemaArenaScope() { currentArena = outer_; }

SchemaNode newSchemaNode(SchemaNodeKind kind) { return SchemaNode(SchemaArena::current().makeNode(kind)); }

namespace {

// Made in the arena that lasts as long as the process.
struct Leaves {
  SchemaNode any;
  SchemaNode atoms[akSymbol + 1];
  Leaves() {
    SchemaArenaScope lasting(lastingArena());
    any = newSchemaNode(snkAny);
    for (int k = 0; k <= akSymbol; ++k) {
      atoms[k] = newSchemaNode(snkAtom);
      atoms[k]->atom() = AtomKind(k);
    }
  }
};

const Leaves& leaves() {
  static const Leaves made;
  return made;
}

}  // namespace

SchemaNode anyLeaf() { return leaves().any; }
SchemaNode atomLeaf(AtomKind atom) { return leaves().atoms[atom]; }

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
