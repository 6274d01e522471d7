#include "tfplugin/log.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "absl/strings/match.h"
#include "tfplugin/str.h"

namespace tfplugin {
namespace {

std::mutex& LogMutex() {
  static std::mutex mu;
  return mu;
}

LogSink g_sink = nullptr;
void* g_sink_ctx = nullptr;

// Writes all of `data` to fd 2. A short write (pipe full, signal) continues
// where it stopped; the mutex keeps other lines out meanwhile.
void WriteAll(const std::string& data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // Nowhere left to report a failing stderr.
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void LogLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(LogMutex());
  if (g_sink != nullptr) {
    g_sink(line, g_sink_ctx);
    return;
  }
  std::string buf;
  buf.reserve(line.size() + 1);
  buf.append(line);
  buf.push_back('\n');
  WriteAll(buf);
}

bool HostLogsTrace(std::string_view tf_log_provider, std::string_view tf_log) {
  std::string_view level = tf_log_provider.empty() ? tf_log : tf_log_provider;
  if (level.empty()) return false;
  for (std::string_view filtered : {"DEBUG", "INFO", "WARN", "ERROR", "OFF"}) {
    if (absl::EqualsIgnoreCase(Sv(level), Sv(filtered))) return false;
  }
  return true;
}

void SetLogSinkForTesting(LogSink sink, void* ctx) {
  std::lock_guard<std::mutex> lock(LogMutex());
  g_sink = sink;
  g_sink_ctx = ctx;
}

}  // namespace tfplugin
