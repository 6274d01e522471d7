// The object walk of trelvane_job_vmware over fuzzed source trees: the first
// line holds the names to look for (comma separated), the rest is the tree
// answer. The answer decodes as the resource decodes it, and the walk from
// its start must find what a plain breadth-first walk over the parsed
// document finds (ids in the same order, the same names left), and the same
// again over the start nodes parsed instead of held as text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/raw_json.h"
#include "models/json.h"
#include "models/protection_source.h"
#include "trelvane/resource_trelvane_job_vmware.h"

namespace {

using simdjson::dom::element;

// An object's `id` by the walk's rules: an integer exactly, another number
// truncated toward zero, nothing outside the 64-bit range.
std::optional<int64_t> IdOf(element e) {
  int64_t i;
  if (e.get(i) == simdjson::SUCCESS) return i;
  uint64_t u;
  if (e.get(u) == simdjson::SUCCESS) return std::nullopt;  // above the int64 range
  double d;
  if (e.get(d) != simdjson::SUCCESS || !std::isfinite(d)) return std::nullopt;
  const double t = std::trunc(d);
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(t);
}

// Breadth first over parsed nodes, matched nodes not descended into.
std::vector<int64_t> PlainWalk(trelvane::NameSet& names, const std::vector<element>& start) {
  std::vector<int64_t> ids;
  std::deque<element> queue(start.begin(), start.end());
  while (!queue.empty() && !names.empty()) {
    const element node = queue.front();
    queue.pop_front();
    simdjson::dom::object object;
    if (node.get(object) != simdjson::SUCCESS) continue;
    simdjson::dom::object source;
    std::string_view name;
    if (object["protectionSource"].get(source) == simdjson::SUCCESS &&
        source["name"].get(name) == simdjson::SUCCESS) {
      if (auto it = names.find(name); it != names.end()) {
        element id;
        if (source["id"].get(id) == simdjson::SUCCESS) {
          if (auto value = IdOf(id)) ids.push_back(*value);
        }
        names.erase(it);
        continue;
      }
    }
    simdjson::dom::array children;
    if (object["nodes"].get(children) == simdjson::SUCCESS) {
      for (element child : children) queue.push_back(child);
    }
  }
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  trelvane::NameSet wanted;
  for (std::string_view rest = input.substr(0, newline); wanted.size() < 16;) {
    const size_t comma = rest.find(',');
    wanted.emplace(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::string body(input.substr(newline + 1));
  body.reserve(body.size() + 64);  // as answers arrive

  auto tree = models::DecodeJsonList<models::ProtectionSourceNode>(body);
  if (!tree) return 0;
  const std::vector<json::RawJson> start = trelvane::WalkStart(*tree);
  trelvane::NameSet names = wanted;
  const std::vector<int64_t> ids = trelvane::parseGetSourceIDs(names, start);
  if (ids.size() + names.size() > wanted.size()) std::abort();

  // The same start nodes, each parsed into a document of its own.
  std::vector<json::RawJson> parsed;
  std::vector<element> elements;
  for (const json::RawJson& node : start) {
    auto copy = json::RawJson::Parse(node.ToJson());
    if (!copy) return 0;  // deeper than a document may nest on its own
    parsed.push_back(*copy);
  }
  for (const json::RawJson& node : parsed) elements.push_back(node.element());
  trelvane::NameSet parsed_names = wanted;
  if (trelvane::parseGetSourceIDs(parsed_names, parsed) != ids || parsed_names != names)
    std::abort();
  trelvane::NameSet plain_names = wanted;
  if (PlainWalk(plain_names, elements) != ids || plain_names != names) std::abort();
  return 0;
}
