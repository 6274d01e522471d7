/*
 * Gives tests a running simulator and a way to send it HTTP requests. The constructor starts the
 * simulator from a JSON seed and writes its CA certificate to a temporary file, which each request
 * then uses to verify the server. Requests funnel into one libcurl routine: API calls add a base
 * path and a bearer token, while admin calls go to their path unchanged. The token comes from one
 * login and is shared by later calls. A test has to look at the start error before sending
 * anything, because the base URL and the CA file exist only after a successful start.
 */
#include "simulator/testkit/sim_test_util.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace simulator::testkit {

// Token() logs in as admin with test-password, so a seed without that user yields no token. Nodes
// under vc-b.test carry no ids, unlike those of vc-a.test. The two runs start 86,400,000,000
// microseconds apart, exactly one day, and must stay equal to kRun1Usecs and kRun2Usecs.
const char kTestSeed[] = R"({
  "cluster": {"name": "test-cluster", "clusterType": "kVirtualRobo"},
  "users": [{"username": "admin", "password": "test-password", "domain": "LOCAL",
             "privileges": ["kClusterView"]}],
  "settings": {"runQueries": 2, "restoreQueries": 2, "runCancelQueries": 1,
               "restoreCancelQueries": 1},
  "vcenters": [
    {"endpoint": "vc-a.test", "children": [
      {"id": 101, "name": "DC", "type": "kDatacenter", "children": [
        {"id": 102, "name": "host-a", "type": "kHostSystem", "children": [
          {"id": 103, "name": "vm-alpha", "type": "kVirtualMachine"},
          {"id": 104, "name": "vm-beta", "type": "kVirtualMachine"}]},
        {"id": 105, "name": "ds-1", "type": "kDatastore"},
        {"id": 106, "name": "net-1", "type": "kNetwork"},
        {"id": 107, "name": "folder-1", "type": "kFolder", "folderType": "kVMFolder",
         "children": [{"id": 108, "name": "vm-gamma", "type": "kVirtualMachine"}]}]}]},
    {"endpoint": "vc-b.test", "name": "vCenter B", "username": "root", "password": "vc-pass",
     "children": [{"name": "DC-B", "type": "kDatacenter", "children": [
        {"name": "vm-b1", "type": "kVirtualMachine"}]}]}
  ],
  "sources": [{"id": 100, "endpoint": "vc-a.test", "username": "administrator"}],
  "policies": [{"id": "p-1", "name": "Gold"}, {"id": "p-2", "name": "Silver & Co"}],
  "viewBoxes": [{"id": 200, "name": "SD-1"}, {"id": 201, "name": "SD 2", "clusterPartitionId": 4}],
  "jobs": [{"id": 300, "name": "Job A", "policyId": "p-1", "viewBoxId": 200,
            "parentSourceId": 100, "sourceIds": [101], "environment": "kVMware"}],
  "runs": [{"jobId": 300, "startTimeUsecs": 1583389800000000, "runType": "kFull"},
           {"jobId": 300, "startTimeUsecs": 1583476200000000}],
  "nextId": 1000
})";

namespace {

// libcurl may deliver one body in several pieces, so this appends. Returning anything but the full
// byte count would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

}  // namespace

bjson::value HttpResult::Json() const {
  boost::system::error_code ec;
  bjson::parse_options opt;
  // Boost.JSON stops at 32 levels by default, which a deeply nested source tree can exceed.
  opt.max_depth = 4096;
  bjson::value v = bjson::parse(body, ec, bjson::storage_ptr(), opt);
  // A body that fails to parse and a body that is literally null look the same to the caller.
  return ec ? bjson::value() : v;
}

SimHarness::SimHarness(std::string address, std::string seed, bool log_secrets) {
  Options opt;
  opt.address = address;
  opt.seed_text = std::move(seed);
  opt.log_secrets = log_secrets;
  opt.threads = 16;
  sim_ = std::make_unique<Simulator>(opt);
  if (auto err = sim_->Start()) {
    // Returning here leaves base_ and ca_file_ empty, so the destructor has no file to remove.
    start_error_ = *err;
    return;
  }
  base_ = sim_->url();
  char tmpl[] = "/tmp/trelvane-sim-ca-XXXXXX";
  int fd = mkstemp(tmpl);
  // mkstemp replaces the X characters in place, so the name is final only after the call.
  ca_file_ = tmpl;
  std::string pem = sim_->ca_pem();
  if (fd >= 0) {
    ssize_t n = write(fd, pem.data(), pem.size());
    (void)n;
    close(fd);
  }
}

SimHarness::~SimHarness() {
  sim_->Stop();
  if (!ca_file_.empty()) std::remove(ca_file_.c_str());
}

HttpResult SimHarness::Raw(const std::string& method, const std::string& path,
                           std::optional<std::string> body, const std::vector<std::string>& headers,
                           long timeout_ms) {
  HttpResult out;
  CURL* h = curl_easy_init();
  std::string url = base_ + path;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO, ca_file_.c_str());
  // Replaces only the verb: POSTFIELDS below would otherwise turn every request with a body into a
  // POST.
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &out.headers);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Closes the connection after the answer, so no request leans on an earlier one's connection.
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_slist* list = nullptr;
  for (const std::string& hd : headers) list = curl_slist_append(list, hd.c_str());
  if (body) {
    list = curl_slist_append(list, "Content-Type: application/json; charset=utf-8");
    // libcurl keeps this pointer without copying, so body must outlive curl_easy_perform. The
    // explicit size lets the body contain NUL bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  out.curl = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
  // The handle refers to the list during the transfer, so it is freed only afterwards.
  curl_slist_free_all(list);
  curl_easy_cleanup(h);
  return out;
}

// Logs in on first use and caches the token. A failed login leaves it empty, so the next call
// tries again. It goes through Raw because Api would call back into Token.
std::string SimHarness::Token() {
  if (token_.empty()) {
    HttpResult r = Raw("POST", std::string(kApiBase) + "/public/accessTokens",
                       R"({"password":"test-password","username":"admin"})", {});
    bjson::value v = r.Json();
    if (v.is_object() && v.get_object().contains("accessToken")) {
      token_ = std::string(v.get_object().at("accessToken").get_string());
    }
  }
  return token_;
}

HttpResult SimHarness::Api(const std::string& method, const std::string& path,
                           std::optional<std::string> body, bool token,
                           const std::vector<std::string>& headers, long timeout_ms) {
  std::vector<std::string> all = headers;
  if (token) all.push_back("Authorization: Bearer " + Token());
  return Raw(method, std::string(kApiBase) + path, std::move(body), all, timeout_ms);
}

HttpResult SimHarness::Admin(const std::string& method, const std::string& path,
                             std::optional<std::string> body) {
  return Raw(method, path, std::move(body), {});
}

// The answer is dropped; a test that needs the status calls Admin directly.
void SimHarness::Settings(const std::string& json_patch) {
  Admin("PUT", "/simulator/settings", json_patch);
}

}  // namespace simulator::testkit
