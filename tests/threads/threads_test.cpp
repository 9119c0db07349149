/*
 * Runs small jobs through threads::Thread and checks joining, moving and the reuse of parked
 * threads. The parked count outlives a single test, so the tests compare it with lower bounds, or
 * with a value read at their own start, and do not expect an exact number.
 */
#include "threads/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(Thread, JoinWaitsForTheJobAndItsCaptures) {
  auto held = std::make_shared<int>(0);
  std::atomic<bool> ran{false};
  threads::Thread t([held, &ran] {
    // The delay makes it likely that join is called while the job still runs, so a join that
    // returned early would show in the checks below.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    *held = 7;
    ran = true;
  });
  EXPECT_TRUE(t.joinable());
  t.join();
  EXPECT_FALSE(t.joinable());
  EXPECT_TRUE(ran);
  EXPECT_EQ(*held, 7);
  // The job's copy went before join returned.
  EXPECT_EQ(held.use_count(), 1);
}

TEST(Thread, AJobAfterAnotherTakesTheThreadItLeft) {
  std::thread::id first, second;
  threads::Thread a([&] { first = std::this_thread::get_id(); });
  a.join();
  EXPECT_GE(threads::parkedThreads(), 1u);
  threads::Thread b([&] { second = std::this_thread::get_id(); });
  b.join();
  // Plain ids are enough here because each is read only after the join of the job that wrote it.
  EXPECT_EQ(first, second);
  EXPECT_NE(first, std::this_thread::get_id());
}

TEST(Thread, JobsAtOnceRunSideBySide) {
  // Each job waits for all the others: jobs run one after another on one
  // thread would never all arrive.
  constexpr int kJobs = 12;
  std::atomic<int> arrived{0};
  std::atomic<int> together{0};
  std::vector<threads::Thread> jobs;
  for (int i = 0; i < kJobs; ++i) {
    jobs.emplace_back([&] {
      arrived.fetch_add(1);
      // The deadline turns a missing thread into a failed count instead of a hang.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (arrived.load() < kJobs && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (arrived.load() == kJobs) together.fetch_add(1);
    });
  }
  for (threads::Thread& t : jobs) t.join();
  EXPECT_EQ(together.load(), kJobs);
  EXPECT_GE(threads::parkedThreads(), size_t(kJobs));
}

TEST(Thread, PreparedThreadsAreParkedForTheJobsToCome) {
  // Counting from the current value means three more threads are needed, whatever earlier tests
  // left parked.
  const size_t want = threads::parkedThreads() + 3;
  threads::prepare(want);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (threads::parkedThreads() < want && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(threads::parkedThreads(), want);
  // As many jobs at once take them without making more.
  std::vector<threads::Thread> jobs;
  for (int i = 0; i < 3; ++i) jobs.emplace_back([] {});
  // Three jobs occupy at most three threads: with want at 15, at least 12 stay parked. Jobs
  // already finished can only raise that.
  EXPECT_GE(threads::parkedThreads(), want - 3);
  for (threads::Thread& t : jobs) t.join();
  EXPECT_GE(threads::parkedThreads(), want);
}

TEST(Thread, MovingHandsTheJobOver) {
  std::atomic<int> runs{0};
  threads::Thread a([&] { runs.fetch_add(1); });
  threads::Thread b(std::move(a));
  EXPECT_FALSE(a.joinable());
  ASSERT_TRUE(b.joinable());
  threads::Thread c;
  c = std::move(b);
  c.join();
  // One run shows that two moves neither lost the job nor started it again.
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
