// Response: the answer of one exchange, and its making from the platform
// answer.
#include <utility>

#include "apihelper/ascii.h"
#include "unirest/unirest.h"

namespace unirest {
namespace {

using apihelper::EqualsIgnoreCase;

// An ordinary string copy promises room for the bytes only, so the padding is reserved before they
// are assigned. Building the copy aside leaves the target unchanged if memory runs out.
void CopyPadded(const std::string& from, std::string* to) {
  std::string copy;
  copy.reserve(from.size() + kBodyPadding);
  copy.assign(from);
  *to = std::move(copy);
}

}  // namespace

void ReserveBody(std::string& body, size_t capacity) {
  if (body.capacity() >= capacity) return;
  // A string's reserve() may round the capacity up to twice the old one,
  // which for a large answer is its whole size again; a new string takes
  // exactly what is asked.
  std::string bigger;
  bigger.reserve(capacity);
  bigger.append(body);
  body.swap(bigger);
}

Response::Response(const Response& other)
    : Code(other.Code), Body(RawBody), Headers(other.Headers) {
  CopyPadded(other.RawBody, &RawBody);
}

// Body must be bound to this object's RawBody; a defaulted move would leave it referring to the
// source's.
Response::Response(Response&& other) noexcept
    : Code(other.Code),
      RawBody(std::move(other.RawBody)),
      Body(RawBody),
      Headers(std::move(other.Headers)) {}

Response& Response::operator=(const Response& other) {
  if (this == &other) return *this;
  Code = other.Code;
  CopyPadded(other.RawBody, &RawBody);
  Headers = other.Headers;
  return *this;
}

// Body is not mentioned because a reference cannot be rebound: it already refers to this RawBody
// and shows the new bytes.
Response& Response::operator=(Response&& other) noexcept {
  Code = other.Code;
  RawBody = std::move(other.RawBody);
  Headers = std::move(other.Headers);
  return *this;
}

Response NewBinaryResponse(HttpAnswer answer) {
  Response response;
  response.Code = answer.status;
  // The answer's buffer already carries the padding; moving keeps it.
  ReserveBody(answer.body, answer.body.size() + kBodyPadding);
  response.RawBody = std::move(answer.body);
  for (auto& [name, value] : answer.headers) {
    if (answer.unpacked &&
        (EqualsIgnoreCase(name, "Content-Encoding") || EqualsIgnoreCase(name, "Content-Length"))) {
      continue;
    }
    response.Headers[CanonicalHeaderKey(name)].push_back(std::move(value));
  }
  return response;
}

apihelper::Result<Response> AsString(const Request& request, bool skip_ssl) {
  apihelper::Result<HttpAnswer> answer = PerformRequest(request, skip_ssl);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return NewBinaryResponse(*std::move(answer));
}

}  // namespace unirest
