/*
 * Turns a failed request into one sentence that names the cluster and the reason. DescribeCause
 * separates answers that carry a status from plain client texts. For an answer, AnswerMessage
 * picks out what the cluster said; a client text that quotes a URL is split and goes to
 * TransportCause, which takes the host from the URL and tries known wordings in order. The
 * matching depends on the client's literal texts, so a wording that changes there falls through to
 * a more general sentence or comes back unchanged. No state is kept between calls.
 */
#include "trelvane/cause.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include "absl/strings/str_cat.h"
#include "tfplugin/json.h"
#include "tfplugin/str.h"
#include "trelvane/settings.h"

namespace trelvane {
namespace {

using tfplugin::Sv;

// Larger answers are not parsed for their message: they are cut anyway.
constexpr size_t kMaxParsedAnswer = 64 * 1024;

// The result is a view into the argument and is valid only as long as that text is. Input made up
// of blanks alone gives an empty view, which callers use to detect a value that is not set.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\n' || s.front() == '\r' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// What a refused answer says: the `message` of a JSON error record, else the
// answer as it stands.
std::string AnswerMessage(std::string_view body) {
  body = Trimmed(body);
  if (body.size() <= kMaxParsedAnswer && body.starts_with('{')) {
    auto doc = tfplugin::json::Parse(body, 16);
    if (doc && doc->kind == tfplugin::json::Node::Kind::kObject) {
      const tfplugin::json::Node* message = doc->Find("message");
      // A message that is absent, blank or no string is passed over, so the user sees the whole
      // answer rather than an empty reason.
      if (message != nullptr && message->kind == tfplugin::json::Node::Kind::kString &&
          !Trimmed(message->text).empty()) {
        // The copy is needed: `message` points into doc, which is destroyed on return.
        return std::string(Trimmed(message->text));
      }
    }
  }
  return std::string(body);
}

// The host and port of `url` ("https://h:8443/x" gives "h:8443"; the port
// defaults to that of the scheme).
std::string HostPort(std::string_view url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const bool https = url.substr(0, scheme_end) == "https";
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Drops a user name and password in front of the host, so they do not reach the sentence:
  // "u:p@h:8443" becomes "h:8443".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  // The colons inside an IPv6 address do not mark a port; only one after the closing bracket does.
  // "[::1]:8443" is kept as it is, while "[::1]" becomes "[::1]:443" under https.
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  const bool has_port =
      colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  if (has_port) return std::string(authority);
  return absl::StrCat(Sv(authority), https ? ":443" : ":80");
}

// Expects the form HostPort returns. Brackets stay in place, so "[::1]:443" gives "[::1]", and a
// text without a port is returned whole.
std::string HostOnly(std::string_view host_port) {
  const size_t colon = host_port.rfind(':');
  const size_t bracket = host_port.rfind(']');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
    return std::string(host_port);
  return std::string(host_port.substr(0, colon));
}

// "2s" -> "2 seconds", "300ms" -> "300 milliseconds", "1s" -> "1 second".
std::string Duration(std::string_view d) {
  d = Trimmed(d);
  // "ms" has to be tested first, since "300ms" also ends in "s" and would otherwise be read as
  // seconds. A text with neither ending comes back as it is, apart from trimming.
  std::string_view unit = d.ends_with("ms") ? "millisecond" : d.ends_with('s') ? "second" : "";
  if (unit.empty()) return std::string(d);
  std::string_view number = d.substr(0, d.size() - (unit == "second" ? 1 : 2));
  return absl::StrCat(Sv(number), " ", Sv(unit), number == "1" ? "" : "s");
}

// The usual connection failures get fixed wording, so these sentences do not vary with the C
// library or the locale; other codes use the system's text.
std::string OsErrorText(int e) {
  switch (e) {
    case ECONNREFUSED:
      return "connection refused";
    case EHOSTUNREACH:
      return "no route to host";
    case ENETUNREACH:
      return "network is unreachable";
    case ETIMEDOUT:
      return "connection timed out";
    case ECONNRESET:
      return "connection reset";
    default:
      break;
  }
  char buf[128] = {0};
  // The GNU variant returns the text, which need not be `buf`.
  std::string text = strerror_r(e, buf, sizeof buf);
  // The text follows a colon in mid-sentence, hence the small first letter. The cast matters
  // because tolower is undefined for negative char values.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Tells a setting that is missing or blank from one that is malformed. The malformed one is quoted
// untrimmed, so a stray blank in it can be seen.
std::string NotAnAddress(std::string_view cluster_vip) {
  if (Trimmed(cluster_vip).empty()) {
    return absl::StrCat("no cluster address is set (cluster_vip in the provider block, or ",
                        kClusterVipVariable, ")");
  }
  return absl::StrCat("the cluster address \"", Sv(cluster_vip),
                      "\" is not a host name or an IP address");
}

// `rest` after `prefix`, or nullopt.
std::optional<std::string_view> After(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

// The sentence for a failure of the HTTP client: `url` is where the request
// went, `what` the client's own words.
std::string TransportCause(std::string_view url, std::string_view what, int os_error,
                           std::string_view cluster_vip) {
  const std::string host_port = HostPort(url);
  const std::string host = HostOnly(host_port);
  // The URL was built from the setting, so the sentence quotes what the user wrote, not the URL.
  if (what.starts_with("URL using bad/illegal format")) return NotAnAddress(cluster_vip);
  if (what.starts_with("Failed to connect to ")) {
    std::string reason;
    // The system's error code is preferred to the client's words. Without one, the text after the
    // last ": " serves as the reason, and if there is none, the sentence ends with the address.
    if (os_error != 0) {
      reason = OsErrorText(os_error);
    } else if (size_t colon = what.rfind(": "); colon != std::string_view::npos) {
      reason = std::string(what.substr(colon + 2));
    }
    return absl::StrCat("could not connect to ", host_port, reason.empty() ? "" : ": ", reason);
  }
  if (auto problem = After(what, "SSL certificate problem: ")) {
    return absl::StrCat("the certificate of the cluster at ", host, " is not trusted (",
                        Sv(*problem),
                        "): add the certificate of the CA that issued it to the system's "
                        "trust store, or name its file in SSL_CERT_FILE");
  }
  // Two separate searches, because the words between and around these fragments vary; one known
  // form is "no alternative certificate subject name matches target host name".
  if (what.find("subject name") != std::string_view::npos &&
      what.find("match") != std::string_view::npos) {
    return absl::StrCat("the certificate of the cluster at ", host,
                        " is not issued for that address (", Sv(what), ")");
  }
  if (auto after = After(what, "TLS handshake timed out after ")) {
    return absl::StrCat("the cluster at ", host, " did not complete the TLS handshake within ",
                        Duration(*after));
  }
  if (auto after = After(what, "timed out awaiting the answer's headers after ")) {
    return absl::StrCat("the cluster at ", host, " did not answer within ", Duration(*after));
  }
  if (auto after = After(what, "the answer stalled: ")) {
    return absl::StrCat("the answer of the cluster at ", host, " stalled: ", Sv(*after));
  }
  if (what.starts_with("the request was cancelled")) {
    return absl::StrCat("Terraform asked the provider to stop, so its request to the cluster at ",
                        host, " was given up");
  }
  if (what.starts_with("transfer closed with")) {
    return absl::StrCat("the answer of the cluster at ", host, " was cut off (", Sv(what), ")");
  }
  if (what.starts_with("Empty reply from server")) {
    return absl::StrCat("the cluster at ", host, " closed the connection without an answer");
  }
  // Searched for anywhere, since other words may come first. A reset during connecting has already
  // returned above with the connect sentence.
  if (what.find("Connection reset by peer") != std::string_view::npos) {
    return absl::StrCat("the cluster at ", host, " reset the connection (", Sv(what), ")");
  }
  if (auto name = After(what, "Could not resolve host: ")) {
    return absl::StrCat("could not resolve the host name ", Sv(*name));
  }
  return absl::StrCat("the request to ", host_port, " failed: ", Sv(what));
}

}  // namespace

std::string DescribeCause(const apihelper::Error& error, std::string_view cluster_vip) {
  if (const apihelper::APIError* api = error.api()) {
    // Zero is no HTTP status, so printing it as one would mislead.
    if (api->ResponseCode == 0) {
      return absl::StrCat("the cluster at ", Sv(cluster_vip), " answered without a status");
    }
    const std::string message = AnswerMessage(api->Response);
    return absl::StrCat("the cluster at ", Sv(cluster_vip), " answered ", api->ResponseCode,
                        message.empty() ? "" : ": ", message);
  }
  std::string_view text = error.text();
  if (text == "Invalid Url format." || text == "Invalid Url.") return NotAnAddress(cluster_vip);
  if (text.starts_with("json: ")) {
    return absl::StrCat("the cluster at ", Sv(cluster_vip),
                        " sent an answer that could not be read (", Sv(text), ")");
  }
  // The HTTP client's failures read: METHOD "url": what happened.
  const size_t open = text.find(" \"");
  // `open` is the length of the method, which must be 1 to 7 letters: 4 for POST, 7 for OPTIONS.
  // This keeps texts that merely contain a quoted word later on from being taken for a request.
  if (open != std::string_view::npos && open > 0 && open < 8) {
    const size_t close = text.find("\": ", open + 2);
    if (close != std::string_view::npos) {
      return TransportCause(text.substr(open + 2, close - open - 2), text.substr(close + 3),
                            error.os_error(), cluster_vip);
    }
  }
  return std::string(text);
}

}  // namespace trelvane
