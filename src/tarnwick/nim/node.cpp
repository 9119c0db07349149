// Syntax-tree nodes: kinds, payload access guarded by kind, constructors.
#include <utility>

#include "errors/errors.h"
#include "tarnwick/nim/nimast.h"

namespace tarnwick {

namespace {

constexpr const char* kindNames[] = {
    "nkEmpty",        "nkIdent",        "nkIntLit",       "nkInt64Lit",      "nkFloat32Lit",
    "nkFloat64Lit",   "nkStrLit",       "nkTripleStrLit", "nkCall",          "nkInfix",
    "nkPrefix",       "nkPostfix",      "nkExprColonExpr", "nkIdentDefs",    "nkObjConstr",
    "nkBracket",      "nkBracketExpr",  "nkPragmaExpr",   "nkDotExpr",       "nkAccQuoted",
    "nkAsgn",         "nkGenericParams", "nkFormalParams", "nkProcDef",      "nkOfBranch",
    "nkElifBranch",   "nkPragma",       "nkIfStmt",       "nkCaseStmt",      "nkTypeSection",
    "nkTypeDef",      "nkDiscardStmt",  "nkStmtList",     "nkImportStmt",    "nkCommentStmt",
    "nkObjectTy",     "nkTupleTy",      "nkRecList",      "nkRecCase",       "nkRefTy",
    "nkVarTy",        "nkDistinctTy",   "nkEnumTy",
};
static_assert(std::size(kindNames) == nodeKindCount);

[[noreturn]] void fieldDefect(const char* field) {
  throw errors::FieldDefect(std::string("'") + field +
                            "' is not accessible using discriminant 'kind' of type 'TNode'");
}

bool isIntKind(TNodeKind k) { return k == nkIntLit || k == nkInt64Lit; }
bool isFloatKind(TNodeKind k) { return k == nkFloat32Lit || k == nkFloat64Lit; }
bool isStrKind(TNodeKind k) { return k == nkStrLit || k == nkTripleStrLit; }

}  // namespace

const char* kindName(TNodeKind kind) { return kindNames[kind]; }

bool hasSons(TNodeKind kind) {
  return kind != nkIdent && !isIntKind(kind) && !isFloatKind(kind) && !isStrKind(kind);
}

TNode::~TNode() {
  // Sons whose last reference goes with this node are emptied here, one at a
  // time, so that destroying a deep tree does not nest destructor calls.
  std::vector<PNode> pending = std::move(sons_);
  while (!pending.empty()) {
    PNode n = std::move(pending.back());
    pending.pop_back();
    if (n && n.use_count() == 1) {
      for (PNode& s : n->sons_) pending.push_back(std::move(s));
      n->sons_.clear();
    }
  }
}

std::vector<PNode>& TNode::sons() {
  if (!hasSons(kind_)) fieldDefect("sons");
  return sons_;
}

const std::vector<PNode>& TNode::sons() const {
  if (!hasSons(kind_)) fieldDefect("sons");
  return sons_;
}

const PIdent& TNode::ident() const {
  if (kind_ != nkIdent) fieldDefect("ident");
  return ident_;
}

int64_t TNode::intVal() const {
  if (!isIntKind(kind_)) fieldDefect("intVal");
  return intVal_;
}

double TNode::floatVal() const {
  if (!isFloatKind(kind_)) fieldDefect("floatVal");
  return floatVal_;
}

const std::string& TNode::strVal() const {
  if (!isStrKind(kind_)) fieldDefect("strVal");
  return strVal_;
}

void TNode::setIdent(PIdent ident) {
  if (kind_ != nkIdent) fieldDefect("ident");
  ident_ = std::move(ident);
}

void TNode::setIntVal(int64_t v) {
  if (!isIntKind(kind_)) fieldDefect("intVal");
  intVal_ = v;
}

void TNode::setFloatVal(double v) {
  if (!isFloatKind(kind_)) fieldDefect("floatVal");
  floatVal_ = v;
}

void TNode::setStrVal(std::string v) {
  if (!isStrKind(kind_)) fieldDefect("strVal");
  strVal_ = std::move(v);
}

void TNode::setComment(std::string text) {
  comment_ = std::move(text);
  if (comment_.empty()) {
    flags_ &= ~uint32_t(nfHasComment);
  } else {
    flags_ |= nfHasComment;
  }
}

PNode newNode(TNodeKind kind) { return std::make_shared<TNode>(kind); }

PNode newIntNode(TNodeKind kind, int64_t value) {
  PNode n = newNode(kind);
  n->setIntVal(value);
  return n;
}

PNode newFloatNode(TNodeKind kind, double value) {
  PNode n = newNode(kind);
  n->setFloatVal(value);
  return n;
}

PNode newStrNode(TNodeKind kind, std::string value) {
  PNode n = newNode(kind);
  n->setStrVal(std::move(value));
  return n;
}

PNode newIdentNode(PIdent ident, TLineInfo) {
  PNode n = newNode(nkIdent);
  n->setIdent(std::move(ident));
  return n;
}

}  // namespace tarnwick
