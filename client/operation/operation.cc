#include "operation/operation.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "apihelper/url.h"

namespace operation {
namespace {

using apihelper::Fail;
using apihelper::Result;

// Builds the request of step 8 with the operation's method.
unirest::Request MakeRequest(unirest::HttpMethod method, const std::string& url,
                             const apihelper::Params& headers, std::optional<unirest::Body> body) {
  // A GET carries no body, so `body` is not passed on for it. The default label gives any value
  // outside the enumeration the same treatment and ensures that every path returns.
  switch (method) {
    case unirest::HttpMethod::kPost:
      return unirest::Post(url, headers, std::move(body));
    case unirest::HttpMethod::kPut:
      return unirest::Put(url, headers, std::move(body));
    case unirest::HttpMethod::kPatch:
      return unirest::Patch(url, headers, std::move(body));
    case unirest::HttpMethod::kDelete:
      return unirest::Delete(url, headers, std::move(body));
    case unirest::HttpMethod::kGet:
    default:
      return unirest::Get(url, headers);
  }
}

// The positive whole number of `unit` that the variable `name` holds, at
// most `max`: nullopt when it is unset or empty, an error naming it and its
// value when it holds anything else.
Result<std::optional<uint64_t>> PositiveFromEnv(const char* name, const char* unit, uint64_t max) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  uint64_t n = 0;
  if (!absl::SimpleAtoi(text, &n) || n == 0 || n > max) {
    return Fail(
        absl::StrCat(name, " must be a positive whole number of ", unit, ", not \"", text, "\""));
  }
  return n;
}

}  // namespace

Result<AnswerLimit> LimitOf(AnswerSize size) {
  switch (size) {
    case AnswerSize::kRecord:
      return AnswerLimit{kRecordAnswerBytes, "the limit for a single record"};
    case AnswerSize::kListing:
      return AnswerLimit{kListingAnswerBytes, "the limit for a listing"};
    case AnswerSize::kTree:
      break;
  }
  constexpr std::string_view kNote =
      "the limit for a protection source tree, which TRELVANE_MAX_ANSWER_MIB sets";
  // At most 2^43 MiB keeps the byte count within 64 bits.
  Result<std::optional<uint64_t>> mib =
      PositiveFromEnv(kTreeLimitVariable, "MiB", uint64_t{1} << 43);
  if (!mib) return std::unexpected(std::move(mib.error()));
  return AnswerLimit{*mib ? static_cast<size_t>(**mib << 20) : kTreeAnswerBytes, kNote};
}

Result<std::optional<std::chrono::seconds>> StallWindow() {
  // At most 2^32 seconds keeps every deadline within the clock's range.
  Result<std::optional<uint64_t>> seconds =
      PositiveFromEnv(kStallWindowVariable, "seconds", uint64_t{1} << 32);
  if (!seconds) return std::unexpected(std::move(seconds.error()));
  if (!*seconds) return std::nullopt;
  return std::chrono::seconds(**seconds);
}

Result<unirest::Response> Send(const configuration::CONFIGURATION& config, const Operation& op,
                               const CallParts& parts) {
  for (const Required& r : parts.required) {
    if (!r.present)
      return Fail(absl::StrCat("The parameter '", std::string(r.name),
                               "' is a required parameter and cannot be nil."));
  }

  std::string path(op.path);
  if (!parts.path.empty()) {
    Result<std::string> filled =
        apihelper::AppendUrlWithTemplateParameters(std::move(path), parts.path);
    if (!filled) return std::unexpected(std::move(filled.error()));
    path = *std::move(filled);
  }

  std::string url = configuration::GetBaseURI(configuration::kDefaultServer, config) + path;

  if (!parts.query.empty()) {
    Result<std::string> with_query =
        apihelper::AppendUrlWithQueryParameters(std::move(url), parts.query);
    if (!with_query) return std::unexpected(std::move(with_query.error()));
    url = *std::move(with_query);
  }

  Result<std::string> clean = apihelper::CleanUrl(url);
  if (!clean) return std::unexpected(std::move(clean.error()));

  std::shared_ptr<const models::AccessToken> token;
  if (op.needs_token) {
    token = config.AccessToken();
    if (token == nullptr) return Fail(kMissingTokenError);
  }

  apihelper::Params headers{{"user-agent", kUserAgent}};
  if (op.result != ResultKind::kNone) headers["accept"] = "application/json";
  if (op.body == BodyKind::kRecord) headers["content-type"] = "application/json; charset=utf-8";
  if (token != nullptr) {
    // A token answer without a type or a token string still yields a header;
    // the cluster then refuses the request with a status we pass on.
    headers["Authorization"] =
        absl::StrCat(token->TokenType.value_or(""), " ", token->AccessToken.value_or(""));
  }

  std::optional<unirest::Body> body;
  if (parts.body) {
    Result<std::string> json = parts.body();
    if (!json) return Fail(unirest::kInvalidJsonError);
    body = unirest::Body::Json(*std::move(json));
  }
  Result<AnswerLimit> limit = LimitOf(op.answer);
  if (!limit) return std::unexpected(std::move(limit.error()));
  Result<std::optional<std::chrono::seconds>> stall_window = StallWindow();
  if (!stall_window) return std::unexpected(std::move(stall_window.error()));
  unirest::Request request = MakeRequest(op.method, *clean, headers, std::move(body));
  request.transport.max_answer_bytes = limit->bytes;
  request.transport.answer_limit_note = limit->note;
  if (*stall_window) request.transport.progress_window = **stall_window;
  Result<unirest::Response> answer = unirest::AsString(request, config.SkipSSL());
  if (!answer) return answer;

  if (apihelper::Status accepted = CheckStatus(*answer); !accepted)
    return std::unexpected(std::move(accepted.error()));
  return answer;
}

apihelper::Status CheckStatus(const unirest::Response& answer) {
  if (answer.Code == 0) return Fail(apihelper::NewAPIError(0, "Error", answer.RawBody));
  if (!apihelper::IsAcceptedStatus(answer.Code)) {
    return Fail(apihelper::NewAPIError(answer.Code, "HTTP Response Not OK", answer.RawBody));
  }
  return {};
}

apihelper::Status CallForStatus(const configuration::CONFIGURATION& config, const Operation& op,
                                const CallParts& parts) {
  Result<unirest::Response> answer = Send(config, op, parts);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

// Takes the operation by value because result and body are overwritten per call; the caller's
// constant stays as it is.
Result<std::string> CallRaw(const configuration::CONFIGURATION& config, Operation op,
                            const RawCall& call) {
  op.result = ResultKind::kJson;
  op.body = call.body ? BodyKind::kRecord : BodyKind::kNone;
  CallParts parts{.path = call.path, .query = call.query};
  // Every {name} of the path is required, and must not be empty: a
  // placeholder left in the URL, or an empty segment, would send the request
  // to another path than the operation's, possibly another operation's.
  for (std::string_view name : PathParameters(op.path)) {
    auto it = call.path.find(std::string(name));
    // An empty value counts as absent, so for a path with {id}, a missing id and an id of "" give
    // the same error from Send.
    bool present = it != call.path.end() && !apihelper::ToString(it->second, "").empty();
    parts.required.push_back({.present = present, .name = name});
  }
  if (call.body) {
    // Capturing by reference is enough, as Send invokes the function before it returns and `call`
    // outlives that.
    parts.body = [&call]() -> Result<std::string> { return *call.body; };
  }
  Result<unirest::Response> answer = Send(config, op, parts);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return std::move(answer->RawBody);
}

}  // namespace operation
