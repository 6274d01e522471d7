/*
 * Checks the fake clock that stands in for real waiting in tests. Sleep returns without blocking,
 * records the requested duration and moves virtual time, until a stop makes it return false and
 * leaves time alone. The last case covers ScopedClockForTesting, which swaps the clock GetClock
 * returns.
 */
#include "tfplugin/testkit/fake_clock.h"

#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tfplugin {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;

TEST(FakeClockTest, SleepRecordsAndAdvancesVirtualTime) {
  FakeClock clock(1000);
  EXPECT_TRUE(clock.Sleep(milliseconds(30000)));
  EXPECT_TRUE(clock.Sleep(milliseconds(5)));
  clock.Advance(std::chrono::microseconds(7));
  // Start, sleeps and Advance add up in microseconds: 1000 + 30,005,000 + 7 = 30,006,007.
  EXPECT_EQ(clock.NowMicros(), 1000 + 30005 * 1000 + 7);
  EXPECT_THAT(clock.Sleeps(), ElementsAre(milliseconds(30000), milliseconds(5)));
  EXPECT_EQ(clock.TotalSlept(), milliseconds(30005));
}

TEST(FakeClockTest, StopAfterSleepsEndsTheNthSleepAndAllLaterOnes) {
  FakeClock clock(0);
  clock.StopAfterSleeps(3);
  EXPECT_TRUE(clock.Sleep(milliseconds(10)));
  EXPECT_TRUE(clock.Sleep(milliseconds(10)));
  EXPECT_FALSE(clock.Stopped());
  // The sleep that triggers the stop returns false but still moves time, hence 30 ms after three
  // sleeps of 10 ms.
  EXPECT_FALSE(clock.Sleep(milliseconds(10)));
  EXPECT_TRUE(clock.Stopped());
  // Later sleeps are recorded but no longer move time.
  EXPECT_FALSE(clock.Sleep(milliseconds(10)));
  EXPECT_EQ(clock.SleepCount(), 4);
  EXPECT_EQ(clock.NowMicros(), 30 * 1000);
}

TEST(FakeClockTest, RequestStopEndsLaterSleeps) {
  FakeClock clock(0);
  clock.RequestStop();
  EXPECT_FALSE(clock.Sleep(milliseconds(10)));
  EXPECT_EQ(clock.NowMicros(), 0);
}

TEST(FakeClockTest, LongBudgetRunsWithoutBlockingAcrossThreads) {
  FakeClock clock(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Two hours polled every 30 s.
      for (int i = 0; i < 240; ++i) clock.Sleep(milliseconds(30000));
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads times 240 sleeps. An exact count shows that no concurrent record was lost.
  EXPECT_EQ(clock.SleepCount(), 960);
  EXPECT_EQ(clock.TotalSlept(), milliseconds(960 * 30000));
}

TEST(FakeClockTest, ScopedInstallReplacesAndRestoresTheProcessClock) {
  FakeClock fake(42);
  {
    ScopedClockForTesting scoped(&fake);
    EXPECT_EQ(&GetClock(), &fake);
    EXPECT_EQ(GetClock().NowMicros(), 42);
  }
  EXPECT_NE(&GetClock(), &fake);
}

}  // namespace
}  // namespace tfplugin
