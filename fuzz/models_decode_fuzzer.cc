// Decodes fuzzed bytes as each answer record of the token and cluster
// operations and of the job and run listings, re-encodes what decoded and checks that the re-encoded text
// decodes again to the same text. Also decodes them as nodes with untyped
// lists both whole and in pieces, which must give the same result or error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "models/access_token.h"
#include "models/cluster.h"
#include "models/json.h"
#include "models/protection_job.h"
#include "models/protection_run.h"
#include "models/testing/json_split_check.h"

namespace {

template <class T>
void RoundTrip(const std::string& body) {
  auto decoded = models::DecodeJson<T>(body);
  if (!decoded || *decoded == nullptr) return;
  auto encoded = models::EncodeJson(**decoded);
  if (!encoded) std::abort();  // these records hold no doubles (untyped members re-encode as parsed), so encoding cannot fail
  auto again = models::DecodeJson<T>(*encoded);
  if (!again || *again == nullptr) std::abort();
  auto encoded_again = models::EncodeJson(**again);
  if (!encoded_again || *encoded_again != *encoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both ways in: parsed where it lies (spare capacity, as answers arrive)
  // and copied first (no spare capacity).
  std::string padded(reinterpret_cast<const char*>(data), size);
  padded.reserve(size + 64);
  RoundTrip<models::CreateClusterResult>(padded);
  RoundTrip<models::BasicClusterInfo>(padded);
  RoundTrip<models::AccessToken>(padded);
  RoundTrip<models::ProtectionJob>(padded);
  RoundTrip<models::ProtectionRunInstance>(padded);
  const std::string exact(reinterpret_cast<const char*>(data), size);
  RoundTrip<models::BasicClusterInfo>(exact);
  (void)models::DecodeJsonList<models::NodeStatus>(exact);
  if (!models::split_check::Difference(padded).empty()) std::abort();
  if (!models::split_check::Difference(exact).empty()) std::abort();
  return 0;
}
