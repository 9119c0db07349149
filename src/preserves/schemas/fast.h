// A hand-written reader of schema documents for the texts it is sure of:
// it follows the schema grammar's choices in their order and builds the
// nodes the actions would, but hands over (returns false) at anything the
// grammar would refuse, at any failure an action would raise, at include
// clauses and past a modest nesting depth. The grammar engine then reads
// the text from the start and gives the exact offsets, messages and stack
// failures.
#pragma once

#include <cstddef>
#include <string_view>

#include "preserves/schemas/paths.h"
#include "preserves/schemas/schemas.h"

namespace preserves::schemas {

// Pattern levels the fast reader takes before handing over; far below the
// depth at which the grammar engine's stacks run out. Measured: the engine
// takes at most about 2.2 return and 1.1 back-track entries per level of
// every pattern form, and a literal as deep as the text reader's fast path
// goes some 270 of each, so 160 levels leave some 400 of the 1,024.
inline constexpr int kFastMaxPatternDepth = 160;

// True with `out` (a new schema object) filled as the grammar's match would
// fill it, when that match succeeds without raising; false otherwise, with
// `out` in no particular state.
// `path`, `hasIdentity` and `identity` are the reader's for the file read.
bool readSchemaFast(std::string_view text, SchemaObj& out, const std::string& path = {},
                    bool hasIdentity = false, const FileIdentity& identity = {});

// The cores this process may run on, which a CPU affinity mask (taskset, a
// container's cpuset) may make fewer than the machine has: more threads
// than those only wait for one another. At least 1.
unsigned usableCores();

// A text of at least two shares of this size is read on threads, as many
// as it has such shares, at most kMostReadingThreads and no more than the
// CPUs the process may run on; 1 when it is read by this one alone. With
// 256 KiB, 100,000 definitions (2.8 MB) were read on ten threads, and
// twelve made the run about a millisecond faster.
inline constexpr size_t kShareBytes = size_t(224) << 10;
inline constexpr size_t kMostReadingThreads = 12;
// Shares a reading thread takes, one after another, for a text cut in as
// many: a thread that finishes its share early takes another.
inline constexpr size_t kSharesPerThread = 3;
size_t readingThreads(size_t bytes);

// readSchemaFast, with the text cut in at most SHARES shares at lines that
// seem to begin clauses, read by THREADS threads side by side (this one
// among them; none but this one if 0): true only when every share ends
// where the next begins and no two define one name, which is when the
// reader from the start reads the text as they do. False otherwise, with
// `out` in no particular state: the reader from the start then reads the
// text again.
bool readSchemaFastInShares(std::string_view text, SchemaObj& out, size_t shares, size_t threads,
                            const std::string& path = {}, bool hasIdentity = false,
                            const FileIdentity& identity = {});

}  // namespace preserves::schemas
