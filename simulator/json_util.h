// JSON for the simulator (Boost.JSON, under the name json): parsing with a
// nesting limit deep enough for object trees, typed member access that
// refuses a member of the wrong type with an HttpError 400 naming it, and
// the error body every refused request carries. Request handlers throw
// HttpError from anywhere below the dispatcher, which answers it.
#ifndef SIMULATOR_JSON_UTIL_H_
#define SIMULATOR_JSON_UTIL_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json.hpp>

namespace simulator {

namespace bjson = boost::json;

// An answer that ends a request early: the status and the message of the JSON
// error body. Request handlers throw it from deep inside validation so that
// they read as a straight line; the dispatcher catches it per request.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, std::string message)
      : std::runtime_error(std::move(message)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The JSON error body every refused request carries:
// {"errorCode": <code>, "message": <message>}.
std::string ErrorBody(int status, std::string_view message);

// Parses `text` as JSON with a nesting limit far above the default 32 (real
// object trees nest deeper). Throws HttpError 400 on malformed input.
bjson::value ParseJson(std::string_view text);

// Parses a request body that must be a JSON object; an empty body or the JSON
// literal null gives nullopt when `allow_absent`, otherwise 400.
std::optional<bjson::object> ParseBodyObject(std::string_view body, bool allow_absent);

// Integer view of a JSON number: int64, uint64 within range, or a double with
// no fractional part. nullopt otherwise.
std::optional<int64_t> AsInt64(const bjson::value& v);

// Typed member access on request bodies. Each returns nullopt when the member
// is absent or null, and throws HttpError 400 naming the member when it holds
// the wrong JSON type.
std::optional<std::string> OptString(const bjson::object& o, std::string_view key);
std::optional<int64_t> OptInt(const bjson::object& o, std::string_view key);
std::optional<bool> OptBool(const bjson::object& o, std::string_view key);
const bjson::object* OptObject(const bjson::object& o, std::string_view key);
const bjson::array* OptArray(const bjson::object& o, std::string_view key);
std::optional<std::vector<int64_t>> OptIntList(const bjson::object& o, std::string_view key);

// Member access on trusted state, with defaults instead of errors.
int64_t IntOr(const bjson::object& o, std::string_view key, int64_t fallback);
std::string StringOr(const bjson::object& o, std::string_view key, std::string_view fallback);
bool BoolOr(const bjson::object& o, std::string_view key, bool fallback);

bool IsValidUtf8(std::string_view s);
std::string Base64(std::string_view bytes);

}  // namespace simulator

#endif  // SIMULATOR_JSON_UTIL_H_
