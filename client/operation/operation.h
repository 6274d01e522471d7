// The one shape of every management API operation.
//
// An operation is described by a constant `Operation` (method, path template,
// whether it needs the token, what body it sends and what result it decodes)
// and run by `Send`, which performs the fixed steps in order:
//   1. required parameters present,   2. path template filled,
//   3. base URI + path,               4. query appended,
//   5. URL cleaned,                   6. token present (when needed),
//   7. headers,                       8. request sent,
//   9. status 200..206 accepted.
// The typed wrappers below add step 10, decoding the answer. Each step returns
// the first error it meets, unchanged; nothing is logged or retried, and
// nothing is sent when a step before 8 fails.
#ifndef TRELVANE_OPERATION_OPERATION_H_
#define TRELVANE_OPERATION_OPERATION_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apihelper/error.h"
#include "apihelper/value.h"
#include "configuration/configuration.h"
#include "models/access_token.h"
#include "models/json.h"
#include "unirest/unirest.h"

namespace operation {

// Product token sent as user-agent with every request.
inline constexpr char kUserAgent[] = "Trelvane-Management-SDK-Cpp/1.1.2";

inline constexpr char kMissingTokenError[] =
    "Access Token not set. Please authorize the client using client.Authorize()";

enum class BodyKind {
  kNone,    // no body, or a JSON value that is not a record (no content-type named)
  kRecord,  // a record or a list of records: content-type is named
};

enum class ResultKind {
  kNone,  // the answer body is ignored; no accept header
  kJson,  // the answer is decoded (record, list or raw JSON text); accept is sent
};

// How large an answer an operation can legitimately get, which bounds what
// its exchange reads (unpacked): an answer over the limit ends the request
// with an error that names the limit, and the rest of it is never read.
enum class AnswerSize {
  kRecord,   // a token, one record or none: kRecordAnswerBytes
  kListing,  // a listing (jobs, runs, restore tasks, policies, root nodes): kListingAnswerBytes
  kTree,     // protection source trees, hundreds of MB for a large vCenter: AnswerLimit
};
inline constexpr size_t kRecordAnswerBytes = size_t{8} << 20;
inline constexpr size_t kListingAnswerBytes = size_t{256} << 20;
inline constexpr size_t kTreeAnswerBytes = size_t{1} << 30;
// Sets the limit of kTree answers, in MiB (a positive whole number), for
// sources larger than kTreeAnswerBytes allows.
inline constexpr char kTreeLimitVariable[] = "TRELVANE_MAX_ANSWER_MIB";

// Sets the window of the stall rule (unirest::Transport::progress_window),
// in seconds (a positive whole number), for links on which a KiB of an
// answer may take longer than the built-in minute.
inline constexpr char kStallWindowVariable[] = "TRELVANE_ANSWER_STALL_SECONDS";

// The window kStallWindowVariable sets: nullopt when it is unset or empty
// (the transport keeps its own), an error naming it when it does not hold a
// positive whole number of seconds.
apihelper::Result<std::optional<std::chrono::seconds>> StallWindow();

struct Operation {
  unirest::HttpMethod method = unirest::HttpMethod::kGet;
  std::string_view path = "";  // may hold {name} placeholders
  bool needs_token = true;
  BodyKind body = BodyKind::kNone;
  ResultKind result = ResultKind::kNone;
  AnswerSize answer = AnswerSize::kRecord;
};

// The limit of an answer of `size` and what the error says it is for; for
// kTree, kTreeLimitVariable when it is set, and an error naming it when it
// does not hold a positive whole number of MiB.
struct AnswerLimit {
  size_t bytes;
  std::string_view note;
};
apihelper::Result<AnswerLimit> LimitOf(AnswerSize size);

// The answer size of a catalogue operation, whose records are not typed:
// a listing, or a tree for the paths of protection sources.
constexpr AnswerSize CatalogueAnswerSize(std::string_view path) {
  return path.starts_with("/public/protectionSources") ? AnswerSize::kTree : AnswerSize::kListing;
}

// An operation under the name of its method, as a typed controller lists its
// own (kTypedOperations in its header).
struct NamedOperation {
  std::string_view name;
  Operation operation;
};

// A required reference or list parameter under its API name.
struct Required {
  bool present;
  std::string_view name;
};

// Produces the JSON text of a body. It runs only when the request is built,
// after every earlier step succeeded.
using BodyEncoder = std::function<apihelper::Result<std::string>()>;

// What varies from one call of an operation to the next.
struct CallParts {
  std::vector<Required> required = {};  // checked in this order, before anything else
  apihelper::Params path = {};          // path template parameters
  apihelper::Params query = {};         // query parameters under their API names
  BodyEncoder body = {};                // empty: the request carries no body
};

// Encoder of a record body; an absent record is sent as the JSON literal null.
template <typename T>
BodyEncoder JsonBody(const T* record) {
  return [record]() { return models::EncodeJson(record); };
}

// Step 9: status 0 gives an APIError with reason "Error", a status below 200
// or above 206 one with reason "HTTP Response Not OK"; both carry the raw
// answer body. Statuses 200..206 pass.
apihelper::Status CheckStatus(const unirest::Response& answer);

// Steps 1 to 9. On success returns the accepted answer (status 200..206). A
// transport error after an accepted status line comes back marked accepted
// (apihelper::Error::accepted).
apihelper::Result<unirest::Response> Send(const configuration::CONFIGURATION& config,
                                          const Operation& op, const CallParts& parts);

// An operation without a result: the answer body is not read.
apihelper::Status CallForStatus(const configuration::CONFIGURATION& config, const Operation& op,
                                const CallParts& parts);

// An operation with a record result. A JSON null answer gives nullptr and no
// error; an answer that does not decode (an empty one included) gives the
// decoder's error, marked accepted (the status accepted the request).
template <typename T>
apihelper::Result<std::shared_ptr<T>> CallForRecord(const configuration::CONFIGURATION& config,
                                                    const Operation& op, const CallParts& parts) {
  apihelper::Result<unirest::Response> answer = Send(config, op, parts);
  if (!answer) return std::unexpected(std::move(answer.error()));
  apihelper::Result<std::shared_ptr<T>> record = models::DecodeJson<T>(
      std::move(answer->RawBody));  // a large answer's text may stay with the result
  if (!record) return std::unexpected(std::move(record.error()).MarkAccepted());
  return record;
}

// An operation with a list result; a JSON null answer gives an empty list,
// and one that does not decode the decoder's error, marked accepted.
template <typename T>
apihelper::Result<std::vector<T>> CallForList(const configuration::CONFIGURATION& config,
                                              const Operation& op, const CallParts& parts) {
  apihelper::Result<unirest::Response> answer = Send(config, op, parts);
  if (!answer) return std::unexpected(std::move(answer.error()));
  apihelper::Result<std::vector<T>> list = models::DecodeJsonList<T>(
      std::move(answer->RawBody));  // a large answer's text may stay with the result
  if (!list) return std::unexpected(std::move(list.error()).MarkAccepted());
  return list;
}

// Arguments of a catalogue operation, whose records are not typed.
struct RawCall {
  apihelper::Params path = {};           // path template parameters, e.g. {"id", int64_t{7}}
  apihelper::Params query = {};          // query parameters under their API names
  std::optional<std::string> body = {};  // JSON text of the body; none sends no body
};

// The names of the {name} placeholders of `path`, in order.
constexpr std::vector<std::string_view> PathParameters(std::string_view path) {
  std::vector<std::string_view> names;
  for (size_t open = path.find('{'); open != std::string_view::npos;
       open = path.find('{', open + 1)) {
    size_t close = path.find('}', open);
    if (close == std::string_view::npos) break;
    names.push_back(path.substr(open + 1, close - open - 1));
  }
  return names;
}

// Runs a catalogue operation and returns the answer body as JSON text,
// unchanged (empty when the cluster sent none). A body is sent with the
// content-type header; accept is always sent. Every {name} placeholder of the
// path is a required parameter: one that `call.path` lacks, or whose text is
// empty (none, a reference to nothing, ""), fails first with the
// missing-parameter sentence naming it, and nothing is sent.
apihelper::Result<std::string> CallRaw(const configuration::CONFIGURATION& config, Operation op,
                                       const RawCall& call);

}  // namespace operation

#endif  // TRELVANE_OPERATION_OPERATION_H_
