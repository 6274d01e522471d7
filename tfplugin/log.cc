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

bool PlainAscii(std::string_view line) {
  for (char c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u >= 0x7f) return false;
  }
  return true;
}

}  // namespace

// One line of valid UTF-8 that says only what it says: each invalid UTF-8
// sequence becomes U+FFFD, and each control character a blank (CR and LF,
// which would start a line of another level, ESC and the C1 controls, which
// steer a terminal, DEL). A tab stays.
std::string OneLine(std::string_view line) {
  if (PlainAscii(line)) return std::string(line);
  const std::string valid = ValidUtf8(std::string(line));
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(valid[i]);
    if ((u < 0x20 && u != '\t') || u == 0x7f) {
      out.push_back(' ');
    } else if (u == 0xC2 && i + 1 < valid.size() &&
               static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      out.push_back(' ');  // U+0080 to U+009F
      ++i;
    } else {
      out.push_back(valid[i]);
    }
  }
  return out;
}

void LogLine(std::string_view line) {
  std::string buf = OneLine(line);
  std::lock_guard<std::mutex> lock(LogMutex());
  if (g_sink != nullptr) {
    g_sink(buf, g_sink_ctx);
    return;
  }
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
