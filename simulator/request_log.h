// The log of the API requests the simulator received: the newest 100000 in
// memory for the admin endpoint and, when a file is given, every one as a
// JSON line. Tokens and secret body members are redacted before an entry is
// stored anywhere, unless the simulator was started to log them.
#ifndef SIMULATOR_REQUEST_LOG_H_
#define SIMULATOR_REQUEST_LOG_H_

#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/json_util.h"

namespace simulator {

// One received API request, as a client sent it.
struct LoggedRequest {
  std::string method;
  std::string raw_path;
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The log of API requests: kept in memory (the newest 100000) for the admin
// endpoint and, when a file is opened, appended to it as JSON lines.
//
// Unless `log_secrets` is set, the token in the Authorization header and the
// values of secret body members (passwords, CA certificate, keys) are
// replaced by "<redacted>" before an entry is stored anywhere; such entries
// carry "redacted": true. Thread safe.
class RequestLog {
 public:
  explicit RequestLog(bool log_secrets) : log_secrets_(log_secrets) {}

  std::optional<std::string> OpenFile(const std::string& path);
  void Record(const LoggedRequest& r);
  bjson::array Entries() const;
  void Clear();

 private:
  bjson::object Entry(const LoggedRequest& r) const;

  const bool log_secrets_;
  mutable std::mutex mu_;
  std::deque<bjson::object> entries_;
  uint64_t seq_ = 0;
  std::ofstream file_;
};

// Replaces the values of secret members anywhere in `v`; true if any was.
bool RedactSecrets(bjson::value& v);

}  // namespace simulator

#endif  // SIMULATOR_REQUEST_LOG_H_
