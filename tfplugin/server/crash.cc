#include "tfplugin/server/crash.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "absl/debugging/symbolize.h"

// The executable's first byte and the end of its data, set by the linker.
extern "C" const char __ehdr_start[];  // NOLINT(bugprone-reserved-identifier)
extern "C" const char _end[];          // NOLINT(bugprone-reserved-identifier)

namespace tfplugin::server {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 48;
// A handler that hangs (an unwinder stuck on a lock the crashed thread held)
// is ended by SIGALRM after this long; the process still writes no core.
constexpr unsigned kHandlerSeconds = 5;

std::atomic<bool> g_crashing{false};
bool g_core_dumps = false;

const char* Name(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV: segmentation violation";
    case SIGBUS:
      return "SIGBUS: bus error";
    case SIGILL:
      return "SIGILL: illegal instruction";
    case SIGFPE:
      return "SIGFPE: floating-point exception";
    case SIGABRT:
      return "SIGABRT: abort";
  }
  return "fatal signal";
}

// A line built in a fixed buffer and written with one write(2): nothing here
// allocates or takes a lock, so it is safe in a signal handler.
class Line {
 public:
  Line& Text(const char* s) {
    while (*s != '\0' && len_ < sizeof buf_) buf_[len_++] = *s++;
    return *this;
  }
  Line& Hex(uintptr_t v) {
    char digits[2 * sizeof v];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 0xf];
      v >>= 4;
    } while (v != 0);
    Text("0x");
    while (n > 0 && len_ < sizeof buf_) buf_[len_++] = digits[--n];
    return *this;
  }
  Line& Dec(int64_t v) {
    char digits[24];
    int n = 0;
    const bool negative = v < 0;
    uint64_t u = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (negative) Text("-");
    while (n > 0 && len_ < sizeof buf_) buf_[len_++] = digits[--n];
    return *this;
  }
  void Write() {
    if (len_ == sizeof buf_) --len_;
    buf_[len_++] = '\n';
    const char* p = buf_;
    size_t left = len_;
    while (left > 0) {
      const ssize_t n = ::write(STDERR_FILENO, p, left);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        break;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    len_ = 0;
  }

 private:
  char buf_[512];
  size_t len_ = 0;
};

void OnFatalSignal(int sig, siginfo_t* info, void* /*context*/) {
  if (g_crashing.exchange(true)) {
    // Another thread is writing its trace and ends the process.
    for (;;) ::pause();
  }
  ::alarm(kHandlerSeconds);
  Line line;
  line.Text("fatal error: ").Text(Name(sig)).Write();
  line.Text("[signal ").Dec(sig).Text(" code=").Dec(info->si_code);
  if (info->si_code > 0) {
    line.Text(" addr=").Hex(reinterpret_cast<uintptr_t>(info->si_addr));
  } else {
    line.Text(" sent by pid ").Dec(info->si_pid);
  }
  line.Text("]").Write();
  line.Write();
  line.Text("thread ").Dec(::syscall(SYS_gettid)).Text(" [crashed]:").Write();

  void* frames[kMaxFrames];
  const int n = ::backtrace(frames, kMaxFrames);
  const auto base = reinterpret_cast<uintptr_t>(__ehdr_start);
  const auto end = reinterpret_cast<uintptr_t>(_end);
  // Frame 0 is this handler.
  for (int i = 1; i < n; ++i) {
    const auto pc = reinterpret_cast<uintptr_t>(frames[i]);
    line.Text("  #").Dec(i - 1).Text(" ").Hex(pc);
    if (pc >= base && pc < end) line.Text(" exe+").Hex(pc - base);
    char symbol[256];
    // A return address points past its call; the call names the function.
    if (absl::Symbolize(reinterpret_cast<void*>(i > 1 ? pc - 1 : pc), symbol, sizeof symbol)) {
      line.Text(" ").Text(symbol);
    }
    line.Write();
  }
  if (g_core_dumps) {
    // The kernel writes the core as the signal ends the process.
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
  }
  ::_exit(2);
}

}  // namespace

void PrepareForCrashes(const CrashSettings& settings) {
  g_core_dumps = settings.core_dumps;
  if (!settings.core_dumps) {
    const struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    if (!settings.debugger) ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  }

  // Both load what they need on first use (the unwinder, the symbolizer's
  // arena and its map of this process), which a signal handler must not: use
  // them once now. The symbolizer is asked for an address that no object
  // holds, so that it sets itself up without reading the executable's symbol
  // table (over a thousand reads at every start); the handler reads it.
  void* frame[1];
  ::backtrace(frame, 1);
  char symbol[64];
  absl::Symbolize(nullptr, symbol, sizeof symbol);

  // A stack of its own for the thread that starts here, so that an overflow
  // of its stack can still be reported.
  static char alt_stack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  ::sigaltstack(&ss, nullptr);

  struct sigaction sa {};
  sa.sa_sigaction = OnFatalSignal;
  // The signal stays blocked while its handler runs: a fault inside the
  // handler ends the process at once, by the kernel's default action.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace tfplugin::server
