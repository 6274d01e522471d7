/*
 * Checks the real clock behind GetClock: sleeps last their full duration, time follows the system
 * clock, and a stop ends waits early. The stop cases run inside EXPECT_EXIT, so the flag they set
 * lives in a child process and cannot shorten the sleeps of other tests. The child reports its
 * result as its exit code, 0 for success.
 */
#include "tfplugin/clock.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "gtest/gtest.h"

namespace tfplugin {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Stop cannot be undone on the process-wide real clock, so every case that
// requests it runs in a child process of its own.
class RealClockTest : public ::testing::Test {
 protected:
  // This style runs the test binary anew for the child instead of continuing from a bare fork,
  // which suits cases that start threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RealClockTest, SleepRunsItsDurationAndReportsNoStop) {
  auto start = steady_clock::now();
  EXPECT_TRUE(GetClock().Sleep(milliseconds(20)));
  EXPECT_GE(steady_clock::now() - start, milliseconds(20));
  EXPECT_FALSE(GetClock().Stopped());
}

TEST_F(RealClockTest, NowIsWallClockMicros) {
  const int64_t now = GetClock().NowMicros();
  const int64_t sys = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // The two clock reads happen one after the other, so they may differ; the tolerance is 1,000,000
  // microseconds, one second.
  EXPECT_LT(std::llabs(sys - now), 1000000);
}

TEST_F(RealClockTest, StopWakesEverySleeperAtOnce) {
  EXPECT_EXIT(
      {
        constexpr int kSleepers = 16;
        std::atomic<int> woke_false{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kSleepers; ++i) {
          threads.emplace_back([&] {
            // An hour is far beyond the one-second limit below, so only the stop can end these
            // sleeps in time.
            if (!GetClock().Sleep(milliseconds(3600 * 1000))) woke_false++;
          });
        }
        std::this_thread::sleep_for(milliseconds(20));
        auto start = steady_clock::now();
        GetClock().RequestStop();
        for (auto& t : threads) t.join();
        bool quick = steady_clock::now() - start < milliseconds(1000);
        std::exit(woke_false == kSleepers && quick && GetClock().Stopped() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RealClockTest, SleepAfterStopReturnsAtOnce) {
  EXPECT_EXIT(
      {
        GetClock().RequestStop();
        auto start = steady_clock::now();
        bool slept = GetClock().Sleep(milliseconds(3600 * 1000));
        std::exit(!slept && steady_clock::now() - start < milliseconds(100) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tfplugin
