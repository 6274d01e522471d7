// The HTTPS request layer: one method, URL, header map and body in; one
// exchange over a connection of its own; status, headers and body out.
//
//   unirest::Request request = unirest::Post(url, {{"accept", "application/json"}},
//                                            unirest::Body::Json(R"({"a":1})"));
//   apihelper::Result<unirest::Response> answer = unirest::AsString(request, /*skip_ssl=*/false);
//
// The layer judges no status (every status that arrives is returned), logs
// nothing and retries nothing. Requests share nothing but the trusted roots,
// parsed once and only read (trust_store.h), so any number may run at once on
// different threads.
#ifndef TRELVANE_UNIREST_UNIREST_H_
#define TRELVANE_UNIREST_UNIREST_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apihelper/error.h"
#include "apihelper/value.h"

namespace unirest {

enum class HttpMethod : int { kGet = 1, kPost = 2, kPut = 3, kPatch = 4, kDelete = 5 };

// "GET", "POST", "PUT", "PATCH", "DELETE"; any other value gives "GET".
std::string_view ToString(HttpMethod method);

// The error an operation returns when its record body cannot be encoded.
inline constexpr char kInvalidJsonError[] = "Invalid JSON in the query";

// A request body.
class Body {
 public:
  enum class Kind { kJson, kString, kForm };

  // JSON text already encoded by the records layer. Sent with Content-Length
  // and Content-Type "application/json; charset=utf-8".
  static Body Json(std::string text);
  // Bytes sent unchanged, with Content-Length and no Content-Type.
  static Body String(std::string bytes);
  // Form fields; each field's first value (the first element of a list) is
  // sent through apihelper::ToString. URL-encoded with Content-Type
  // "application/x-www-form-urlencoded", or multipart/form-data when a field
  // is named "[file]": that field becomes a file part named "file" with file
  // name "file_encode", the others plain parts.
  static Body Form(apihelper::Params fields);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }            // kJson, kString
  const apihelper::Params& fields() const { return fields_; }  // kForm

 private:
  Body(Kind kind, std::string text, apihelper::Params fields)
      : kind_(kind), text_(std::move(text)), fields_(std::move(fields)) {}
  Kind kind_;
  std::string text_;
  apihelper::Params fields_;
};

// Settings of the transport that is made for one request alone.
struct Transport {
  // From the end of the TCP connect to the end of the TLS handshake. Connecting
  // itself is bounded only by the operating system.
  std::chrono::milliseconds tls_handshake_timeout{std::chrono::seconds(2)};
  // From the request being fully sent to the answer's headers being read.
  std::chrono::milliseconds response_header_timeout{std::chrono::seconds(300)};
  // The progress rule. From the first byte of the answer on (its status line),
  // every next `min_progress_bytes` of it, header lines and body bytes as they
  // come over the wire, must arrive within `progress_window` of the last,
  // until the answer is complete; an answer that comes slower than that ends
  // as stalled. There is no limit on the whole exchange, only on one that
  // makes no real progress.
  std::chrono::milliseconds progress_window{std::chrono::seconds(60)};
  size_t min_progress_bytes = 1024;
  // Largest answer body the exchange reads, counted as unpacked when it
  // comes gzip-compressed: one that announces more is refused before its
  // body is read, one that brings more ends as soon as it passes the limit,
  // and the rest is never read. `answer_limit_note` says in the error what
  // the limit is for ("the limit for a single record"); it must outlive
  // the request (a literal).
  size_t max_answer_bytes = size_t{1} << 30;
  std::string_view answer_limit_note = "the limit of this request";
  // Largest header section of one answer, its status line included.
  size_t max_header_bytes = size_t{64} << 10;
  // Redirects followed in a row; the next one ends the exchange with an error.
  int max_redirects = 10;
  // Host names pinned to addresses instead of asking the resolver (tests use
  // this to reach loopback servers under DNS names).
  std::map<std::string, std::string> host_addresses;
};

// Cancelling requests in flight. Every request polls the check (on its own
// thread, before each hop is sent and about every 100 ms while it runs);
// once it returns true, the request ends with an error that says it was
// cancelled, without waiting for the rest of its answer, and requests that
// start afterwards fail before sending anything. nullptr (the default)
// never cancels. A process sets it once, before its first request.
using CancelCheck = bool (*)();
void SetCancelCheck(CancelCheck check);

// Every request built by Get/Post/Put/Patch/Delete starts with a copy of
// `*transport`; null restores the built-in settings above. Only tests set
// one: a test that loads the machine on purpose (50 clients at once under a
// sanitizer) stretches the handshake time-out there, which would otherwise
// measure how busy the machine is rather than what the client does. Set it
// while no request is being built.
void SetDefaultTransportForTesting(const Transport* transport);

// One prepared exchange. Built by Get/Post/Put/Patch/Delete, sent once.
struct Request {
  Transport transport;
  HttpMethod httpMethod = HttpMethod::kGet;
  std::string url;            // full URL, already cleaned
  apihelper::Params headers;  // name -> value of any kind (see ToString)
  std::optional<Body> body;   // none: no body
};

Request Get(std::string url, apihelper::Params headers);
Request Post(std::string url, apihelper::Params headers, std::optional<Body> body);
Request Put(std::string url, apihelper::Params headers, std::optional<Body> body);
Request Patch(std::string url, apihelper::Params headers, std::optional<Body> body);
Request Delete(std::string url, apihelper::Params headers, std::optional<Body> body);

// Spare bytes always allocated after the answer body, so that a JSON parser
// that reads ahead in blocks can parse RawBody in place.
inline constexpr size_t kBodyPadding = 64;

// Makes `body` hold at least `capacity` bytes without reallocating: when it
// has to grow, its capacity becomes exactly `capacity` (a string's own
// reserve may double it). Throws what reserve throws.
//
// The buffer is not asked to be backed by transparent huge pages, although a
// huge page fills a large answer several times faster than 4 KiB pages do
// when the kernel has one at hand: when it has none, the fault waits until it
// has compacted memory for one, or, in a virtual machine that hands free
// memory back to its host in 2 MiB blocks, until the host has backed the page
// anew, 4 KiB at a time. Either turns one read in a few into one several
// times slower. 4 KiB pages come from the small free blocks the kernel keeps
// at hand, and cost the same every time.
void ReserveBody(std::string& body, size_t capacity);

// One answer.
struct Response {
  int64_t Code = 0;
  // The whole answer body (unpacked when it came gzip-compressed).
  // Guarantee: RawBody.capacity() >= RawBody.size() + kBodyPadding, also in
  // copies.
  std::string RawBody;
  // The same bytes as text. To keep a single copy of large answers this is a
  // read-only alias of RawBody, not a second buffer: it always reads what
  // RawBody holds, in copies too.
  const std::string& Body;
  // Header names in canonical form ("Content-Type"), values in arrival order.
  std::map<std::string, std::vector<std::string>> Headers;

  Response() : Body(RawBody) {}
  Response(const Response& other);
  Response(Response&& other) noexcept;
  Response& operator=(const Response& other);
  Response& operator=(Response&& other) noexcept;
};

// The platform answer of one exchange, before it becomes a Response.
struct HttpAnswer {
  int64_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string body;                                          // padded as Response::RawBody
  bool unpacked = false;  // the body arrived gzip-compressed and was unpacked
};

// Sends `request` and reads the whole answer. Returns the HTTP client's
// error for any transport failure: connection, TLS (certificate checks
// included unless `skip_ssl`), time-outs, a stalled answer, an answer or
// header section over its limit, cancellation, a refused redirect, a body
// that cannot be held in memory. Unless `skip_ssl`, a trusted-roots file that
// cannot be loaded fails the request before anything is sent. A failure
// after the final answer's status line said 200..206 is marked accepted
// (apihelper::Error::accepted): the server took the request, and may have
// carried it out, although its answer could not be read whole.
//
// Redirects (301, 302, 303, 307, 308 with a Location) are followed, at most
// `max_redirects` in a row: 301, 302 and 303 with GET and no body, 307 and
// 308 with the same method and body. A redirect from https to any other
// scheme is refused, and so is a 307 or 308 to another scheme, host or port,
// since it would resend the body there: the error names the refused target,
// its user name and password masked. The headers go along, except that
// Authorization and cookies are kept only over https to the first host of
// the chain or its subdomains; once dropped they stay dropped.
apihelper::Result<HttpAnswer> PerformRequest(const Request& request, bool skip_ssl);

// Turns an answer into a Response (status, body without a copy, headers with
// canonical names; Content-Encoding and Content-Length are left out of an
// unpacked answer's headers since they describe the packed bytes).
Response NewBinaryResponse(HttpAnswer answer);

// PerformRequest, then NewBinaryResponse.
apihelper::Result<Response> AsString(const Request& request, bool skip_ssl);

// "user-agent" -> "User-Agent": the first letter and every letter after a
// hyphen upper case, the rest lower case. A name holding a byte that is not
// allowed in header names is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// The header lines and body bytes that go on the wire for `request`:
// body encoding first (Content-Type; Content-Length, which POST, PUT and
// PATCH send as 0 without a body), then every header whose ToString text is
// not empty, under its canonical name, replacing what the body encoding set.
// Content-Length, Host and Transfer-Encoding stay the transport's own. A
// header name or value that could break the message framing is refused.
struct WireRequest {
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;  // canonical names, no duplicates
  std::optional<std::string> body;
};
apihelper::Result<WireRequest> EncodeRequest(const Request& request);

}  // namespace unirest

#endif  // TRELVANE_UNIREST_UNIREST_H_
