// The procedures of constant definitions: an integer or symbol literal
// becomes an exported generic procedure without parameters that returns it.
#include "errors/errors.h"
#include "tarnwick/generator.h"

namespace tarnwick {

using namespace preserves::schemas;

namespace {

// The definition's name with its first letter lowered. A name that is no
// plain identifier (a keyword such as `of`) is back-quoted, since bare it
// would not parse as a procedure name.
PNode constProcName(const std::string& defName) {
  std::string name = defName;
  if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = char(name[0] - 'A' + 'a');
  if (isNimIdentifier(name)) return exportIdent(name);
  return toExport(quotedName(name));
}

}  // namespace

std::string definitionComment(const SchemaNode& def) {
  // Every definition has one: made in one string rather than joined from
  // three, a fifth faster.
  std::string text;
  text.reserve(64);
  text += "``";
  preserves::schemas::concat(text, def);
  text += "``";
  return text;
}

void generateConstProcs(std::vector<PNode>& procs, const Schema& /*scm*/, const std::string& name,
                        const SchemaNode& def) {
  // A reference to a constant names one that has its procedure already.
  if (def->kind() != snkLiteral) return;
  const preserves::Preserve& value = def->value();
  PNode body;
  switch (value.kind()) {
    case preserves::pkSignedInteger:
      // A bare integer is no Preserve[E]: the procedure would not compile
      // where it is called. The library's toPreserve makes it one.
      body = nn(nkCall, ident("toPreserve"), newIntNode(nkIntLit, value.asInt()), ident("E"));
      break;
    case preserves::pkSymbol:
      body = nn(nkCall, nn(nkBracketExpr, ident("symbol"), ident("E")),
                newStrNode(nkStrLit, value.asSymbol()));
      break;
    default:
      throw errors::AssertionDefect("conversion of " + toString(def) +
                                    " to a Nim literal is not implemented");
  }
  PNode generics = nn(nkGenericParams, nn(nkIdentDefs, ident("E"), sharedEmpty(), ident("void")));
  PNode proc = nn(nkProcDef, constProcName(name), sharedEmpty(), std::move(generics),
                  nn(nkFormalParams, preserveIdent()), sharedEmpty(), sharedEmpty(),
                  nn(nkStmtList, std::move(body)));
  proc->setComment(definitionComment(def));
  procs.push_back(std::move(proc));
}

}  // namespace tarnwick
