// Request constructors and the encoding of bodies and headers.
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "apihelper/url.h"
#include "unirest/unirest.h"

namespace unirest {
namespace {

using apihelper::Fail;
using apihelper::Result;

// Turns a Request into the method, header list and body bytes of a WireRequest; nothing is sent
// here. The verb functions fill a Request through Make, and the Body factories tag a payload with
// its kind, which EncodeRequest later uses to choose the encoding and the content type.
// EncodeRequest writes the headers it derives from the body first and then lays the request's own
// headers over them, so the order of those steps decides who wins. The state shared between calls
// is the default transport pointer, which Make copies from.
constexpr char kJsonContentType[] = "application/json; charset=utf-8";

// The release store and the acquire load in Make form a pair: a thread that sees the pointer also
// sees the transport it points to as it was when stored. While it is null, Make leaves the
// request's transport as constructed.
std::atomic<const Transport*> default_transport{nullptr};

Request Make(HttpMethod method, std::string url, apihelper::Params headers,
             std::optional<Body> body) {
  Request r;
  if (const Transport* t = default_transport.load(std::memory_order_acquire)) r.transport = *t;
  r.httpMethod = method;
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.body = std::move(body);
  return r;
}

// Spelled out in ASCII ranges so that the locale has no say and bytes from 0x80 up fail. The
// string_view ends before the literal's terminator, so a NUL byte is not found in it either.
bool IsTokenChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A value may hold visible bytes, blanks and tabs, but no control bytes: a
// CR or LF would end the header line and let the value inject its own lines.
bool IsValidHeaderValue(std::string_view v) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and the test
  // against 0x20 would refuse UTF-8 text.
  return std::none_of(v.begin(), v.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

// The first value of a form field: the first element of a list, else the
// value itself; none when the list has no elements.
std::optional<apihelper::Value> FirstValue(const apihelper::Value& v) {
  // A list whose item pointer is null counts as empty. One level is unwrapped: a list inside a
  // list comes back as it is.
  if (const auto* l = std::get_if<apihelper::List>(&v.kind())) {
    if (!l->items || l->items->empty()) return std::nullopt;
    return l->items->front();
  }
  if (const auto* l = std::get_if<apihelper::StringList>(&v.kind())) {
    if (l->items.empty()) return std::nullopt;
    return apihelper::Value(l->items.front());
  }
  if (const auto* l = std::get_if<apihelper::Int64List>(&v.kind())) {
    if (l->items.empty()) return std::nullopt;
    return apihelper::Value(l->items.front());
  }
  return v;
}

// Keeps a field name inside the quoted string of its Content-Disposition line: a"b becomes a\"b.
std::string EscapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A fresh multipart boundary; nullopt when the random generator fails (a
// boundary that is not random could occur in the fields).
std::optional<std::string> RandomBoundary() {
  // 30 bytes give 60 hex digits, within the 70 characters that MIME allows a boundary, and hex
  // digits need no quoting in the Content-Type header.
  unsigned char bytes[30];
  // RAND_bytes reports failure as 0 or -1, so the result is compared with 1 and not tested for
  // being non-zero.
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

// Encodes a form body; returns the bytes and sets `content_type`, or nullopt
// when no multipart boundary could be made.
std::optional<std::string> EncodeForm(const apihelper::Params& fields, std::string* content_type) {
  // The presence of this key alone selects multipart, even when its value is an empty list.
  const auto file = fields.find("[file]");
  if (file == fields.end()) {
    std::string out;
    for (const auto& [name, value] : fields) {
      std::optional<apihelper::Value> first = FirstValue(value);
      if (!first) continue;
      // A written field leaves at least its '=' in the output, so this holds from the second
      // written field on, even if the first had an empty name. Skipped fields come before this
      // test and so leave no stray '&'.
      if (!out.empty()) out.push_back('&');
      out.append(apihelper::QueryEscape(name));
      out.push_back('=');
      out.append(apihelper::QueryEscape(apihelper::ToString(*first, "")));
    }
    *content_type = "application/x-www-form-urlencoded";
    return out;
  }
  const std::optional<std::string> made = RandomBoundary();
  if (!made) return std::nullopt;
  const std::string& boundary = *made;
  std::string out;
  // Writes one part. extra_header must be empty or end in CRLF, because the CRLF appended after it
  // is the blank line that separates headers from data.
  auto part = [&](std::string_view disposition, std::string_view extra_header,
                  std::string_view data) {
    out.append("--").append(boundary).append("\r\n");
    out.append("Content-Disposition: form-data; ").append(disposition).append("\r\n");
    out.append(extra_header);
    out.append("\r\n");
    out.append(data);
    out.append("\r\n");
  };
  // An empty list still produces a file part, with no content, whereas the other fields are
  // dropped in that case.
  std::optional<apihelper::Value> file_value = FirstValue(file->second);
  part("name=\"file\"; filename=\"file_encode\"", "Content-Type: application/octet-stream\r\n",
       file_value ? apihelper::ToString(*file_value, "") : "");
  for (const auto& [name, value] : fields) {
    if (name == "[file]") continue;
    std::optional<apihelper::Value> first = FirstValue(value);
    if (!first) continue;
    part("name=\"" + EscapeQuotes(name) + "\"", "", apihelper::ToString(*first, ""));
  }
  out.append("--").append(boundary).append("--\r\n");
  *content_type = "multipart/form-data; boundary=" + boundary;
  return out;
}

// Replaces in place or appends, so the list holds a name once. Names are compared byte for byte,
// so callers must pass them in canonical form.
void SetHeader(std::vector<std::pair<std::string, std::string>>* headers, std::string name,
               std::string value) {
  for (auto& [n, v] : *headers) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  headers->emplace_back(std::move(name), std::move(value));
}

}  // namespace

// Values outside the enumeration, such as 0 or 6, also give GET.
std::string_view ToString(HttpMethod method) {
  switch (method) {
    case HttpMethod::kPost:
      return "POST";
    case HttpMethod::kPut:
      return "PUT";
    case HttpMethod::kPatch:
      return "PATCH";
    case HttpMethod::kDelete:
      return "DELETE";
    case HttpMethod::kGet:
    default:
      return "GET";
  }
}

Body Body::Json(std::string text) { return Body(Kind::kJson, std::move(text), {}); }
// Carries no content type of its own; the caller names one in the request's headers if it is
// wanted.
Body Body::String(std::string bytes) { return Body(Kind::kString, std::move(bytes), {}); }
Body Body::Form(apihelper::Params fields) { return Body(Kind::kForm, "", std::move(fields)); }

// Keeps the pointer, not a copy: the transport must stay alive while requests are being made. Null
// ends the override.
void SetDefaultTransportForTesting(const Transport* transport) {
  default_transport.store(transport, std::memory_order_release);
}

Request Get(std::string url, apihelper::Params headers) {
  return Make(HttpMethod::kGet, std::move(url), std::move(headers), std::nullopt);
}
Request Post(std::string url, apihelper::Params headers, std::optional<Body> body) {
  return Make(HttpMethod::kPost, std::move(url), std::move(headers), std::move(body));
}
Request Put(std::string url, apihelper::Params headers, std::optional<Body> body) {
  return Make(HttpMethod::kPut, std::move(url), std::move(headers), std::move(body));
}
Request Patch(std::string url, apihelper::Params headers, std::optional<Body> body) {
  return Make(HttpMethod::kPatch, std::move(url), std::move(headers), std::move(body));
}
Request Delete(std::string url, apihelper::Params headers, std::optional<Body> body) {
  return Make(HttpMethod::kDelete, std::move(url), std::move(headers), std::move(body));
}

// Capitalises the first letter and those after a hyphen and lowers the rest: x-api-KEY becomes
// X-Api-Key. An invalid name comes back unchanged, so EncodeRequest can test the result and still
// refuse it.
std::string CanonicalHeaderKey(std::string_view name) {
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar(c); })) {
    return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

Result<WireRequest> EncodeRequest(const Request& request) {
  WireRequest wire;
  wire.method = std::string(ToString(request.httpMethod));
  if (request.body) {
    const Body& body = *request.body;
    std::string content_type;
    switch (body.kind()) {
      case Body::Kind::kJson:
        wire.body = body.text();
        content_type = kJsonContentType;
        break;
      case Body::Kind::kString:
        wire.body = body.text();
        break;
      case Body::Kind::kForm:
        wire.body = EncodeForm(body.fields(), &content_type);
        if (!wire.body)
          return Fail("cannot make a multipart boundary: the random generator failed");
        break;
    }
    // Still empty for string bodies, which therefore get no header here.
    if (!content_type.empty()) SetHeader(&wire.headers, "Content-Type", std::move(content_type));
  }
  // Like a plain client, announce an empty body for the methods that
  // normally carry one.
  if (wire.body || request.httpMethod == HttpMethod::kPost ||
      request.httpMethod == HttpMethod::kPut || request.httpMethod == HttpMethod::kPatch) {
    SetHeader(&wire.headers, "Content-Length", std::to_string(wire.body ? wire.body->size() : 0));
  }
  for (const auto& [name, value] : request.headers) {
    std::string text = apihelper::ToString(value, "");
    // Drops nil and empty values before the name is checked, so a bad name with an empty value is
    // skipped, not refused. Zero and false have text and stay.
    if (text.empty()) continue;
    std::string key = CanonicalHeaderKey(name);
    if (key.empty() ||
        !std::all_of(key.begin(), key.end(), [](char c) { return IsTokenChar(c); })) {
      return Fail("invalid header field name \"" + key + "\"");
    }
    // The value may be a secret (Authorization); it never enters the text.
    if (!IsValidHeaderValue(text)) return Fail("invalid header field value for \"" + key + "\"");
    // The message framing belongs to the transport, not to the header map.
    if (key == "Content-Length" || key == "Host" || key == "Transfer-Encoding") continue;
    // Replaces a Content-Type derived from the body. Of two names that differ in case alone, the
    // later in map order wins.
    SetHeader(&wire.headers, std::move(key), std::move(text));
  }
  return wire;
}

}  // namespace unirest
