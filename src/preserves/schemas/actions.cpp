/*
 * Turns matched grammar rules into schema nodes. Inner rules leave their nodes on the state's
 * stack, stamped with the offset where each rule began; an outer action takes the nodes from its
 * own start on, wraps them in one node and pushes that under its own offset. A definition moves
 * the finished node into the schema's table and clears the stack. The other clauses write to the
 * schema directly or, for an include, run the grammar over another text with a fresh state that
 * shares the same schema.
 */
#include "preserves/schemas/actions.h"

#include <string>

#include "errors/errors.h"
#include "preserves/parse/parse.h"
#include "preserves/schemas/paths.h"

namespace preserves::schemas {

namespace {

// Copies the bytes, since an included text is a local of includeClauseAction and is gone once that
// returns.
std::string text(const peg::Capture& c) { return std::string(c.s); }
// Capture 0 is the rule's whole match, so its offset is the stamp that places a node among the
// others.
int64_t start(const peg::Captures& c) { return c[0].si; }

bool push(const peg::Captures& c, ParseState& p, SchemaNode node) {
  pushStack(p, start(c), std::move(node));
  return true;
}

SchemaNode pop(const peg::Captures& c, ParseState& p) {
  return popStack(p, start(c), c[0].s);
}

SchemaNode literalOf(std::string_view valueText) {
  auto n = newSchemaNode(snkLiteral);
  n->value() = parsePreserves(valueText);
  return n;
}

}  // namespace

// ---- clauses

bool versionClauseAction(const peg::Captures& c, ParseState& p) {
  std::string_view digits = c[1].s;
  // Without digits the number already held stays and decides the result, so a bare "version"
  // passes after an earlier "version 1".
  if (!digits.empty()) {
    int64_t v = 0;
    for (char ch : digits) {
      int d = ch - '0';
      // Tested before multiplying, as signed overflow is undefined. With v = 922337203685477580, a
      // next digit 7 gives a limit equal to v and passes, while 8 gives one less and raises.
      if (v > (INT64_MAX - d) / 10) {
        throw errors::ValueError("Parsed integer outside of valid range");
      }
      v = v * 10 + d;
    }
    // Stored before the test: a name like version2 that falls back to being
    // a definition leaves its number behind.
    p.schema->version = v;
  }
  return p.schema->version == 1;
}

bool embeddedTypeClauseAction(const peg::Captures& c, ParseState& p) {
  // Refuses a second clause once a type is set. "#f" stores nothing, so a later clause may still
  // name a type.
  if (!p.schema->embeddedType.empty()) return false;
  if (c[1].s != "#f") p.schema->embeddedType = text(c[1]);
  return true;
}

bool includeClauseAction(const peg::Captures& c, ParseState& p) {
  std::string_view name = c[1].s;
  // Only the quoted form can end in a quote: it carries its closing one.
  const bool quoted = !name.empty() && name.back() == '"';
  std::string path;
  if (isAbsolutePath(name)) {
    path = std::string(name);
  } else {
    // A relative name starts from the directory of the file holding the clause, so a nested
    // include resolves against its own file.
    std::string dir = parentDir(normalizePath(p.filepath));
    if (!isAbsolutePath(dir)) {
      throw errors::ValueError("The specified root is not absolute: " + dir);
    }
    path = joinPath(dir, name);
  }
  // For "a.prs" in quotes the capture is a.prs with the closing quote still on it, which must go
  // before the file is opened.
  if (quoted) path.pop_back();

  FileIdentity identity;
  std::string included = readWholeFile(path, &identity);
  // Walks only the files still being read, this one included, so including one file twice in a row
  // is no cycle.
  for (const ParseState* s = &p; s != nullptr; s = s->includer) {
    if (s->hasIdentity && s->identity == identity) {
      throw errors::ValueError("cyclic include of " + path);
    }
  }
  // A file at depth 63 may still include another; one at depth 64 may not.
  if (p.includeDepth >= kMaxIncludeDepth) {
    throw errors::ValueError("includes nested too deeply at " + path);
  }
  // The inner state has its own node stack, but its definitions and version land in the shared
  // schema, so a name repeated across files is a duplicate too.
  ParseState inner;
  inner.filepath = path;
  inner.schema = p.schema;
  inner.includer = &p;
  inner.hasIdentity = true;
  inner.identity = identity;
  inner.includeDepth = p.includeDepth + 1;
  match(included, inner);
  return true;
}

bool definitionAction(const peg::Captures& c, ParseState& p) {
  std::string_view name = c[1].s;
  // Raised before the clause's "." is matched.
  if (!p.schema->definitions.putNew(name, [&] { return pop(c, p); })) {
    throw errors::ValueError("duplicate definition of " + std::string(name));
  }
  // Drops what abandoned alternatives left behind, so the next definition starts with an empty
  // stack.
  p.stack.clear();
  return true;
}

// ---- alternatives

bool orPatternAction(const peg::Captures& c, ParseState& p) {
  // Takes nodes at the start offset too: without a leading "/" the first alternative begins
  // exactly there.
  auto n = newWithNodes(snkOr, takeNodesFrom(p, start(c)));
  const auto& nodes = n->nodes();
  if (nodes.empty() || nodes[0]->kind() != snkAlt) {
    failedCheck("actions.cpp", __LINE__, "n.nodes[0].kind == snkAlt",
                nodes.empty() ? std::string() : toString(nodes[0]));
  }
  return push(c, p, n);
}

bool altNamedAction(const peg::Captures& c, ParseState& p) {
  SchemaNode branch = pop(c, p);
  return push(c, p, newLabelled(snkAlt, c[1].s, std::move(branch)));
}

bool altRecordAction(const peg::Captures& c, ParseState& p) {
  auto label = newSchemaNode(snkLiteral);
  label->value() = symbol(c[1].s);
  std::vector<SchemaNode> fields = takeNodesFrom(p, start(c));
  // No inner rule pushes the label, so it is built here and put first: <foo int> becomes a record
  // of the literal foo and int, under the label foo.
  fields.insert(fields.begin(), label);
  return push(c, p, newLabelled(snkAlt, c[1].s, newWithNodes(snkRecord, fields)));
}

bool altRefAction(const peg::Captures& c, ParseState& p) {
  SchemaNode branch = pop(c, p);
  return push(c, p, newLabelled(snkAlt, c[0].s, std::move(branch)));
}

bool altLiteralAction(const peg::Captures& c, ParseState& p) {
  SchemaNode lit = literalOf(c[1].s);
  const Preserve& v = lit->value();
  // The label comes from the parsed value, not its spelling, with booleans as words: #t is
  // labelled true.
  const std::string label = v.kind() == pkBoolean ? (v.asBool() ? "true" : "false") : toString(v);
  return push(c, p, newLabelled(snkAlt, label, lit));
}

// ---- patterns

bool refAction(const peg::Captures& c, ParseState& p) {
  auto n = newSchemaNode(snkRef);
  // Starts at 1 to skip the whole match: a.b gives the path a, b.
  for (size_t i = 1; i < c.len(); ++i) n->refPath().push_back(text(c[static_cast<int64_t>(i)]));
  return push(c, p, n);
}

bool anyPatternAction(const peg::Captures& c, ParseState& p) {
  return push(c, p, anyLeaf());
}

bool atomKindPatternAction(const peg::Captures& c, ParseState& p) {
  static constexpr AtomKind kinds[] = {akBool, akFloat, akDouble, akInt,
                                       akString, akBytes, akSymbol};
  AtomKind atom = akBool;
  for (AtomKind k : kinds) {
    if (c[0].s == atomName(k)) {
      atom = k;
      break;
    }
  }
  return push(c, p, atomLeaf(atom));
}

bool embeddedPatternAction(const peg::Captures& c, ParseState& p) {
  auto n = newSchemaNode(snkEmbedded);
  n->embed() = pop(c, p);
  return push(c, p, n);
}

bool literalPatternAction(const peg::Captures& c, ParseState& p) {
  return push(c, p, literalOf(c[1].s));
}

bool labelValueAction(const peg::Captures& c, ParseState& p) {
  // Uses the whole match, where literalPatternAction takes capture 1 to leave out marks such as
  // "=".
  return push(c, p, literalOf(c[0].s));
}

// The compound patterns take only what lies strictly after their start: an
// earlier complete reading of the same text from the same offset left its
// node exactly at the start.
bool seqOfPatternAction(const peg::Captures& c, ParseState& p) {
  return push(c, p, newWithNodes(snkSequenceOf, takeNodesAfter(p, start(c))));
}

bool setOfPatternAction(const peg::Captures& c, ParseState& p) {
  return push(c, p, newWithNodes(snkSetOf, takeNodesAfter(p, start(c))));
}

bool dictOfPatternAction(const peg::Captures& c, ParseState& p) {
  auto n = newWithNodes(snkDictOf, takeNodesAfter(p, start(c)));
  // Exactly a key and a value are expected; the message lists what was found instead.
  if (n->nodes().size() != 2) {
    std::string list = "@[";
    for (size_t i = 0; i < n->nodes().size(); ++i) {
      if (i > 0) list += ", ";
      list += toString(n->nodes()[i]);
    }
    list += "]";
    failedCheck("actions.cpp", __LINE__, "n.nodes.len == 2", list);
  }
  return push(c, p, n);
}

bool recordPatternAction(const peg::Captures& c, ParseState& p) {
  // The label's node begins after the "<", so it is taken along with the fields and comes first.
  return push(c, p, newWithNodes(snkRecord, takeNodesAfter(p, start(c))));
}

namespace {

bool namedAction(const peg::Captures& c, ParseState& p) {
  // The forms without "@" build nothing: the inner pattern's node, pushed
  // from the same offset, stands for the named pattern.
  if (c.len() != 2) return true;
  SchemaNode pattern = pop(c, p);
  return push(c, p, newLabelled(snkNamed, c[1].s, std::move(pattern)));
}

bool gathered(const peg::Captures& c, ParseState& p, SchemaNodeKind kind) {
  return push(c, p, newWithNodes(kind, gatherNodesAfter(p, start(c))));
}

}  // namespace

bool namedPatternAction(const peg::Captures& c, ParseState& p) { return namedAction(c, p); }
bool namedSimplePatternAction(const peg::Captures& c, ParseState& p) { return namedAction(c, p); }

bool tuplePatternAction(const peg::Captures& c, ParseState& p) {
  return gathered(c, p, snkTuple);
}

bool variableTuplePatternAction(const peg::Captures& c, ParseState& p) {
  return gathered(c, p, snkVariableTuple);
}

bool dictionaryPatternAction(const peg::Captures& c, ParseState& p) {
  // The nodes alternate between key and value.
  return gathered(c, p, snkDictionary);
}

bool andPatternAction(const peg::Captures& c, ParseState& p) {
  // Takes from the start inclusive, unlike the compound patterns, because the first part shares
  // this offset when no "&" leads.
  return push(c, p, newWithNodes(snkAnd, takeNodesFrom(p, start(c))));
}

}  // namespace preserves::schemas
