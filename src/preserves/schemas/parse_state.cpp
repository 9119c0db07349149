/*
 * Keeps the reader's node stack ordered by start offset, so that a rule's action can collect the
 * nodes of its sub-rules by position alone. Pushing cuts the stack back to the new offset first,
 * which is what keeps the binary searches valid; popping and taking from the top preserve that
 * order.
 */
#include "preserves/schemas/parse_state.h"

#include <algorithm>

#include "errors/errors.h"

namespace preserves::schemas {

namespace {

// Positions strictly increase from the bottom, so the first entry at or
// after (or strictly after) an offset is found by binary search: wide
// records push tens of thousands of fields onto one stack.
std::vector<NodeEntry>::iterator firstAtOrAfter(std::vector<NodeEntry>& stack, int64_t pos) {
  return std::lower_bound(stack.begin(), stack.end(), pos,
                          [](const NodeEntry& e, int64_t p) { return e.pos < p; });
}

std::vector<NodeEntry>::iterator firstAfter(std::vector<NodeEntry>& stack, int64_t pos) {
  return std::upper_bound(stack.begin(), stack.end(), pos,
                          [](int64_t p, const NodeEntry& e) { return p < e.pos; });
}

// The entries stay on the stack with null nodes; a caller that wants them gone must erase them
// itself.
std::vector<SchemaNode> moveOut(std::vector<NodeEntry>& stack,
                                std::vector<NodeEntry>::iterator from) {
  std::vector<SchemaNode> nodes;
  nodes.reserve(static_cast<size_t>(stack.end() - from));
  for (auto it = from; it != stack.end(); ++it) nodes.push_back(std::move(it->node));
  return nodes;
}

}  // namespace

void failedCheck(const char* file, int line, std::string_view condition, std::string_view text) {
  std::string message(file);
  message += '(';
  message += std::to_string(line);
  message += ", 0) `";
  message += condition;
  message += "` ";
  message += text;
  throw errors::AssertionDefect(message);
}

void pushStack(ParseState& p, int64_t start, SchemaNode node) {
  // With entries at 0, 4 and 9, a push at 4 drops those at 4 and 9 and leaves 0 and the new 4.
  p.stack.erase(firstAtOrAfter(p.stack, start), p.stack.end());
  p.stack.push_back(NodeEntry{std::move(node), start});
}

SchemaNode popStack(ParseState& p, int64_t start, std::string_view ruleText) {
  if (p.stack.empty()) failedCheck("parse_state.cpp", __LINE__, "\n0 < p.stack.len", ruleText);
  // A top entry that began before this rule is not its result; an equal offset is accepted, as a
  // sub-rule may begin where its rule does.
  if (start > p.stack.back().pos) {
    failedCheck("parse_state.cpp", __LINE__, "capture[0].si <= p.stack[p.stack.high].pos", ruleText);
  }
  SchemaNode node = std::move(p.stack.back().node);
  p.stack.pop_back();
  return node;
}

std::vector<SchemaNode> takeNodesFrom(ParseState& p, int64_t start) {
  auto from = firstAtOrAfter(p.stack, start);
  auto nodes = moveOut(p.stack, from);
  p.stack.erase(from, p.stack.end());
  return nodes;
}

// An entry exactly at `start` stays: with entries at 4 and 9, start 4 yields only the node at 9,
// where takeNodesFrom yields both.
std::vector<SchemaNode> takeNodesAfter(ParseState& p, int64_t start) {
  auto from = firstAfter(p.stack, start);
  auto nodes = moveOut(p.stack, from);
  p.stack.erase(from, p.stack.end());
  return nodes;
}

std::vector<SchemaNode> gatherNodesAfter(ParseState& p, int64_t start) {
  // Offsets are untouched, so the stack remains searchable, but a pop before the next push would
  // return a null node.
  return moveOut(p.stack, firstAfter(p.stack, start));
}

}  // namespace preserves::schemas
