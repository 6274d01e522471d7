/*
 * Turns request text into JSON values and reads typed members from them. A body goes through
 * ParseBodyObject, which uses ParseJson, and the resulting object is then read member by member.
 * The Opt readers throw HttpError 400 on a wrong type, while the Or readers quietly use their
 * fallback; both kinds take integers through AsInt64, so they agree on what an integer is. The
 * UTF-8 check and Base64 serve text that has to be put into JSON. Nothing here keeps state.
 */
#include "simulator/json_util.h"

#include <cmath>
#include <limits>

namespace simulator {

namespace {

// A status without a case of its own is sorted by range: 503 gives "kInternalError", 422 gives
// "kError". The views refer to string literals and so never dangle.
std::string_view ErrorCode(int status) {
  switch (status) {
    case 400:
      return "kInvalidRequest";
    case 401:
      return "kAuthenticationFailed";
    case 403:
      return "kPermissionDenied";
    case 404:
      return "kNotFound";
    case 405:
      return "kMethodNotAllowed";
    case 409:
      return "kAlreadyExists";
    case 413:
      return "kPayloadTooLarge";
    default:
      return status >= 500 ? "kInternalError" : "kError";
  }
}

// Being noreturn, it lets callers go on without a return of their own after a failed check. A
// message reads like "viewBoxId: expected an integer".
[[noreturn]] void WrongType(std::string_view key, std::string_view want) {
  throw HttpError(400, std::string(key) + ": expected " + std::string(want));
}

}  // namespace

std::string ErrorBody(int status, std::string_view message) {
  bjson::object o;
  o["errorCode"] = ErrorCode(status);
  o["message"] = message;
  return bjson::serialize(o);
}

bjson::value ParseJson(std::string_view text) {
  bjson::parse_options opt;
  opt.max_depth = 4096;
  boost::system::error_code ec;
  // The error_code overload reports bad input through ec, so callers see an HttpError and not a
  // Boost exception. Nesting beyond max_depth is reported the same way. The default storage
  // pointer is passed only to reach the options argument.
  bjson::value v = bjson::parse(text, ec, bjson::storage_ptr(), opt);
  if (ec) throw HttpError(400, "Invalid JSON body: " + ec.message());
  return v;
}

std::optional<bjson::object> ParseBodyObject(std::string_view body, bool allow_absent) {
  // Blank text has to be caught before parsing, since the parser would report it as malformed even
  // when the body may be absent.
  bool blank = body.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (blank) {
    if (allow_absent) return std::nullopt;
    throw HttpError(400, "A request body is required");
  }
  bjson::value v = ParseJson(body);
  if (v.is_null()) {
    if (allow_absent) return std::nullopt;
    throw HttpError(400, "A request body is required");
  }
  if (!v.is_object()) throw HttpError(400, "The request body must be a JSON object");
  // Moves the object out of the local value, which avoids a deep copy of a large tree.
  return std::move(v.as_object());
}

std::optional<int64_t> AsInt64(const bjson::value& v) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64()) {
    // Boost.JSON parses an integer as uint64 only when it is too large for int64, but a value
    // built in code may hold a small one, so the range is checked here.
    if (v.get_uint64() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<int64_t>(v.get_uint64());
  }
  if (v.is_double()) {
    double d = v.get_double();
    // The limit lies below 2^63, about 9.22e18, so the cast cannot overflow. 3.0 gives 3, while
    // 2.5 and 1e300 give nullopt; NaN fails the first test and infinity the second.
    if (std::trunc(d) != d || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<std::string> OptString(const bjson::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return std::nullopt;
  if (!it->value().is_string()) WrongType(key, "a string");
  return std::string(it->value().get_string());
}

// 100 and 100.0 are both accepted, but "100" in quotes is refused.
std::optional<int64_t> OptInt(const bjson::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return std::nullopt;
  auto n = AsInt64(it->value());
  if (!n) WrongType(key, "an integer");
  return n;
}

std::optional<bool> OptBool(const bjson::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return std::nullopt;
  if (!it->value().is_bool()) WrongType(key, "a boolean");
  return it->value().get_bool();
}

// The pointer refers into `o`, so it holds only while `o` lives and is not modified. OptArray
// follows the same rule.
const bjson::object* OptObject(const bjson::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return nullptr;
  if (!it->value().is_object()) WrongType(key, "an object");
  return &it->value().get_object();
}

const bjson::array* OptArray(const bjson::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return nullptr;
  if (!it->value().is_array()) WrongType(key, "an array");
  return &it->value().get_array();
}

// An absent list gives nullopt and an empty one an empty vector, so callers can tell them apart.
// One element that is no integer, null included, refuses the whole list.
std::optional<std::vector<int64_t>> OptIntList(const bjson::object& o, std::string_view key) {
  const bjson::array* a = OptArray(o, key);
  if (a == nullptr) return std::nullopt;
  std::vector<int64_t> out;
  for (const bjson::value& v : *a) {
    auto n = AsInt64(v);
    if (!n) WrongType(key, "an array of integers");
    out.push_back(*n);
  }
  return out;
}

// A null, a text or a fraction such as 2.5 gives the fallback too, not just an absent member.
int64_t IntOr(const bjson::object& o, std::string_view key, int64_t fallback) {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  return AsInt64(it->value()).value_or(fallback);
}

std::string StringOr(const bjson::object& o, std::string_view key, std::string_view fallback) {
  auto it = o.find(key);
  if (it == o.end() || !it->value().is_string()) return std::string(fallback);
  return std::string(it->value().get_string());
}

bool BoolOr(const bjson::object& o, std::string_view key, bool fallback) {
  auto it = o.find(key);
  if (it == o.end() || !it->value().is_bool()) return fallback;
  return it->value().get_bool();
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra;
    if (c < 0x80) {
      extra = 0;
    } else if ((c >> 5) == 0x6) {
      extra = 1;
    } else if ((c >> 4) == 0xE) {
      extra = 2;
    } else if ((c >> 3) == 0x1E) {
      extra = 3;
    } else {
      return false;
    }
    // The character needs extra + 1 bytes from i on. A lone 0xC3 at the end has extra 1 and one
    // byte left, so 1 >= 1 refuses it before the loop could read past the end.
    if (extra >= s.size() - i) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts keep bytes from 0x80 up from being sign-extended into the other bits.
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes are left over and are padded to four characters: "M" gives "TQ==" and "Ma"
  // gives "TWE=".
  if (i < bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace simulator
