// A hand-written reader of schema documents for the texts it is sure of:
// it follows the schema grammar's choices in their order and builds the
// nodes the actions would, but hands over (returns false) at anything the
// grammar would refuse, at any failure an action would raise, at include
// clauses and past a modest nesting depth. The grammar engine then reads
// the text from the start and gives the exact offsets, messages and stack
// failures.
#pragma once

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

}  // namespace preserves::schemas
