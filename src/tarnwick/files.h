// What the driver and the module output need of the file system beyond the
// schema library's path helpers: the current directory and the module file
// written in pieces.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

// The current directory; OSError with the system's text when it cannot be
// determined.
std::string currentDir();

// Where a module's text goes while it is made: in order, except for a
// stretch held aside and put in later (the procedures, which are made before
// the last of the types that precede them).
class ModuleText {
 public:
  virtual ~ModuleText() = default;
  virtual void append(std::string_view text) = 0;
  virtual void appendAside(std::string_view text) = 0;
  // Everything held aside goes on here, once.
  virtual void takeAside() = 0;
  // The text is complete: putting it in place may start now, while its
  // maker lets go of what it made it with.
  virtual void complete() {}
};

// The module's text in memory.
class StringModuleText final : public ModuleText {
 public:
  void append(std::string_view text) override { text_ += text; }
  void appendAside(std::string_view text) override { aside_ += text; }
  void takeAside() override;
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  std::string aside_;
};

// A module file written in pieces: the text goes to a temporary file beside
// `path` (or beside the file a symbolic link `path` leads to), the stretch
// held aside to an unnamed file in the same directory, and commit renames
// the temporary file into place. Nothing is thrown before commit, so a
// failure of the module itself comes first; commit throws the first failure
// met: IOError "cannot open: PATH" when the file cannot be created or put in
// place (a directory, say), "cannot write string to file" when not all
// bytes reached it. Without a commit, the old file stays as it was and the
// temporary files go. A device or pipe gets the text in place, at commit.
class ModuleFile final : public ModuleText {
 public:
  explicit ModuleFile(const std::string& path);
  ~ModuleFile() override;
  ModuleFile(const ModuleFile&) = delete;
  ModuleFile& operator=(const ModuleFile&) = delete;

  void append(std::string_view text) override;
  void appendAside(std::string_view text) override;
  void takeAside() override;
  // Starts the commit on a thread of its own, whose failure commit raises.
  void complete() override;
  void commit();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tarnwick
