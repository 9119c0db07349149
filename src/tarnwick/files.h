// What the driver and the module output need of the file system beyond the
// schema library's path helpers: the current directory and the whole-file
// write.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The current directory; OSError with the system's text when it cannot be
// determined.
std::string currentDir();
// Creates or truncates `path` and writes `text` to it. IOError "cannot open:
// PATH" when it cannot be opened, "cannot write string to file" when not all
// bytes reached the file.
void writeWholeFile(const std::string& path, std::string_view text);

}  // namespace tarnwick
