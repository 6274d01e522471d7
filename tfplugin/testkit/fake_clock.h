// A virtual clock for tests: Sleep never blocks, it records the requested
// duration and moves virtual time forward by it, so a two-hour poll budget
// runs in microseconds. Thread-safe.
#ifndef TRELVANE_TFPLUGIN_TESTKIT_FAKE_CLOCK_H_
#define TRELVANE_TFPLUGIN_TESTKIT_FAKE_CLOCK_H_

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tfplugin/clock.h"

namespace tfplugin {

class FakeClock final : public Clock {
 public:
  // 2021-01-01T00:00:00Z, a fixed and readable starting point.
  static constexpr int64_t kDefaultStartMicros = 1609459200LL * 1000000;

  explicit FakeClock(int64_t start_micros = kDefaultStartMicros) : now_(start_micros) {}

  int64_t NowMicros() override {
    std::lock_guard<std::mutex> lock(mu_);
    return now_;
  }

  // Records `d` and advances virtual time by it. Returns false when Stop was
  // requested before the call (time then stands still), or when this is the
  // sleep that StopAfterSleeps named: that one behaves as if Stop arrived
  // while it slept, after its full duration.
  bool Sleep(std::chrono::milliseconds d) override {
    std::lock_guard<std::mutex> lock(mu_);
    sleeps_.push_back(d);
    if (stopped_) return false;
    now_ += std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    if (stop_after_ > 0 && static_cast<int>(sleeps_.size()) >= stop_after_) {
      stopped_ = true;
      return false;
    }
    return true;
  }

  bool Stopped() override {
    std::lock_guard<std::mutex> lock(mu_);
    return stopped_;
  }

  void RequestStop() override {
    std::lock_guard<std::mutex> lock(mu_);
    stopped_ = true;
  }

  void ClearStop() override {
    std::lock_guard<std::mutex> lock(mu_);
    stopped_ = false;
  }

  // Makes the n-th Sleep (counting every Sleep so far, n >= 1) request Stop.
  void StopAfterSleeps(int n) {
    std::lock_guard<std::mutex> lock(mu_);
    stop_after_ = n;
  }

  // Moves virtual time without a Sleep (work that takes time elsewhere).
  void Advance(std::chrono::microseconds d) {
    std::lock_guard<std::mutex> lock(mu_);
    now_ += d.count();
  }

  // Every duration passed to Sleep, in call order.
  std::vector<std::chrono::milliseconds> Sleeps() const {
    std::lock_guard<std::mutex> lock(mu_);
    return sleeps_;
  }
  int SleepCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(sleeps_.size());
  }
  std::chrono::milliseconds TotalSlept() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::chrono::milliseconds total{0};
    for (auto d : sleeps_) total += d;
    return total;
  }

 private:
  mutable std::mutex mu_;
  int64_t now_;
  bool stopped_ = false;
  int stop_after_ = 0;
  std::vector<std::chrono::milliseconds> sleeps_;
};

// Installs a clock for the lifetime of the object and restores the real one.
class ScopedClockForTesting {
 public:
  explicit ScopedClockForTesting(Clock* clock) { SetClockForTesting(clock); }
  ~ScopedClockForTesting() { SetClockForTesting(nullptr); }
  ScopedClockForTesting(const ScopedClockForTesting&) = delete;
  ScopedClockForTesting& operator=(const ScopedClockForTesting&) = delete;
};

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_TESTKIT_FAKE_CLOCK_H_
