// Logging to standard error for the host to collect: one whole line per
// message, written with a single write so concurrent lines never interleave.
// A line starts with its level tag ("[INFO] ...") when it has one; the host
// adds its own timestamp, so none is written here.
#ifndef TRELVANE_TFPLUGIN_LOG_H_
#define TRELVANE_TFPLUGIN_LOG_H_

#include <string>
#include <string_view>

#include "absl/strings/str_format.h"

namespace tfplugin {

// Writes `line` and a newline to standard error (or the sink a test set).
void LogLine(std::string_view line);

template <typename... Args>
void Logf(const absl::FormatSpec<Args...>& fmt, const Args&... args) {
  LogLine(absl::StrFormat(fmt, args...));
}

// Redirects log lines (nullptr: back to standard error). For tests; the sink
// is called under the logger's lock.
using LogSink = void (*)(std::string_view line, void* ctx);
void SetLogSinkForTesting(LogSink sink, void* ctx);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_LOG_H_
