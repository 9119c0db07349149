// The reference to a schema node, on its own so that the Nim tree's header
// can name it without the schema model.
#pragma once

#include <cstddef>

namespace preserves::schemas {

class SchemaNodeObj;

// A reference to a schema node. Nodes belong to the arena that was current
// when they were made (a schema's own, while it is read) and live as long as
// it does, so a reference is a plain pointer: a schema holds millions of
// them, and a count and a control block for each would double its size.
class SchemaNode {
 public:
  SchemaNode() = default;
  SchemaNode(std::nullptr_t) {}
  explicit SchemaNode(SchemaNodeObj* node) : p_(node) {}
  // A reference to `node`; the first argument is ignored (the form of a
  // shared pointer's aliasing constructor, which callers use).
  SchemaNode(const SchemaNode&, SchemaNodeObj* node) : p_(node) {}
  // A reference moved from is null, as a moved shared pointer is: the
  // readers' stacks rely on it.
  SchemaNode(const SchemaNode&) = default;
  SchemaNode& operator=(const SchemaNode&) = default;
  SchemaNode(SchemaNode&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  SchemaNode& operator=(SchemaNode&& other) noexcept {
    p_ = other.p_;
    if (&other != this) other.p_ = nullptr;
    return *this;
  }
  SchemaNodeObj* operator->() const { return p_; }
  SchemaNodeObj& operator*() const { return *p_; }
  SchemaNodeObj* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { p_ = nullptr; }
  friend bool operator==(const SchemaNode&, const SchemaNode&) = default;

 private:
  SchemaNodeObj* p_ = nullptr;
};

}  // namespace preserves::schemas
