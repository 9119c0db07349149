// The compiled form of a grammar: a flat array of steps in the manner of
// LPeg's virtual machine. Private to the engine.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "peg/peg.h"

namespace peg {

using ByteSet = std::bitset<256>;

enum Op : uint8_t {
  opChar,           // consume byte `ch` or fail
  opSet,            // consume a byte of set `arg` or fail
  opAny,            // consume any byte or fail
  opSpan,           // consume bytes of set `arg` while there are any
  opUntil,          // consume up to and including the first byte of set `arg`
  opTestChar,       // byte `ch` ahead? else jump to `arg` (consumes nothing)
  opTestSet,        // byte of set `set` ahead? else jump to `arg`
  opTestAny,        // a byte ahead? else jump to `arg`
  opChoice,         // push a back-track entry resuming at `arg`
  opCommit,         // pop the back-track entry, jump to `arg`
  opPartialCommit,  // refresh the top entry to the current place, jump to `arg`
  opBackCommit,     // pop the entry, return to its offset, jump to `arg`
  opFailTwice,      // pop the entry, then fail
  opFail,
  opCall,           // push a return entry, jump to `arg`
  opJump,
  opRet,
  opCapOpen,        // open a capture; `arg` is the action or -1 for a value capture
  opCapClose,       // close it; for an action, run action `arg`
  opStep,           // run inline action `arg` with no captures
  opEnd,            // the top rule has matched
  opMemoCall,       // opCall of a rule whose failures are kept (`set`: its index)
  opMemoEnd,        // follows opMemoCall: the rule has matched
};

struct Inst {
  Op op;
  uint8_t ch = 0;
  int32_t arg = 0;
  int32_t set = 0;  // set index for opTestSet (arg holds the jump target)
};

class Program {
 public:
  std::vector<Inst> code;
  std::vector<ByteSet> sets;
  std::vector<Action> actions;
  std::vector<std::string> actionNames;
  std::vector<std::string> ruleAt;  // rule name per pc where a rule begins, else empty
  size_t memoRules = 0;             // rules called with opMemoCall
};

}  // namespace peg
