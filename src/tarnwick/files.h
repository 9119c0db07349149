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
// Writes `text` to a temporary file beside `path` (or beside the file a
// symbolic link `path` leads to) and renames it into place once complete; on
// failure the old file is left as it was and the temporary file is removed.
// A device or pipe is written in place. IOError "cannot open: PATH" when the
// file cannot be created or put in place (a directory, say), "cannot write
// string to file" when not all bytes reached it.
void writeWholeFile(const std::string& path, std::string_view text);

}  // namespace tarnwick
