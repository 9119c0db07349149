// The schema reader's state during one match and its node stack. Actions
// run in tries that are later abandoned and nothing undoes them, so every
// entry carries the offset at which its rule began: a later push at or
// before that offset drops what an abandoned try left there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "preserves/schemas/paths.h"
#include "preserves/schemas/schemas.h"

namespace preserves::schemas {

struct NodeEntry {
  SchemaNode node;
  int64_t pos;
};

struct ParseState {
  std::string filepath;
  std::vector<NodeEntry> stack;  // bottom first; pos strictly increasing
  Schema schema;

  // The chain of files being included, to refuse a file that includes
  // itself before the nesting exhausts the process stack.
  const ParseState* includer = nullptr;
  bool hasIdentity = false;
  FileIdentity identity;
  int includeDepth = 0;
};

// Each step takes the start offset of the running action's rule.
void pushStack(ParseState& p, int64_t start, SchemaNode node);
// `ruleText` (the action's capture[0]) only words the internal check.
SchemaNode popStack(ParseState& p, int64_t start, std::string_view ruleText);
std::vector<SchemaNode> takeNodesFrom(ParseState& p, int64_t start);
std::vector<SchemaNode> takeNodesAfter(ParseState& p, int64_t start);
// The entries after `start` emptied of their nodes, which are returned in
// order; the entries stay for the following push to drop.
std::vector<SchemaNode> gatherNodesAfter(ParseState& p, int64_t start);

// AssertionDefect in the form "FILE(LINE, 0) `CONDITION` TEXT".
[[noreturn]] void failedCheck(const char* file, int line, std::string_view condition,
                              std::string_view text);

}  // namespace preserves::schemas
