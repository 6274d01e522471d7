// Expansion of the per-controller operation lists (`<controller>/operations.def`).
//
// Each list holds one line per operation,
//   TRELVANE_OPERATION(GetAlertById, GET, "/public/alerts/{id}")
// and is included twice with TRELVANE_OPERATION bound to one of the macros
// below: once in the controller interface (a pure virtual method) and once in
// its _IMPL record (the method, which runs the common operation shape through
// CallRaw). Adding an operation to a controller is therefore one line.
//
// Every catalogue operation takes a RawCall (path parameters, query
// parameters, optional JSON body text) and returns the answer body as JSON
// text; callers decode it with models::DecodeJson.
#ifndef TRELVANE_MANAGEMENTSDK_CATALOGUE_H_
#define TRELVANE_MANAGEMENTSDK_CATALOGUE_H_

#include <string>

#include "apihelper/error.h"
#include "managementsdk/operation.h"
#include "unirest/unirest.h"

namespace managementsdk::verb {
// The method names as they stand in the lists.
inline constexpr unirest::HttpMethod GET = unirest::HttpMethod::kGet;
inline constexpr unirest::HttpMethod POST = unirest::HttpMethod::kPost;
inline constexpr unirest::HttpMethod PUT = unirest::HttpMethod::kPut;
inline constexpr unirest::HttpMethod PATCH = unirest::HttpMethod::kPatch;
inline constexpr unirest::HttpMethod DELETE = unirest::HttpMethod::kDelete;
}  // namespace managementsdk::verb

#define TRELVANE_DECLARE_OPERATION(NAME, METHOD, PATH) \
  virtual ::apihelper::Result<std::string> NAME(const ::managementsdk::RawCall& call) = 0;

// Expects the enclosing _IMPL record to hold `config`.
#define TRELVANE_DEFINE_OPERATION(NAME, METHOD, PATH)                                                 \
  ::apihelper::Result<std::string> NAME(const ::managementsdk::RawCall& call) override {              \
    static constexpr ::managementsdk::Operation kOperation{.method = ::managementsdk::verb::METHOD, \
                                                           .path = PATH};                            \
    return ::managementsdk::CallRaw(*config, kOperation, call);                                       \
  }

// Expands a list into "+1" per line, for counting: 0 TRELVANE_OPERATION... .
#define TRELVANE_COUNT_OPERATION(NAME, METHOD, PATH) +1

#endif  // TRELVANE_MANAGEMENTSDK_CATALOGUE_H_
