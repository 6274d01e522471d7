// Fault injection: rules that make chosen API requests fail, stall or answer
// oddly (a status and body, a malformed or truncated body, a closed
// connection, a delay), and TLS handshakes that are accepted and then held.
// Rules are matched in the order they were added, each for as many requests
// as it says; every wait ends at Shutdown, so a stopped simulator never
// leaves a request or a handshake hanging.
#ifndef SIMULATOR_FAULTS_H_
#define SIMULATOR_FAULTS_H_

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/http_target.h"
#include "simulator/json_util.h"

namespace simulator {

// What an injected fault does to one request.
struct FaultAction {
  enum class Kind {
    kPass,       // only the delay, then the request is served as usual
    kRespond,    // answer with `status` and `body`
    kMalformed,  // answer `status` with a body that is not valid JSON
    kTruncate,   // declare a longer Content-Length than is sent, then close
    kClose,      // close the connection without answering
    kDrip,       // answer `status`, then the body one byte per `drip_ms`
  };
  Kind kind = Kind::kPass;
  int status = 200;
  // Shared by every answer of the rule: a body of many megabytes is built
  // once and never copied per request.
  std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
  std::string content_type = "application/json";
  // Extra headers of the answer (a redirect's Location).
  std::vector<std::pair<std::string, std::string>> headers;
  int64_t delay_ms = 0;
  int64_t drip_ms = 1000;
  // Serve the request first, so that it takes effect (a create creates),
  // and only then answer as the rule says: a cluster that did the work but
  // answered oddly.
  bool serve = false;
};

// Fault rules per operation, matched in the order they were added:
//   {"method": "GET", "path": "/public/protectionRuns", "action": "respond",
//    "status": 503, "body": {...}, "delayMs": 0, "times": 2, "skip": 0}
// `path` is relative to the API base (the base may be included) with {name}
// segments, or ends in "*" for a prefix. `method` absent or "*" matches any.
// `times` absent means until cleared; `skip` lets that many matching requests
// through before the rule starts to bite. `"serve": true` serves the request
// before the rule's answer replaces the usual one (not with "pass"). Instead of `body`,
// `bodyBase64` gives the body's bytes in base64 (for bytes that are not UTF-8), and a large answer
// can be described by `repeatBody` {"head", "item", "times", "tail"}: head, then `times` copies of
// item separated by commas, then tail. `headers` {"Location": "..."} adds headers to the answer;
// "action": "drip" sends the head at once and the body one byte per `dripMs` (default 1000).
//
// Also holds the handshake stall: the next N TLS connections are accepted and
// never answered until released, the hold time passes, or Shutdown.
//
// Thread safe.
class FaultSet {
 public:
  // Adds one rule or an array of rules; on error nothing is added.
  std::optional<std::string> Add(const bjson::value& rules);
  void Clear();
  bjson::array List() const;

  // The action for a request, consuming one use of the first matching rule.
  std::optional<FaultAction> Take(std::string_view method, std::string_view api_path);

  void StallNext(int64_t connections, int64_t hold_ms);
  // Called during a handshake: blocks while this connection is to be
  // stalled. Returns at once when no stall is pending.
  void MaybeStall();
  void ReleaseStalls();
  int64_t stalled_now() const;

  // Waits `ms` unless Shutdown comes first; false when it did.
  bool Sleep(int64_t ms);
  void Shutdown();

 private:
  struct Rule {
    std::string method;
    std::string path;
    bool prefix = false;
    std::optional<PathPattern> pattern;
    FaultAction action;
    int64_t times = -1;
    int64_t skip = 0;
    bjson::object text;
  };
  static std::expected<Rule, std::string> Parse(const bjson::value& v);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Rule> rules_;
  int64_t stall_pending_ = 0;
  int64_t stall_hold_ms_ = 30000;
  int64_t stalled_now_ = 0;
  uint64_t release_epoch_ = 0;
  bool shutdown_ = false;
};

}  // namespace simulator

#endif  // SIMULATOR_FAULTS_H_
