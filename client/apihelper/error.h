// Errors of the management API client.
//
// Errors are values: every operation returns std::expected<T, Error>. An Error
// is either a plain sentence (a missing parameter, a URL helper failure, the
// HTTP client's or the JSON decoder's own text) or an APIError for an answer
// whose status the client refused.
#ifndef TRELVANE_APIHELPER_ERROR_H_
#define TRELVANE_APIHELPER_ERROR_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace apihelper {

// A refused answer: its status code, a reason ("Error" for status 0, "HTTP
// Response Not OK" outside 200..206) and the raw answer body.
struct APIError {
  int64_t ResponseCode = 0;
  std::string Reason;
  std::string Response;

  // "Response status code: <code>, Response: <body> " (one blank at the end).
  // The reason is not part of the text.
  std::string Error() const {
    return "Response status code: " + std::to_string(ResponseCode) + ", Response: " + Response +
           " ";
  }
};

// True for the statuses that accept a request (200..206).
constexpr bool IsAcceptedStatus(int64_t code) { return code >= 200 && code <= 206; }

inline APIError NewAPIError(int64_t code, std::string reason, std::string response) {
  return APIError{code, std::move(reason), std::move(response)};
}

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}
  Error(APIError api) : text_(api.Error()), api_(std::move(api)) {}  // NOLINT: implicit on purpose

  // The error's text, as a caller logs it.
  const std::string& text() const { return text_; }
  // The refused answer, when this error is one; nullptr otherwise.
  const APIError* api() const { return api_ ? &*api_ : nullptr; }

  // The operating system's error number behind a connection that could not
  // be made (ECONNREFUSED, EHOSTUNREACH, ...), which the HTTP client's text
  // does not always name; 0 for every other error. Not part of the text.
  int os_error() const { return os_error_; }
  Error&& WithOsError(int os_error) && {
    os_error_ = os_error;
    return std::move(*this);
  }

  // True when the cluster accepted the request (its final status line said
  // 200..206) but the answer could not be read: its body did not decode, or
  // the transfer failed after that status line (cut off, stalled, over its
  // limit, cancelled, out of memory). The request may have taken effect: a
  // create may have created its object. False when the request was refused
  // or got no answer. Not part of the text.
  bool accepted() const { return accepted_; }
  Error&& MarkAccepted() && {
    accepted_ = true;
    return std::move(*this);
  }

 private:
  std::string text_;
  std::optional<APIError> api_;
  int os_error_ = 0;
  bool accepted_ = false;
};

template <typename T>
using Result = std::expected<T, Error>;

// Result of an operation that returns nothing but an error.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text) {
  return std::unexpected<Error>(Error(std::move(text)));
}
inline std::unexpected<Error> Fail(APIError api) {
  return std::unexpected<Error>(Error(std::move(api)));
}

}  // namespace apihelper

#endif  // TRELVANE_APIHELPER_ERROR_H_
