#include "tfplugin/clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tfplugin {
namespace {

// Sleeps on a condition variable so that RequestStop wakes every sleeper at
// once instead of leaving it to the end of its interval.
class RealClock final : public Clock {
 public:
  int64_t NowMicros() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  bool Sleep(std::chrono::milliseconds d) override {
    const auto deadline = std::chrono::steady_clock::now() + d;
    std::unique_lock<std::mutex> lock(mu_);
    return !cv_.wait_until(lock, deadline, [this] { return stopped_; });
  }

  bool Stopped() override {
    std::lock_guard<std::mutex> lock(mu_);
    return stopped_;
  }

  void RequestStop() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopped_ = true;
    }
    cv_.notify_all();
  }

  void ClearStop() override {
    std::lock_guard<std::mutex> lock(mu_);
    stopped_ = false;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

RealClock& Real() {
  // Never destroyed: sleepers on other threads may still use it at exit.
  static RealClock* clock = new RealClock();
  return *clock;
}

std::atomic<Clock*> g_override{nullptr};

}  // namespace

Clock& GetClock() {
  Clock* c = g_override.load(std::memory_order_acquire);
  return c != nullptr ? *c : Real();
}

void SetClockForTesting(Clock* clock) { g_override.store(clock, std::memory_order_release); }

}  // namespace tfplugin
