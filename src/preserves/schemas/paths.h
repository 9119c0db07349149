// Lexical path handling and whole-file reading, shared by the schema reader
// (include clauses) and the command-line driver. Paths are byte strings
// separated by "/"; nothing here consults the file system except the reader.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace preserves::schemas {

// True when the path begins with "/".
bool isAbsolutePath(std::string_view path);

// Drops "." components and empty ones (repeated or trailing "/"); ".."
// removes the component before it, stays at the root of a rooted path and
// is kept at the front of a relative one. A rooted path that is left with
// nothing is "/", a relative one ".".
std::string normalizePath(std::string_view path);

// The path without its last component, trailing "/" ignored: "/d" for
// "/d/x.prs", "/" for "/x.prs" (and for "/"), "." for a bare "x.prs".
// The path is taken as given; normalise it first where that matters.
std::string parentDir(std::string_view path);

// `dir` and `tail` with one "/" between them (none added when `dir` already
// ends in one or is empty), then normalised.
std::string joinPath(std::string_view dir, std::string_view tail);

// A rooted path unchanged; any other path joined to `cwd` and normalised.
std::string absolutePath(std::string_view path, std::string_view cwd);

// `dir`: everything before the last "/" ("" when there is none, "/" when it
// is the first byte). `name` and `ext` split the last component: `ext` is
// the rightmost "." that is neither the component's first nor its last byte
// and is not followed by another ".", with everything after it; `name` is
// the rest. "x.tar.prs" gives "x.tar" and ".prs"; ".prs" and "x" have no
// extension; "a.b." gives "a" and ".b.".
struct SplitPath {
  std::string dir;
  std::string name;
  std::string ext;
};
SplitPath splitPath(std::string_view path);

// Identifies an opened file, to tell a file apart from another path to it.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The whole content of the file. IOError "cannot open: PATH" when it cannot
// be opened, is a directory or its path holds a NUL byte (which would name
// another file); IOError "cannot read: PATH" when reading fails part way.
// `identity`, when given, receives the opened file's identity.
std::string readWholeFile(const std::string& path, FileIdentity* identity = nullptr);

// The identity of the file at `path`, if it can be found.
bool fileIdentity(const std::string& path, FileIdentity& identity);

}  // namespace preserves::schemas
