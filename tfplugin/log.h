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

// Writes `line` and a newline to standard error (or the sink a test set), as
// one line of valid UTF-8 whatever it holds: an invalid UTF-8 sequence
// becomes U+FFFD, a control character (CR, LF, ESC, the C1 controls, DEL, all
// but the tab) a blank, so that a text from outside (a name the cluster
// chose, an answer) can neither start a line of its own nor steer the
// terminal that shows the host's log.
void LogLine(std::string_view line);

// `line` as LogLine writes it: valid UTF-8, each control character but the
// tab a blank. For other texts from outside that must stay on one line and
// must not steer a terminal, such as a diagnostic's detail.
std::string OneLine(std::string_view line);

template <typename... Args>
void Logf(const absl::FormatSpec<Args...>& fmt, const Args&... args) {
  LogLine(absl::StrFormat(fmt, args...));
}

// Whether the host shows this plug-in's TRACE lines, from the two variables
// the host's environment hands down (empty when unset): TF_LOG_PROVIDER
// when set, else TF_LOG. The host logs nothing when the level is empty,
// filters at DEBUG, INFO, WARN, ERROR and OFF (any letter case), and takes
// every other value (TRACE, JSON, 1, ...) as TRACE.
bool HostLogsTrace(std::string_view tf_log_provider, std::string_view tf_log);

// Redirects log lines (nullptr: back to standard error). For tests; the sink
// is called under the logger's lock.
using LogSink = void (*)(std::string_view line, void* ctx);
void SetLogSinkForTesting(LogSink sink, void* ctx);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_LOG_H_
