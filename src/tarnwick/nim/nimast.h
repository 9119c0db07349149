// The Nim syntax tree that the generator builds, the small builders every
// part of the generator makes its nodes with, and the renderer that turns a
// tree into Nim source text laid out exactly as the Nim 1.6.10 compiler's
// own renderer lays it out.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace preserves::schemas {
class SchemaNodeObj;
using SchemaNode = std::shared_ptr<SchemaNodeObj>;
}  // namespace preserves::schemas

namespace tarnwick {

// Only the kinds the generator builds. Payload kinds: nkIdent and the six
// literal kinds; every other kind (nkEmpty and nkCommentStmt included) holds
// sons.
enum TNodeKind : uint8_t {
  nkEmpty,
  nkIdent,
  nkIntLit,
  nkInt64Lit,
  nkFloat32Lit,
  nkFloat64Lit,
  nkStrLit,
  nkTripleStrLit,
  nkCall,
  nkInfix,
  nkPrefix,
  nkPostfix,
  nkExprColonExpr,
  nkIdentDefs,
  nkObjConstr,
  nkBracket,
  nkBracketExpr,
  nkPragmaExpr,
  nkDotExpr,
  nkAccQuoted,
  nkAsgn,
  nkGenericParams,
  nkFormalParams,
  nkProcDef,
  nkOfBranch,
  nkElifBranch,
  nkPragma,
  nkIfStmt,
  nkCaseStmt,
  nkTypeSection,
  nkTypeDef,
  nkDiscardStmt,
  nkStmtList,
  nkImportStmt,
  nkCommentStmt,
  nkObjectTy,
  nkTupleTy,
  nkRecList,
  nkRecCase,
  nkRefTy,
  nkVarTy,
  nkDistinctTy,
  nkEnumTy,
};
inline constexpr size_t nodeKindCount = size_t(nkEnumTy) + 1;

// The kind's name as written, e.g. "nkIdent".
const char* kindName(TNodeKind kind);
// True for the kinds that hold sons rather than a payload.
bool hasSons(TNodeKind kind);

// An identifier object. `ident` makes a fresh one each time: id 0 means
// "not a keyword" to the renderer, so keywords print bare.
struct TIdent {
  std::string s;
  int id = 0;
  int h = 0;
  std::shared_ptr<TIdent> next;
};
using PIdent = std::shared_ptr<TIdent>;

// Line information is carried for the shape of the API only; nothing reads it.
struct TLineInfo {};

enum TNodeFlag : uint32_t { nfHasComment = 1u << 0 };

class TNode;
using PNode = std::shared_ptr<TNode>;

class TNode {
 public:
  explicit TNode(TNodeKind kind) : kind_(kind) {}
  // Takes long chains apart without recursing.
  ~TNode();
  TNode(const TNode&) = delete;
  TNode& operator=(const TNode&) = delete;
  TNodeKind kind() const { return kind_; }

  // FieldDefect "'sons' is not accessible using discriminant 'kind' of type
  // 'TNode'" for payload kinds.
  std::vector<PNode>& sons();
  const std::vector<PNode>& sons() const;
  size_t len() const { return sons().size(); }
  const PNode& operator[](size_t i) const { return sons().at(i); }

  // Payloads, each checked against the kind (FieldDefect otherwise).
  const PIdent& ident() const;
  int64_t intVal() const;
  double floatVal() const;
  const std::string& strVal() const;
  void setIdent(PIdent ident);
  void setIntVal(int64_t v);
  void setFloatVal(double v);
  void setStrVal(std::string v);

  uint32_t flags() const { return flags_; }
  // The doc comment; empty when none. Setting an empty text removes it.
  const std::string& comment() const { return comment_; }
  void setComment(std::string text);

 private:
  TNodeKind kind_;
  uint32_t flags_ = 0;
  std::vector<PNode> sons_;
  PIdent ident_;
  int64_t intVal_ = 0;
  double floatVal_ = 0;
  std::string strVal_;
  std::string comment_;
};

PNode newNode(TNodeKind kind);
PNode newIntNode(TNodeKind kind, int64_t value);
PNode newFloatNode(TNodeKind kind, double value);
PNode newStrNode(TNodeKind kind, std::string value);
PNode newIdentNode(PIdent ident, TLineInfo info = {});

// ---- builders ----

// A type expression and whether it takes the generic parameter E.
struct TypeSpec {
  PNode node;
  bool embeddable = false;
};

// A new node of `kind` with these sons (the very nodes, not copies).
PNode nn(TNodeKind kind, std::vector<PNode> sons = {});
template <typename... Nodes>
  requires(sizeof...(Nodes) > 0 && (std::convertible_to<Nodes, PNode> && ...))
PNode nn(TNodeKind kind, Nodes&&... sons) {
  return nn(kind, std::vector<PNode>{PNode(std::forward<Nodes>(sons))...});
}
// Appends and returns `node`.
PNode add(PNode node, PNode son);
PNode add(PNode node, const std::vector<PNode>& sons);

PNode ident(std::string_view text);
PNode exportIdent(std::string_view text);  // NAME*
PNode newEmpty();
PNode preserveIdent();  // Preserve[E]
// NODE[E] when embeddable, else `node` itself.
PNode parameterize(PNode node, bool embeddable);
PNode parameterize(const TypeSpec& spec);
PNode accQuote(PNode node);  // `NODE`
PNode toExport(PNode node);  // NODE*
void orEmbed(TypeSpec& spec, const TypeSpec& other);
// [E = void] when embeddable, else nkEmpty.
PNode embeddingParams(bool embeddable);
// NAME: TYPE, with [E] added to a type that is neither a bracket expression
// nor a tuple type when embeddable. The schema node is not read.
PNode identDef(const preserves::schemas::SchemaNode& sn, PNode name, PNode type, bool embeddable);
PNode identDef(const preserves::schemas::SchemaNode& sn, PNode name, const TypeSpec& spec);
// `child` lives in tarnwick/nim/builders_schema.h, since it reads the schema
// node and so needs the schema library.

// ---- rendering ----

// Knobs for the differential check only: the Nim compiler binary's `repr`
// differs from the generated modules in these two texts.
struct RenderOptions {
  bool shortestFloats = false;  // shortest round-trip float text, as `repr`
  bool crAsBackslashR = false;  // byte 13 as \r, as `repr`
};

// The Nim text of the tree, as the Nim 1.6.10 renderer prints it with no
// options (a root statement list starts with a line feed).
std::string renderTree(const PNode& node, const RenderOptions& options = {});
// `$` of a node: the same as renderTree.
std::string toString(const PNode& node);

// The decimal text of a float literal's value: "%.16g" with ".0" added when
// it holds neither a point nor a letter, or "%.17g" when the 16 digits do not
// read back to the same value. A single-precision literal (`single`) holds a
// float widened to double and reads back as a float, so 16 digits always do.
std::string floatText(double value, bool single = false);

// A plain line-per-node dump of the tree that tests/tarnwick/nim/render_check.nim
// rebuilds as a NimNode tree to have the real renderer print it.
std::string dumpTree(const PNode& node);

}  // namespace tarnwick
