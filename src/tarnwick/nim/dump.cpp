// A plain dump of a tree, one node per line in preorder, for the check
// against the Nim compiler's renderer (tests/tarnwick/nim/render_check.nim):
//   KIND SONS PAYLOAD COMMENT
// KIND is the kind's number (its place in TNodeKind; kindName names it), SONS the number of sons, PAYLOAD the identifier
// or string bytes in hex, the integer in decimal or the float's bits in hex
// ("-" for none or empty), COMMENT the doc comment's bytes in hex or "-".
// The tree ends with a line "end".
#include <cstring>

#include "tarnwick/nim/nimast.h"

namespace tarnwick {

namespace {

std::string hexOf(std::string_view s) {
  static const char* const digits = "0123456789abcdef";
  if (s.empty()) return "-";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string payloadOf(const TNode& n) {
  switch (n.kind()) {
    case nkIdent: return hexOf(n.ident() ? std::string_view(n.ident()->s) : std::string_view());
    case nkIntLit: case nkInt64Lit: return std::to_string(n.intVal());
    case nkFloat32Lit: case nkFloat64Lit: {
      double v = n.floatVal();
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
      return buf;
    }
    case nkStrLit: case nkTripleStrLit: return hexOf(n.strVal());
    default: return "-";
  }
}

}  // namespace

std::string dumpTree(const PNode& node) {
  std::string out;
  // An explicit stack: trees may hold long left-nested chains.
  std::vector<const TNode*> stack;
  if (node) stack.push_back(node.get());
  while (!stack.empty()) {
    const TNode* n = stack.back();
    stack.pop_back();
    size_t sons = hasSons(n->kind()) ? n->sons().size() : 0;
    out += std::to_string(unsigned(n->kind()));
    out += ' ';
    out += std::to_string(sons);
    out += ' ';
    out += payloadOf(*n);
    out += ' ';
    out += hexOf(n->comment());
    out += '\n';
    for (size_t i = sons; i-- > 0;) stack.push_back(n->sons()[i].get());
  }
  out += "end\n";
  return out;
}

}  // namespace tarnwick
