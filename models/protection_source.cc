#include "models/protection_source.h"

namespace models {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// An integer literal as it stands; any other number truncated toward zero
// when it lies within the 64-bit range.
std::optional<int64_t> WholeNumber(element e) {
  switch (e.type()) {
    case element_type::INT64:
      return e.get_int64().value_unsafe();
    case element_type::DOUBLE: {
      const double d = e.get_double().value_unsafe();
      // -2^63 <= d < 2^63; NaN fails both comparisons.
      if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
      return std::nullopt;
    }
    default:  // UINT64 (above 2^63 - 1) and every other kind
      return std::nullopt;
  }
}

}  // namespace

ChildNode ReadChildNode(element node) {
  ChildNode out;
  simdjson::dom::object object;
  if (node.get_object().get(object) != simdjson::SUCCESS) return out;
  element value;
  simdjson::dom::object source;
  if (object.at_key("protectionSource").get(value) == simdjson::SUCCESS &&
      value.get_object().get(source) == simdjson::SUCCESS) {
    std::string_view name;
    element item;
    if (source.at_key("name").get(item) == simdjson::SUCCESS && item.get_string().get(name) == simdjson::SUCCESS) {
      out.Name = name;
    }
    if (source.at_key("id").get(item) == simdjson::SUCCESS) out.Id = WholeNumber(item);
  }
  simdjson::dom::array children;
  if (object.at_key("nodes").get(value) == simdjson::SUCCESS && value.get_array().get(children) == simdjson::SUCCESS) {
    out.Nodes = children;
  }
  return out;
}

bool SourceMatches(const ProtectionSourceNode& node, std::string_view name_or_endpoint) {
  if (node.ProtectionSource && node.ProtectionSource->Name == name_or_endpoint) return true;
  return node.RegistrationInfo && node.RegistrationInfo->AccessInfo &&
         node.RegistrationInfo->AccessInfo->Endpoint == name_or_endpoint;
}

}  // namespace models
