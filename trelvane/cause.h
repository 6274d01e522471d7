// Why a call to the cluster failed, as one sentence for the detail of the
// error a callback returns: what the cluster answered, or why no answer came
// (no connection, an untrusted certificate, a time-out). The log keeps the
// client's own text; this is what a user reads without turning on the log.
#ifndef TRELVANE_TRELVANE_CAUSE_H_
#define TRELVANE_TRELVANE_CAUSE_H_

#include <string>
#include <string_view>

#include "apihelper/error.h"

namespace trelvane {

// The cause of `error`, a failure of a request to the cluster at
// `cluster_vip`, for example
//   the cluster at 10.2.3.4 answered 401: Invalid username or password
//   could not connect to 10.2.3.4:443: connection refused
//   the certificate of the cluster at 10.2.3.4 is not trusted: ...
// A refused answer is named by its status and the cluster's message (the
// `message` member of a JSON answer, else the answer itself). A text this
// does not recognise comes back unchanged. Secrets are not masked here:
// callers pass the sentence through their masking.
std::string DescribeCause(const apihelper::Error& error, std::string_view cluster_vip);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_CAUSE_H_
