// The expansion of one operations.def line, `TRELVANE_OPERATION(NAME,
// METHOD, PATH)`, in a controller: TRELVANE_DECLARE_OPERATION declares the
// method in the interface, TRELVANE_DEFINE_OPERATION defines it in the _IMPL
// record (running the common operation shape through CallRaw) and
// TRELVANE_COUNT_OPERATION counts lines. Every controller, typed or
// catalogue, expands its lines with these.
#ifndef TRELVANE_OPERATION_LINES_H_
#define TRELVANE_OPERATION_LINES_H_

#include <string>

#include "apihelper/error.h"
#include "operation/operation.h"
#include "unirest/unirest.h"

namespace operation::verb {
// The method names as they stand in the lists.
inline constexpr unirest::HttpMethod GET = unirest::HttpMethod::kGet;
inline constexpr unirest::HttpMethod POST = unirest::HttpMethod::kPost;
inline constexpr unirest::HttpMethod PUT = unirest::HttpMethod::kPut;
inline constexpr unirest::HttpMethod PATCH = unirest::HttpMethod::kPatch;
inline constexpr unirest::HttpMethod DELETE = unirest::HttpMethod::kDelete;
}  // namespace operation::verb

#define TRELVANE_DECLARE_OPERATION(NAME, METHOD, PATH) \
  virtual ::apihelper::Result<std::string> NAME(const ::operation::RawCall& call) = 0;

// Expects the enclosing _IMPL record to hold `config`.
#define TRELVANE_DEFINE_OPERATION(NAME, METHOD, PATH)                                \
  ::apihelper::Result<std::string> NAME(const ::operation::RawCall& call) override { \
    static constexpr ::operation::Operation kOperation{                              \
        .method = ::operation::verb::METHOD,                                         \
        .path = PATH,                                                                \
        .answer = ::operation::CatalogueAnswerSize(PATH)};                           \
    return ::operation::CallRaw(*config, kOperation, call);                          \
  }

// Expands a list into "+1" per line, for counting: 0 TRELVANE_OPERATION... .
#define TRELVANE_COUNT_OPERATION(NAME, METHOD, PATH) +1

#endif  // TRELVANE_OPERATION_LINES_H_
