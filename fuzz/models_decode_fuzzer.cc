// Decodes fuzzed bytes as each answer record of the token, cluster, protection
// source, policy, storage domain, job, run and restore operations, and as
// each listing of them, re-encodes what decoded and checks that the
// re-encoded text decodes again to the same text. Also decodes them
// as nodes with untyped lists both whole and in pieces, which must give the
// same result or error, reads every untyped child of a source tree as the
// object walk does, and checks that text the checking pass vouches for reads
// as its parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "json/json_scan.h"
#include "json/testkit/json_view_dump.h"
#include "models/access_token.h"
#include "models/cluster.h"
#include "models/json.h"
#include "models/protection_job.h"
#include "models/protection_run.h"
#include "models/protection_source.h"
#include "models/restore_task.h"
#include "models/testkit/json_split_check.h"

namespace {

template <class T>
void RoundTrip(const std::string& body) {
  auto decoded = models::DecodeJson<T>(body);
  if (!decoded || *decoded == nullptr) return;
  auto encoded = models::EncodeJson(**decoded);
  if (!encoded)
    std::abort();  // these records hold no doubles (untyped members re-encode as parsed), so
                   // encoding cannot fail
  auto again = models::DecodeJson<T>(*encoded);
  if (!again || *again == nullptr) std::abort();
  auto encoded_again = models::EncodeJson(**again);
  if (!encoded_again || *encoded_again != *encoded) std::abort();
}

// The same for an answer that is a list: each element re-encodes as it
// decoded.
template <class T>
void RoundTripList(const std::string& body) {
  auto decoded = models::DecodeJsonList<T>(body);
  if (!decoded) return;
  for (const T& element : *decoded) {
    auto encoded = models::EncodeJson(element);
    if (!encoded) std::abort();
    auto again = models::DecodeJson<T>(*encoded);
    if (!again || *again == nullptr) std::abort();
    auto encoded_again = models::EncodeJson(**again);
    if (!encoded_again || *encoded_again != *encoded) std::abort();
  }
}

// Reads every child below the roots, breadth first, as the object walk does.
void WalkTree(const std::string& body) {
  auto nodes = models::DecodeJsonList<models::ProtectionSourceNode>(body);
  if (!nodes) return;
  std::vector<json::JsonView> queue;
  for (const models::ProtectionSourceNode& node : *nodes) {
    (void)models::SourceMatches(node, "vc");
    if (!node.Nodes) continue;
    for (const json::RawJson& child : *node.Nodes) queue.push_back(child.view());
  }
  std::string scratch;
  for (size_t i = 0; i < queue.size(); ++i) {
    const models::ChildNode child = models::ReadChildNode(queue[i], scratch);
    if (child.Name && child.Name->size() > body.size()) std::abort();
    if (!child.Nodes) continue;
    child.Nodes->ForEachElement([&](json::JsonView e) {
      queue.push_back(e);
      return true;
    });
  }
}

// The checking pass vouches only for text the parser accepts, and reading
// that text through JsonView gives what reading the parsed value gives.
void VouchedTextReadsAsParsed(const std::string& body) {
  const bool vouched = json::scan::Vouch(body);
  if (vouched != json::scan::internal::VouchWithoutAvx2(body)) std::abort();
  if (!vouched) return;
  auto parsed = json::RawJson::Parse(body);
  if (!parsed) std::abort();
  const size_t begin = body.find_first_not_of(" \t\r\n");
  const size_t end = body.find_last_not_of(" \t\r\n") + 1;
  const char* first = body.data() + begin;
  const char* last = body.data() + end;
  if (json::scan::SkipValue(first, last) != last) std::abort();
  if (json::scan::internal::SkipValueWithoutAvx2(first, last) != last) std::abort();
  const auto held = json::RawJson::FromText(std::make_shared<const std::string>(body), begin, end);
  if (json::testkit::Dump(held.view()) != json::testkit::Dump(parsed->view())) std::abort();
  // The children of a list read alike one after another, both ways.
  models::ChildNodeReader text_reader(held.view());
  models::ChildNodeReader parsed_reader(parsed->view());
  std::string text_scratch, parsed_scratch;
  models::ChildNode a, b;
  while (true) {
    const bool more = text_reader.Next(a, text_scratch);
    if (more != parsed_reader.Next(b, parsed_scratch)) std::abort();
    if (!more) break;
    if (a.Name != b.Name || a.Id != b.Id || a.Nodes.has_value() != b.Nodes.has_value())
      std::abort();
  }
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
  RoundTrip<models::ProtectionSource>(padded);
  RoundTrip<models::ProtectionSourceNode>(padded);
  RoundTrip<models::RestoreTask>(padded);
  RoundTrip<models::ObjectSearchResults>(padded);
  RoundTrip<models::ProtectionPolicy>(padded);
  RoundTrip<models::ViewBox>(padded);
  // The listings the resources read.
  RoundTripList<models::ProtectionJob>(padded);
  RoundTripList<models::ProtectionPolicy>(padded);
  RoundTripList<models::ViewBox>(padded);
  RoundTripList<models::ProtectionRunInstance>(padded);
  RoundTripList<models::RestoreTask>(padded);
  WalkTree(padded);
  const std::string exact(reinterpret_cast<const char*>(data), size);
  RoundTrip<models::BasicClusterInfo>(exact);
  (void)models::DecodeJsonList<models::NodeStatus>(exact);
  if (!models::testkit::Difference(padded).empty()) std::abort();
  if (!models::testkit::Difference(exact).empty()) std::abort();
  VouchedTextReadsAsParsed(exact);
  return 0;
}
