// In-process HTTPS test servers on port 443 of a loopback address.
//
//   tests::support::HttpsServer server("127.0.0.5");
//   server.Handle("GET", "/x", tests::support::Reply::Json(R"({"a":1})"));
//   ASSERT_TRUE(server.Start());
//   ... send to server.Url("/x") ...
//   EXPECT_EQ(server.requests().at(0).Header("Accept"), "application/json");
//
// Every server's certificate is issued for its IP address (plus any extra DNS
// names) by the process-wide test CA (see test_ca.h), which is trusted through
// SSL_CERT_FILE; a server built with `trusted = false` uses a CA nobody
// trusts. Give every test file its own range of 127.0.0.X addresses so test
// binaries can run in parallel.
#ifndef TRELVANE_TESTS_SUPPORT_HTTPS_SERVER_H_
#define TRELVANE_TESTS_SUPPORT_HTTPS_SERVER_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tests::support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string target;       // request-target as sent: raw path and query
  std::string path;         // raw path (not percent-decoded), without the query
  std::string query;        // raw query after "?", empty when there is none
  HeaderList query_params;  // decoded query pairs, in the order sent
  HeaderList headers;       // every header line received
  std::string body;         // raw body bytes

  // First value of a header (names compare without case); "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // Values of a query parameter, in order.
  std::vector<std::string> QueryValues(std::string_view name) const;
};

// What a handler answers.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";  // not sent when empty
  HeaderList headers;                             // extra headers
  bool gzip = false;  // send the body gzip-compressed with Content-Encoding: gzip
  // Wait this long before answering. Stop() cuts every wait short, so a test
  // can ask for minutes and rely on its client's time-out.
  std::chrono::milliseconds delay{0};
  // Send the headers (with the full Content-Length) and only this many body
  // bytes, then hold the connection until Stop().
  std::optional<size_t> stall_after_bytes;

  static Reply Json(std::string body, int status = 200);
  static Reply Text(std::string body, int status = 200);
  static Reply Status(int status);
  static Reply Redirect(int status, std::string location);
};

using Handler = std::function<Reply(const RecordedRequest&)>;

struct ServerOptions {
  // false: the certificate comes from a CA that the process does not trust.
  bool trusted = true;
  // Extra DNS names for the certificate (the IP is always in it).
  std::vector<std::string> dns_names;
};

class HttpsServer {
 public:
  explicit HttpsServer(std::string ip, ServerOptions options = {});
  ~HttpsServer();  // Stop()
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Answers `method` requests for exactly `path` (raw, without query). A later
  // registration for the same pair replaces the earlier one. Unregistered
  // requests get the fallback handler, by default status 404.
  void Handle(std::string method, std::string path, Handler handler);
  void Handle(std::string method, std::string path, Reply reply);
  void SetFallback(Handler handler);

  // Binds ip:443 and serves on background threads. Returns false and records
  // a test failure when the address cannot be bound.
  bool Start();
  // Ends every held or delayed answer, stops serving and joins the threads.
  // Safe to call twice.
  void Stop();

  const std::string& ip() const { return ip_; }
  // "https://<ip>" followed by `path_and_query`.
  std::string Url(std::string_view path_and_query = "") const;

  // Snapshot of every request received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;
  void ClearRequests();

 private:
  struct Impl;
  std::string ip_;
  std::unique_ptr<Impl> impl_;
};

// Accepts TCP connections on ip:443 and never reads or writes on them, so a
// client stalls in its TLS handshake.
class StallingServer {
 public:
  explicit StallingServer(std::string ip);
  ~StallingServer();
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  bool Start();  // false and a test failure when the address cannot be bound
  void Stop();
  size_t accepted() const;

 private:
  struct Impl;
  std::string ip_;
  std::unique_ptr<Impl> impl_;
};

// gzip-compresses `data` (used by Reply::gzip; offered for assertions).
std::string GzipCompress(std::string_view data);

}  // namespace tests::support

#endif  // TRELVANE_TESTS_SUPPORT_HTTPS_SERVER_H_
