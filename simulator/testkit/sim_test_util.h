// Test support for the simulator's own tests: a small seed with fixed ids,
// names and times, and a harness that starts a simulator on a loopback
// address and talks to it over HTTPS (libcurl), trusting only its CA.
#ifndef SIMULATOR_TESTKIT_SIM_TEST_UTIL_H_
#define SIMULATOR_TESTKIT_SIM_TEST_UTIL_H_

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulator/json_util.h"
#include "simulator/server.h"

namespace simulator::testkit {

// A small seed with fixed ids, names, credentials and times:
//   user admin / "test-password" in domain LOCAL;
//   vcenter vc-a.test (registered as source 100):
//     DC (101) -> host-a (102) -> vm-alpha (103), vm-beta (104)
//              -> ds-1 (105, datastore), net-1 (106, network)
//              -> folder-1 (107, VM folder) -> vm-gamma (108)
//   vcenter vc-b.test (not registered, needs user "root"/"vc-pass");
//   policy "Gold" (id "p-1"), view box "SD-1" (200); job "Job A" (300)
//   protecting 101; runs at kRun1Usecs (kFull) and kRun2Usecs, both kSuccess.
extern const char kTestSeed[];
inline constexpr int64_t kRun1Usecs = 1583389800000000;  // 2020-03-05 06:30 UTC
inline constexpr int64_t kRun2Usecs = 1583476200000000;  // 2020-03-06 06:30 UTC

struct HttpResult {
  CURLcode curl = CURLE_OK;
  long status = 0;
  std::string headers;  // the answer's header lines, as received
  std::string body;
  // The body parsed as JSON (null when it is not JSON).
  bjson::value Json() const;
};

// Starts a simulator on `address` port 443 and talks to it over HTTPS with
// libcurl, trusting only the simulator's CA.
class SimHarness {
 public:
  explicit SimHarness(std::string address, std::string seed = kTestSeed, bool log_secrets = false);
  ~SimHarness();

  // Empty when the simulator started; otherwise the reason.
  const std::string& start_error() const { return start_error_; }
  Simulator& sim() { return *sim_; }

  // A request to the API base path + `path` (which may carry a query). With
  // `token` the Authorization header of a fresh login is sent.
  HttpResult Api(const std::string& method, const std::string& path,
                 std::optional<std::string> body = std::nullopt, bool token = true,
                 const std::vector<std::string>& headers = {}, long timeout_ms = 10000);
  // A request to the admin endpoints (path starts with /simulator/).
  HttpResult Admin(const std::string& method, const std::string& path,
                   std::optional<std::string> body = std::nullopt);
  // A request to any path of the server.
  HttpResult Raw(const std::string& method, const std::string& path,
                 std::optional<std::string> body, const std::vector<std::string>& headers,
                 long timeout_ms = 10000);

  std::string Token();
  void Settings(const std::string& json_patch);

 private:
  std::string base_;
  std::string ca_file_;
  std::string token_;
  std::string start_error_;
  std::unique_ptr<Simulator> sim_;
};

}  // namespace simulator::testkit

#endif  // SIMULATOR_TESTKIT_SIM_TEST_UTIL_H_
