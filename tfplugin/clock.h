// The clock-and-sleep seam every poll loop waits through. Production sleeps
// for real and wakes early when the host calls Stop; tests install a fake that
// records sleeps and advances virtual time.
#ifndef TRELVANE_TFPLUGIN_CLOCK_H_
#define TRELVANE_TFPLUGIN_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace tfplugin {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time, microseconds since the Unix epoch.
  virtual int64_t NowMicros() = 0;
  // Sleeps on the calling thread. Returns false, possibly early, when Stop has
  // been requested (then the caller ends its wait as if its budget were spent).
  virtual bool Sleep(std::chrono::milliseconds d) = 0;
  // True once Stop has been requested.
  virtual bool Stopped() = 0;
  // Requests Stop: every Sleep in progress returns false within a second, and
  // every later Sleep returns false at once.
  virtual void RequestStop() = 0;
  // Forgets an earlier Stop, so that waits sleep again. The host configures a
  // provider once per run; a process that serves several runs (debug mode)
  // clears the previous run's Stop when the next run configures it.
  virtual void ClearStop() = 0;
};

// The process-wide clock (the real one unless a test installed another).
Clock& GetClock();
// Installs a clock (nullptr restores the real one). For tests.
void SetClockForTesting(Clock* clock);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_CLOCK_H_
