#include "models/protection_source.h"

#include "json/json_scan.h"

namespace models {
namespace {

// An integer literal as it stands; any other number truncated toward zero
// when it lies within the 64-bit range.
std::optional<int64_t> WholeNumber(json::JsonView v) {
  if (auto exact = v.Int64()) return exact;
  const std::optional<double> d = v.Double();
  // -2^63 <= d < 2^63; NaN fails both comparisons.
  if (d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)
    return static_cast<int64_t>(*d);
  return std::nullopt;
}

}  // namespace

namespace {

// ReadChildNode, going through every member of a node held as text when
// `node_end` is given, which then receives where the node ends (nullptr when
// it is no object).
ChildNode ReadChild(json::JsonView node, std::string& scratch, const char** node_end) {
  ChildNode out;
  std::optional<json::JsonView> source;
  std::optional<json::JsonView> children;
  const char* end = node.ForEachMember([&](std::string_view key, json::JsonView value) {
    if (!source && key == "protectionSource") {
      source = value;
    } else if (!children && key == "nodes") {
      children = value;
    }
    return node_end != nullptr || !(source && children);
  });
  if (node_end != nullptr) *node_end = end;
  if (source) {
    std::optional<json::JsonView> name;
    std::optional<json::JsonView> id;
    source->ForEachMember([&](std::string_view key, json::JsonView value) {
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
  if (children && children->kind() == json::JsonView::Kind::kArray) out.Nodes = children;
  return out;
}

}  // namespace

ChildNode ReadChildNode(json::JsonView node, std::string& scratch) {
  return ReadChild(node, scratch, nullptr);
}

ChildNodeReader::ChildNodeReader(json::JsonView list) : list_(list) {
  if (list.is_text()) {
    const std::string_view text = list.text();
    const char* end = text.data() + text.size();
    const char* p = json::scan::SkipSpace(text.data() + 1, end);
    if (text.front() == '[' && p < end && *p != ']') next_ = p;
    return;
  }
  simdjson::dom::array array;
  if (list.element().get_array().get(array) == simdjson::SUCCESS) {
    it_ = array.begin();
    end_ = array.end();
  }
}

bool ChildNodeReader::Next(ChildNode& out, std::string& scratch) {
  if (!list_.is_text()) {
    if (it_ == end_) return false;
    out = ReadChildNode(json::JsonView::Of(*it_), scratch);
    ++it_;
    return true;
  }
  if (next_ == nullptr) return false;
  const std::string_view text = list_.text();
  const char* list_end = text.data() + text.size();
  // The element's view reaches to the end of the list; reading an object
  // finds where it ends.
  const json::JsonView element = json::JsonView::OfText(next_, list_end, list_.index());
  const char* end = nullptr;
  out = ReadChild(element, scratch, &end);
  if (end == nullptr) end = json::scan::SkipValue(next_, list_end, list_.index());
  const char* p = json::scan::SkipSpace(end, list_end);
  next_ = p < list_end && *p == ',' ? json::scan::SkipSpace(p + 1, list_end) : nullptr;
  return true;
}

bool SourceMatches(const ProtectionSourceNode& node, std::string_view name_or_endpoint) {
  if (node.ProtectionSource && node.ProtectionSource->Name == name_or_endpoint) return true;
  return node.RegistrationInfo && node.RegistrationInfo->AccessInfo &&
         node.RegistrationInfo->AccessInfo->Endpoint == name_or_endpoint;
}

}  // namespace models
