// The matching loop: runs a compiled program over a subject with explicit
// stacks, so that input of any depth never recurses on the process stack.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "peg/peg.h"
#include "peg/program.h"

namespace peg {

const Capture& Captures::operator[](int64_t i) const {
  if (i < 0 || static_cast<size_t>(i) >= items_.size()) {
    throw errors::NPegException("Capture out of range, " + std::to_string(i) + " is not in [0.." +
                                std::to_string(static_cast<int64_t>(items_.size()) - 1) + "]");
  }
  return items_[static_cast<size_t>(i)];
}

namespace {

struct Backtrack {
  int32_t pc;
  uint32_t retHeight;
  int64_t si;
  size_t capHeight;
};

// An open entry has `action` >= -1 (-1: value capture); a close entry -2.
struct CapEntry {
  int64_t si;
  int32_t action;
};
constexpr int32_t kClose = -2;

// An action run, with its result and captures (a range of another array).
struct ActionRecord {
  int32_t action;
  bool result;
  int64_t si;
  size_t capBegin, capEnd;
};

}  // namespace

// What both loops share: the subject, the capture stack and the actions.
class RunnerBase {
 protected:
  RunnerBase(const Program& prog, std::string_view subject, void* userData, std::vector<CapEntry>& caps,
             Captures& captures, std::vector<size_t>& open)
      : p_(prog), s_(subject), len_(static_cast<int64_t>(subject.size())), user_(userData), caps_(caps),
        captures_(captures), open_(open) {}

  const Program& p_;
  std::string_view s_;
  int64_t len_;
  void* user_;
  MatchState state_;
  std::vector<CapEntry>& caps_;
  Captures& captures_;
  std::vector<size_t>& open_;

  int64_t& matchMax() { return state_.matchMax_; }
  void setSi(int64_t si) { state_.si_ = si; }

  // Where the actions run are written down, when they are (see FastRunner).
  std::vector<ActionRecord>* records_ = nullptr;
  std::vector<Capture>* recordedCaps_ = nullptr;

  bool call(int32_t action, int64_t si) {
    bool ok = p_.actions[static_cast<size_t>(action)](captures_, state_, user_);
    if (records_ != nullptr) {
      const std::vector<Capture>& items = captures_.items();
      records_->push_back({action, ok, si, recordedCaps_->size(), recordedCaps_->size() + items.size()});
      recordedCaps_->insert(recordedCaps_->end(), items.begin(), items.end());
    }
    return ok;
  }

  // Pairs the open and close entries from `from` to the top into captures
  // in the order they begin, each with the number of captures inside it.
  void gather(size_t from, std::vector<Capture>& out) {
    open_.clear();
    for (size_t i = from; i < caps_.size(); ++i) {
      const CapEntry& e = caps_[i];
      if (e.action != kClose) {
        Capture c;
        c.ck = ckVal;
        c.si = e.si;
        open_.push_back(out.size());
        out.push_back(c);
      } else {
        size_t k = open_.back();
        open_.pop_back();
        Capture& c = out[k];
        c.s = s_.substr(static_cast<size_t>(c.si), static_cast<size_t>(e.si - c.si));
        c.len = static_cast<int64_t>(out.size() - k - 1);
      }
    }
  }

  bool runAction(int32_t action, int64_t si) {
    // Find this rule's open entry: the nearest open not closed above it.
    size_t i = caps_.size();
    int depth = 0;
    for (;;) {
      --i;
      if (caps_[i].action == kClose) {
        ++depth;
      } else if (depth == 0) {
        break;
      } else {
        --depth;
      }
    }
    std::vector<Capture>& items = captures_.items();
    items.clear();
    Capture whole;
    whole.ck = ckAction;
    whole.si = caps_[i].si;
    whole.s = s_.substr(static_cast<size_t>(whole.si), static_cast<size_t>(si - whole.si));
    items.push_back(whole);
    gather(i + 1, items);
    items[0].len = static_cast<int64_t>(items.size() - 1);
    caps_.resize(i);
    state_.si_ = si;
    return call(action, si);
  }

  bool runStep(int32_t action, int64_t si) {
    captures_.items().clear();
    state_.si_ = si;
    return call(action, si);
  }
};

// The reference loop: one switch per step, stacks that grow as entries
// are pushed, all made anew for each match.
class Runner : RunnerBase {
 public:
  Runner(const Program& prog, std::string_view subject, void* userData)
      : RunnerBase(prog, subject, userData, ownCaps_, ownCaptures_, ownOpen_) {}

  MatchResult run() {
    const std::vector<Inst>& code = p_.code;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(s_.data());
    int32_t pc = 0;
    int64_t si = 0;
    int64_t& mm = matchMax();
    for (;;) {
      const Inst& in = code[static_cast<size_t>(pc)];
      switch (in.op) {
        case opChar:
          if (si < len_ && s[si] == in.ch) {
            ++si;
            ++pc;
            continue;
          }
          goto fail;
        case opSet:
          if (si < len_ && p_.sets[static_cast<size_t>(in.arg)].test(s[si])) {
            ++si;
            ++pc;
            continue;
          }
          goto fail;
        case opAny:
          if (si < len_) {
            ++si;
            ++pc;
            continue;
          }
          goto fail;
        case opSpan: {
          const ByteSet& set = p_.sets[static_cast<size_t>(in.arg)];
          while (si < len_ && set.test(s[si])) ++si;
          ++pc;
          continue;
        }
        case opUntil: {
          // Each byte that is not the one sought is a failed test of it.
          const ByteSet& set = p_.sets[static_cast<size_t>(in.arg)];
          int64_t k = si;
          while (k < len_ && !set.test(s[k])) ++k;
          if (k > si) mm = std::max(mm, k - 1);
          si = k;
          if (si < len_) {
            ++si;
            ++pc;
            continue;
          }
          goto fail;
        }
        case opTestChar:
          if (si < len_ && s[si] == in.ch) {
            ++pc;
          } else {
            mm = std::max(mm, si);
            pc = in.arg;
          }
          continue;
        case opTestSet:
          if (si < len_ && p_.sets[static_cast<size_t>(in.set)].test(s[si])) {
            ++pc;
          } else {
            mm = std::max(mm, si);
            pc = in.arg;
          }
          continue;
        case opTestAny:
          if (si < len_) {
            ++pc;
          } else {
            mm = std::max(mm, si);
            pc = in.arg;
          }
          continue;
        case opChoice:
          if (bt_.size() >= kStackLimit) {
            throw errors::NPegException("backtrace stack overflow, depth>" + std::to_string(kStackLimit));
          }
          bt_.push_back({in.arg, static_cast<uint32_t>(ret_.size()), si, caps_.size()});
          ++pc;
          continue;
        case opCommit:
          bt_.pop_back();
          pc = in.arg;
          continue;
        case opPartialCommit: {
          Backtrack& top = bt_.back();
          top.si = si;
          top.capHeight = caps_.size();
          top.retHeight = static_cast<uint32_t>(ret_.size());
          pc = in.arg;
          continue;
        }
        case opBackCommit:
          si = bt_.back().si;
          bt_.pop_back();
          pc = in.arg;
          continue;
        case opFailTwice:
          bt_.pop_back();
          goto fail;
        case opFail:
          goto fail;
        case opCall:
        case opMemoCall:  // the plain way keeps no failures
          if (ret_.size() >= kStackLimit) {
            throw errors::NPegException("return stack overflow, depth>" + std::to_string(kStackLimit));
          }
          ret_.push_back(pc + 1);
          pc = in.arg;
          continue;
        case opMemoEnd:
          ++pc;
          continue;
        case opJump:
          pc = in.arg;
          continue;
        case opRet:
          pc = ret_.back();
          ret_.pop_back();
          continue;
        case opCapOpen:
          caps_.push_back({si, in.arg});
          ++pc;
          continue;
        case opCapClose:
          if (in.arg < 0) {
            caps_.push_back({si, kClose});
            ++pc;
            continue;
          }
          if (!runAction(in.arg, si)) goto fail;
          ++pc;
          continue;
        case opStep:
          if (!runStep(in.arg, si)) goto fail;
          ++pc;
          continue;
        case opEnd: {
          MatchResult r;
          r.ok = true;
          r.matchLen = si;
          r.matchMax = std::max(mm, si);
          gather(0, r.captures);
          return r;
        }
      }
    fail:
      mm = std::max(mm, si);
      if (bt_.empty()) {
        MatchResult r;
        r.ok = false;
        r.matchLen = si;
        r.matchMax = mm;
        return r;
      }
      {
        const Backtrack& b = bt_.back();
        pc = b.pc;
        si = b.si;
        ret_.resize(b.retHeight);
        caps_.resize(b.capHeight);
        bt_.pop_back();
      }
    }
  }

 private:
  std::vector<CapEntry> ownCaps_;
  Captures ownCaptures_;
  std::vector<size_t> ownOpen_;
  std::vector<int32_t> ret_;
  std::vector<Backtrack> bt_;
};

namespace {

// Stacks kept between matches on this thread: one set for each match in
// progress, since actions may start matches of their own. The return and
// back-track stacks never hold more than the limit, so they are fixed
// arrays that need no growing.
struct StackSet {
  std::unique_ptr<int32_t[]> ret{new int32_t[kStackLimit]};
  // Back-track entries, and beside them the frames of kept rules' tries,
  // which count for no limit: at most one per return entry.
  std::unique_ptr<Backtrack[]> bt{new Backtrack[2 * kStackLimit]};
  std::vector<CapEntry> caps;
  Captures captures;
  std::vector<size_t> open;

  // A try of a kept rule in progress: what it started from, and the
  // stacks' high-water marks outside it.
  struct Frame {
    uint64_t key;
    uint32_t ret0, bt0;
    size_t outerHwRet, outerHwBt;
    size_t logBegin;
    bool nested;  // another kept rule was tried within it
  };
  // A failed try: where it failed, how far above their heights it took the
  // stacks, and the actions it ran.
  struct Failure {
    int64_t failAt;
    size_t dRet, dBt;
    size_t actBegin, actEnd;
  };
  std::vector<Frame> frames;
  std::vector<ActionRecord> log;  // the actions run since the outermost try began
  std::vector<Capture> logCaps;
  std::unordered_map<uint64_t, Failure> failures;
  std::vector<ActionRecord> failedActs;
  std::vector<Capture> failedCaps;

  void clearKept() {
    frames.clear();
    log.clear();
    logCaps.clear();
    if (!failures.empty()) failures.clear();
    failedActs.clear();
    failedCaps.clear();
  }
};

thread_local std::vector<std::unique_ptr<StackSet>> freeStacks;

class StackLease {
 public:
  StackLease() {
    if (freeStacks.empty()) {
      set_ = std::make_unique<StackSet>();
    } else {
      set_ = std::move(freeStacks.back());
      freeStacks.pop_back();
    }
  }
  ~StackLease() {
    set_->caps.clear();
    set_->clearKept();
    freeStacks.push_back(std::move(set_));
  }
  StackLease(const StackLease&) = delete;
  StackLease& operator=(const StackLease&) = delete;
  StackSet& operator*() { return *set_; }

 private:
  std::unique_ptr<StackSet> set_;
};

// The same steps as Runner, each ending in a jump of its own to the next
// step's code (which the processor predicts far better than one shared
// switch), with the stacks' heights held in registers.
//
// `kKeeps`: the program keeps failures (opMemoCall), so the stacks'
// high-water marks are followed; other programs skip that work.
template <bool kKeeps>
class FastRunner : RunnerBase {
 public:
  FastRunner(const Program& prog, std::string_view subject, void* userData, StackSet& stacks)
      : RunnerBase(prog, subject, userData, stacks.caps, stacks.captures, stacks.open), st_(stacks) {}

  MatchResult run() {
    static_assert(opMemoEnd == 22, "the table below follows the order of Op");
    static void* const steps[] = {&&Char,  &&Set,        &&Any,      &&Span,          &&Until,
                                  &&TestChar, &&TestSet, &&TestAny,  &&Choice,        &&Commit,
                                  &&PartialCommit, &&BackCommit, &&FailTwice, &&Fail, &&Call,
                                  &&Jump,  &&Ret,        &&CapOpen,  &&CapClose,      &&Step,
                                  &&End,   &&MemoCall,   &&MemoEnd};
    const Inst* const code = p_.code.data();
    const ByteSet* const sets = p_.sets.data();
    const unsigned char* const s = reinterpret_cast<const unsigned char*>(s_.data());
    const int64_t len = len_;
    int32_t* const ret = st_.ret.get();
    Backtrack* const bt = st_.bt.get();
    size_t nret = 0;
    size_t nbt = 0;     // entries and frames
    size_t nframe = 0;  // frames among them
    // The stacks' highest since the innermost try of a kept rule began.
    size_t hwRet = 0;
    size_t hwBt = 0;
    const Inst* in = code;
    int64_t si = 0;
    int64_t mm = 0;
#define TW_NEXT goto* steps[in->op]
    TW_NEXT;
  Char:
    if (si < len && s[si] == in->ch) {
      ++si;
      ++in;
      TW_NEXT;
    }
    goto fail;
  Set:
    if (si < len && sets[in->arg].test(s[si])) {
      ++si;
      ++in;
      TW_NEXT;
    }
    goto fail;
  Any:
    if (si < len) {
      ++si;
      ++in;
      TW_NEXT;
    }
    goto fail;
  Span: {
    const ByteSet& set = sets[in->arg];
    while (si < len && set.test(s[si])) ++si;
    ++in;
    TW_NEXT;
  }
  Until: {
    const ByteSet& set = sets[in->arg];
    int64_t k = si;
    while (k < len && !set.test(s[k])) ++k;
    if (k > si) mm = std::max(mm, k - 1);
    si = k;
    if (si < len) {
      ++si;
      ++in;
      TW_NEXT;
    }
    goto fail;
  }
  TestChar:
    if (si < len && s[si] == in->ch) {
      ++in;
    } else {
      mm = std::max(mm, si);
      in = code + in->arg;
    }
    TW_NEXT;
  TestSet:
    if (si < len && sets[in->set].test(s[si])) {
      ++in;
    } else {
      mm = std::max(mm, si);
      in = code + in->arg;
    }
    TW_NEXT;
  TestAny:
    if (si < len) {
      ++in;
    } else {
      mm = std::max(mm, si);
      in = code + in->arg;
    }
    TW_NEXT;
  Choice:
    if (nbt - nframe >= kStackLimit) {
      throw errors::NPegException("backtrace stack overflow, depth>" + std::to_string(kStackLimit));
    }
    bt[nbt++] = {in->arg, static_cast<uint32_t>(nret), si, caps_.size()};
    if constexpr (kKeeps) hwBt = std::max(hwBt, nbt - nframe);
    ++in;
    TW_NEXT;
  Commit:
    --nbt;
    in = code + in->arg;
    TW_NEXT;
  PartialCommit: {
    Backtrack& top = bt[nbt - 1];
    top.si = si;
    top.capHeight = caps_.size();
    top.retHeight = static_cast<uint32_t>(nret);
    in = code + in->arg;
    TW_NEXT;
  }
  BackCommit:
    si = bt[--nbt].si;
    in = code + in->arg;
    TW_NEXT;
  FailTwice:
    --nbt;
    goto fail;
  Fail:
    goto fail;
  Call:
    if (nret >= kStackLimit) {
      throw errors::NPegException("return stack overflow, depth>" + std::to_string(kStackLimit));
    }
    ret[nret++] = static_cast<int32_t>(in - code) + 1;
    if constexpr (kKeeps) hwRet = std::max(hwRet, nret);
    in = code + in->arg;
    TW_NEXT;
  MemoCall: {
    // A failure kept from an earlier try here stands for this one unless
    // this one would overflow a stack; its actions run again.
    const uint64_t key = (static_cast<uint64_t>(si) << 16) | static_cast<uint32_t>(in->set);
    if (!st_.failures.empty()) {
      auto known = st_.failures.find(key);
      if (known != st_.failures.end() && nret + known->second.dRet <= kStackLimit &&
          nbt - nframe + known->second.dBt <= kStackLimit) {
        const StackSet::Failure f = known->second;
        hwRet = std::max(hwRet, nret + f.dRet);
        hwBt = std::max(hwBt, nbt - nframe + f.dBt);
        if (nframe > 0) st_.frames.back().nested = true;
        matchMax() = mm;
        replay(f);
        si = f.failAt;
        goto fail;
      }
    }
    if (nret >= kStackLimit) {
      throw errors::NPegException("return stack overflow, depth>" + std::to_string(kStackLimit));
    }
    if (nframe > 0) st_.frames.back().nested = true;
    bt[nbt++] = {-1, static_cast<uint32_t>(nret), si, caps_.size()};
    ++nframe;
    st_.frames.push_back({key, static_cast<uint32_t>(nret), static_cast<uint32_t>(nbt - nframe), hwRet, hwBt,
                          st_.log.size(), false});
    records_ = &st_.log;
    recordedCaps_ = &st_.logCaps;
    hwBt = nbt - nframe;
    ret[nret++] = static_cast<int32_t>(in - code) + 1;
    hwRet = nret;
    in = code + in->arg;
    TW_NEXT;
  }
  MemoEnd: {
    --nbt;
    --nframe;
    const StackSet::Frame& f = st_.frames.back();
    hwRet = std::max(hwRet, f.outerHwRet);
    hwBt = std::max(hwBt, f.outerHwBt);
    st_.frames.pop_back();
    if (nframe == 0) endTries();
    ++in;
    TW_NEXT;
  }
  Jump:
    in = code + in->arg;
    TW_NEXT;
  Ret:
    in = code + ret[--nret];
    TW_NEXT;
  CapOpen:
    caps_.push_back({si, in->arg});
    ++in;
    TW_NEXT;
  CapClose:
    if (in->arg < 0) {
      caps_.push_back({si, kClose});
      ++in;
      TW_NEXT;
    }
    matchMax() = mm;
    if (!runAction(in->arg, si)) goto fail;
    ++in;
    TW_NEXT;
  Step:
    matchMax() = mm;
    if (!runStep(in->arg, si)) goto fail;
    ++in;
    TW_NEXT;
  End: {
    MatchResult r;
    r.ok = true;
    r.matchLen = si;
    r.matchMax = std::max(mm, si);
    gather(0, r.captures);
    return r;
  }
  fail:
    mm = std::max(mm, si);
    while (kKeeps && nbt > 0 && bt[nbt - 1].pc < 0) {
      // A kept rule's try has failed at si.
      --nbt;
      --nframe;
      const StackSet::Frame& f = st_.frames.back();
      if (f.nested) keepFailure(f, si, hwRet - f.ret0, hwBt - f.bt0);
      hwRet = std::max(hwRet, f.outerHwRet);
      hwBt = std::max(hwBt, f.outerHwBt);
      st_.frames.pop_back();
      if (nframe == 0) endTries();
    }
    if (nbt == 0) {
      MatchResult r;
      r.ok = false;
      r.matchLen = si;
      r.matchMax = mm;
      return r;
    }
    {
      const Backtrack& b = bt[--nbt];
      in = code + b.pc;
      si = b.si;
      nret = b.retHeight;
      caps_.resize(b.capHeight);
    }
    TW_NEXT;
#undef TW_NEXT
  }

 private:
  StackSet& st_;

  // Only failures that tried a kept rule within are worth keeping: the
  // others cost little to try again.
  void keepFailure(const StackSet::Frame& f, int64_t failAt, size_t dRet, size_t dBt) {
    StackSet::Failure k{failAt, dRet, dBt, st_.failedActs.size(), 0};
    for (size_t a = f.logBegin; a < st_.log.size(); ++a) {
      ActionRecord r = st_.log[a];
      const size_t begin = st_.failedCaps.size();
      st_.failedCaps.insert(st_.failedCaps.end(), st_.logCaps.begin() + static_cast<ptrdiff_t>(r.capBegin),
                            st_.logCaps.begin() + static_cast<ptrdiff_t>(r.capEnd));
      r.capEnd = begin + (r.capEnd - r.capBegin);
      r.capBegin = begin;
      st_.failedActs.push_back(r);
    }
    k.actEnd = st_.failedActs.size();
    st_.failures.emplace(f.key, k);
  }

  // The outermost try has ended: nothing more to write down.
  void endTries() {
    records_ = nullptr;
    recordedCaps_ = nullptr;
    st_.log.clear();
    st_.logCaps.clear();
  }

  // Runs a failed try's actions again as it ran them. An action that gives
  // another result breaks keepFailures' condition.
  void replay(const StackSet::Failure& f) {
    for (size_t a = f.actBegin; a < f.actEnd; ++a) {
      const ActionRecord r = st_.failedActs[a];
      std::vector<Capture>& items = captures_.items();
      items.assign(st_.failedCaps.begin() + static_cast<ptrdiff_t>(r.capBegin),
                   st_.failedCaps.begin() + static_cast<ptrdiff_t>(r.capEnd));
      setSi(r.si);
      if (call(r.action, r.si) != r.result) {
        throw errors::AssertionDefect("grammar: an action of a kept failure gave another result");
      }
    }
  }
};

}  // namespace

MatchResult match(const Parser& parser, std::string_view subject, void* userData) {
  if (engineMode() == EngineMode::plain) return Runner(parser.program(), subject, userData).run();
  StackLease stacks;
  const Program& program = parser.program();
  if (program.memoRules > 0) return FastRunner<true>(program, subject, userData, *stacks).run();
  return FastRunner<false>(program, subject, userData, *stacks).run();
}

}  // namespace peg

namespace peg {

namespace {
thread_local EngineMode currentMode = EngineMode::fast;
}  // namespace

EngineMode engineMode() { return currentMode; }
EngineModeScope::EngineModeScope(EngineMode mode) : saved_(currentMode) { currentMode = mode; }
EngineModeScope::~EngineModeScope() { currentMode = saved_; }

}  // namespace peg
