/*
 * Pulls a node's name, id and child list straight out of JSON views, and matches decoded nodes by
 * name or endpoint. ReadChildNode makes one pass over the node and one over its source object,
 * leaving absent fields at their defaults.
 */
#include "models/protection_source.h"

namespace models {
namespace {

// An integer literal as it stands; any other number truncated toward zero
// when it lies within the 64-bit range.
std::optional<int64_t> WholeNumber(JsonView v) {
  // Tried first because a double cannot hold every 64-bit integer: 2^53 + 1 would come back as
  // 2^53.
  if (auto exact = v.Int64()) return exact;
  // So 7.9 gives 7 and -7.9 gives -7, while 1e19 gives no value.
  const std::optional<double> d = v.Double();
  // -2^63 <= d < 2^63; NaN fails both comparisons.
  if (d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0) return static_cast<int64_t>(*d);
  return std::nullopt;
}

}  // namespace

ChildNode ReadChildNode(JsonView node, std::string& scratch) {
  ChildNode out;
  std::optional<JsonView> source;
  std::optional<JsonView> children;
  node.ForEachMember([&](std::string_view key, JsonView value) {
    // The first of duplicate keys wins, whatever the kind of its value.
    if (!source && key == "protectionSource") {
      source = value;
    } else if (!children && key == "nodes") {
      children = value;
    }
    // False once both are found, so the walk can end early.
    return !(source && children);
  });
  if (source) {
    std::optional<JsonView> name;
    std::optional<JsonView> id;
    source->ForEachMember([&](std::string_view key, JsonView value) {
      if (!name && key == "name") {
        name = value;
      } else if (!id && key == "id") {
        id = value;
      }
      return !(name && id);
    });
    if (name) out.Name = name->String(scratch);
    if (id) out.Id = WholeNumber(*id);
  }
  // A null or other non-array `nodes` leaves Nodes unset.
  if (children && children->kind() == JsonView::Kind::kArray) out.Nodes = children;
  return out;
}

bool SourceMatches(const ProtectionSourceNode& node, std::string_view name_or_endpoint) {
  if (node.ProtectionSource && node.ProtectionSource->Name == name_or_endpoint) return true;
  return node.RegistrationInfo && node.RegistrationInfo->AccessInfo &&
         node.RegistrationInfo->AccessInfo->Endpoint == name_or_endpoint;
}

}  // namespace models
