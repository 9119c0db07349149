// Schema nodes in schema syntax. Generated files quote this text, so every
// space and bracket below is fixed.
#include <string>
#include <string_view>

#include "errors/errors.h"
#include "preserves/schemas/schemas.h"

namespace preserves::schemas {

namespace {

// The printer expects the shapes the reader builds; a node short of the
// children its text needs is an internal defect, not a text.
const SchemaNode& child(NodeList nodes, size_t i) {
  if (i >= nodes.size()) {
    throw errors::AssertionDefect("index " + std::to_string(i) + " not in 0 .. " +
                                  std::to_string(static_cast<int64_t>(nodes.size()) - 1));
  }
  return nodes[i];
}

const SchemaNode& present(const SchemaNode& node) {
  if (!node) throw errors::AssertionDefect("nil schema node");
  return node;
}

void print(std::string& out, const SchemaNode& node);

// A fixed text, its length known here rather than counted.
template <size_t N>
void put(std::string& out, const char (&text)[N]) {
  out.append(text, N - 1);
}

void printJoined(std::string& out, NodeList nodes, size_t from,
                 std::string_view sep) {
  for (size_t i = from; i < nodes.size(); ++i) {
    if (i > from) out += sep;
    print(out, nodes[i]);
  }
}

// Atoms of these kinds read back as literal patterns on their own; every
// other value needs the "<<lit>" wrapper.
bool bareLiteral(PreserveKind kind) {
  switch (kind) {
    case pkBoolean:
    case pkFloat:
    case pkDouble:
    case pkSignedInteger:
    case pkString:
    case pkByteString:
      return true;
    case pkBigInteger:
    case pkSymbol:
    case pkRecord:
    case pkSequence:
    case pkSet:
    case pkDictionary:
    case pkEmbedded:
      return false;
  }
  return false;
}

void printRecordInside(std::string& out, NodeList nodes) {
  const SchemaNode& label = present(child(nodes, 0));
  if (label->kind() == snkLiteral && label->value().kind() == pkSymbol) {
    // The symbol's text raw, without the value printer's escaping.
    out += label->value().asSymbol();
    for (size_t i = 1; i < nodes.size(); ++i) {
      out += ' ';
      print(out, nodes[i]);
    }
    return;
  }
  printJoined(out, nodes, 0, " ");
}

void print(std::string& out, const SchemaNode& nodePtr) {
  const SchemaNodeObj& node = *present(nodePtr);
  switch (node.kind()) {
    case snkOr:
      put(out, "/ ");
      printJoined(out, node.nodes(), 0, " / ");
      return;
    case snkAnd:
      put(out, "& ");
      printJoined(out, node.nodes(), 0, " & ");
      return;
    case snkAlt: {
      const SchemaNode& branch = present(node.altBranch());
      switch (branch->kind()) {
        case snkLiteral:
          out += '=';
          print(out, branch);
          return;
        case snkRecord:
        case snkRef:
          // The label is the record's label or the reference's text already.
          print(out, branch);
          return;
        default:
          out += '@';
          out += node.altLabel();
          out += ' ';
          print(out, branch);
          return;
      }
    }
    case snkAny:
      put(out, "any");
      return;
    case snkAtom:
      out += atomName(node.atom());
      return;
    case snkEmbedded:
      put(out, "#!");
      print(out, node.embed());
      return;
    case snkLiteral:
      if (bareLiteral(node.value().kind())) {
        concat(out, node.value());
      } else {
        put(out, "<<lit>");
        concat(out, node.value());
        out += '>';
      }
      return;
    case snkSequenceOf:
      put(out, "[ ");
      print(out, child(node.nodes(), 0));
      put(out, " ... ]");
      return;
    case snkSetOf:
      put(out, "#{");
      printJoined(out, node.nodes(), 0, " ");
      out += '}';
      return;
    case snkDictOf:
      out += '{';
      print(out, child(node.nodes(), 0));
      put(out, " : ");
      print(out, child(node.nodes(), 1));
      put(out, " ...:...}");
      return;
    case snkRecord:
      out += '<';
      printRecordInside(out, node.nodes());
      out += '>';
      return;
    case snkTuple:
      out += '[';
      printJoined(out, node.nodes(), 0, " ");
      out += ']';
      return;
    case snkVariableTuple:
      out += '[';
      printJoined(out, node.nodes(), 0, " ");
      put(out, " ...]");
      return;
    case snkDictionary: {
      const auto& nodes = node.nodes();
      out += '{';
      for (size_t i = 0; i < nodes.size(); i += 2) {
        print(out, nodes[i]);
        put(out, ": ");
        print(out, child(nodes, i + 1));
        out += ' ';
      }
      out += '}';
      return;
    }
    case snkNamed:
      out += '@';
      out += node.name();
      out += ' ';
      print(out, node.pattern());
      return;
    case snkRef: {
      const auto& path = node.refPath();
      for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) out += '.';
        out += path[i];
      }
      return;
    }
  }
}

}  // namespace

void concat(std::string& out, const SchemaNode& node) { print(out, node); }

std::string toString(const SchemaNode& node) {
  std::string out;
  print(out, node);
  return out;
}

}  // namespace preserves::schemas
