// What a crash leaves behind. The plug-in holds the passwords and tokens of
// every provider block in its memory, so a crash must not write that memory
// to disk: core dumps are off and the process cannot be read by another one
// of the same user (not dumpable, no ptrace attach). A fatal signal instead
// prints a short trace to standard error, which the host logs (and shows,
// as it shows the trace of any plug-in that crashed), and ends the process
// with status 2.
#ifndef TRELVANE_TFPLUGIN_SERVER_CRASH_H_
#define TRELVANE_TFPLUGIN_SERVER_CRASH_H_

namespace tfplugin::server {

struct CrashSettings {
  // Leave core dumps to the environment (ulimit -c, the kernel's
  // core_pattern) and the process dumpable; a fatal signal still prints its
  // trace and then ends the process by that signal, so that the kernel can
  // write the core. For debugging a crash only.
  bool core_dumps = false;
  // Keep the process dumpable so that a debugger can attach to it, while
  // core dumps stay off (debug mode, started by a developer for a debugger).
  bool debugger = false;
};

// Applies `settings` to this process and installs the handler of SIGSEGV,
// SIGBUS, SIGILL, SIGFPE and SIGABRT. Call once at start, before any thread
// is made. The trace is written with write(2) only: its first line is
//   fatal error: SIGSEGV: segmentation violation
// then the signal's code, the faulting address and the thread, then one line
// per frame with its address, its offset in the executable (which an
// unstripped copy of the same build resolves) and its function where the
// executable still holds symbols.
void PrepareForCrashes(const CrashSettings& settings);

}  // namespace tfplugin::server

#endif  // TRELVANE_TFPLUGIN_SERVER_CRASH_H_
