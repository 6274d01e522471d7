// A TLS server that answers requests in chosen bad ways, as a broken or
// hostile cluster would: answers too large, packed or unpacked; lengths that
// lie; bodies that drip or never end; no answer at all; redirects to where a
// request must not go; headers without end; text that is not UTF-8 or holds
// control characters; refusals that echo the request and its secrets.
//
//   tests::support::BadAnswerServer server("127.41.0.5", {.big_bytes = 8 << 20});
//   server.Answer("gzip bomb");
//   ASSERT_TRUE(server.Start());
//   ... send to server.Url("/x") ...
//
// The answers are written byte by byte, below any HTTP library, so they can
// be as wrong as wanted. Every kind is one row of BadAnswerModes(): a name
// and the function that writes the answer through an AnswerWriter. A new
// kind of bad answer is a new row there, and the tests that run every row
// pick it up by name.
//
// The certificate comes from the process-wide test CA (test_ca.h), as for
// HttpsServer; the server listens on port 443 of its address.
#ifndef TRELVANE_TESTS_SUPPORT_BAD_ANSWERS_H_
#define TRELVANE_TESTS_SUPPORT_BAD_ANSWERS_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/https_server.h"

namespace tests::support {

struct BadAnswerOptions {
  // The size of whatever a mode makes large: an oversized body, the unpacked
  // size of a gzip bomb, a header line without end.
  size_t big_bytes = size_t{64} << 20;
  // Between two bytes of a dripping body.
  std::chrono::milliseconds drip_interval{50};
  // The host (an address) a redirect to another host points to; set it
  // for that mode.
  std::string other_host = {};
  // Requests answered well, by "METHOD /path" (the path without its query):
  // status 200 with this JSON body. Every other request gets the bad answer.
  std::map<std::string, std::string> good_answers = {};
  // What an echoing answer writes back besides the request itself (the
  // secrets a test sent), each in every form a text may carry it in: as
  // written, JSON-escaped once and twice, URL-encoded.
  std::vector<std::string> echoed = {};
  // Called once a bad answer begins, on the thread that writes it.
  std::function<void(const RecordedRequest&)> on_bad_answer = {};
};

// What a mode writes with, for one request.
class AnswerWriter {
 public:
  virtual ~AnswerWriter() = default;
  virtual const RecordedRequest& request() const = 0;
  virtual const BadAnswerOptions& options() const = 0;
  virtual const std::string& host() const = 0;  // the server's own address
  // Sends `bytes`; false once the client has gone or the server stops.
  virtual bool Write(std::string_view bytes) = 0;
  // Waits `d`; false, at once, when the server stops first.
  virtual bool Pause(std::chrono::milliseconds d) = 0;
};

struct BadAnswerMode {
  std::string_view name;
  // Writes the answer; the connection closes when it returns.
  void (*answer)(AnswerWriter& out);
};

// Every kind of bad answer, one row each.
std::span<const BadAnswerMode> BadAnswerModes();

class BadAnswerServer {
 public:
  explicit BadAnswerServer(std::string ip, BadAnswerOptions options = {});
  ~BadAnswerServer();  // Stop()
  BadAnswerServer(const BadAnswerServer&) = delete;
  BadAnswerServer& operator=(const BadAnswerServer&) = delete;

  // Answers with the row of BadAnswerModes() named `mode` (a test failure
  // names an unknown one). Takes effect for the requests that follow.
  void Answer(std::string_view mode);

  // Binds ip:443 and serves on background threads; false and a test failure
  // when the address cannot be bound.
  bool Start();
  // Ends every answer in progress (its pauses end at once), stops serving
  // and joins the threads. Safe to call twice.
  void Stop();

  const std::string& ip() const { return ip_; }
  std::string Url(std::string_view path_and_query = "") const;
  // Every request read so far, in arrival order.
  std::vector<RecordedRequest> requests() const;

 private:
  struct Impl;
  std::string ip_;
  std::unique_ptr<Impl> impl_;
};

// A gzip stream that unpacks to `unpacked` zero bytes, about a thousandth of
// that long, made without compressing anything that large.
std::string GzipBomb(size_t unpacked);

}  // namespace tests::support

#endif  // TRELVANE_TESTS_SUPPORT_BAD_ANSWERS_H_
