// The renderer: Nim source text laid out as the Nim 1.6.10 renderer does.
#include "tarnwick/nim/nimast.h"

namespace tarnwick {

std::string renderTree(const PNode&, const RenderOptions&) { return {}; }

std::string toString(const PNode& node) { return renderTree(node); }

std::string floatText(double) { return {}; }

std::string dumpTree(const PNode&) { return {}; }

}  // namespace tarnwick
