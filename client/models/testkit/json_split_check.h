// Test support for the unit tests and the fuzzer: decodes an answer whole and
// in pieces (every untyped list element kept as text) and describes any
// difference between the two, in the decoded records and in how the untyped
// elements read.
#ifndef TRELVANE_MODELS_TESTKIT_JSON_SPLIT_CHECK_H_
#define TRELVANE_MODELS_TESTKIT_JSON_SPLIT_CHECK_H_

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/testkit/json_view_dump.h"
#include "models/json.h"

namespace models {

struct SplitCheckLeaf {
  std::optional<std::string> Name{};
  std::optional<int64_t> Size{};
};
MODELS_RECORD(SplitCheckLeaf, Optional("name", &R::Name), Optional("size", &R::Size));

// A typed node with two lists of untyped values next to typed members.
struct SplitCheckNode {
  std::optional<std::string> Name{};
  std::optional<int64_t> Size{};
  std::optional<std::vector<json::RawJson>> Nodes{};
  std::optional<json::RawJson> Extra{};
  std::vector<SplitCheckLeaf> Leaves{};
  std::optional<std::vector<json::RawJson>> MoreNodes{};
};
MODELS_RECORD(SplitCheckNode, Optional("name", &R::Name), Optional("size", &R::Size),
              Optional("nodes", &R::Nodes), Optional("extra", &R::Extra),
              OmitEmpty("leaves", &R::Leaves), Optional("moreNodes", &R::MoreNodes));

namespace testkit {

inline constexpr json::DecodeOptions kWhole{std::numeric_limits<size_t>::max(),
                                            std::numeric_limits<size_t>::max()};
inline constexpr json::DecodeOptions kPieces{0, 0};

inline std::string ElementsDiffer(const SplitCheckNode& a, const SplitCheckNode& b) {
  for (auto list : {&SplitCheckNode::Nodes, &SplitCheckNode::MoreNodes}) {
    const auto& x = a.*list;
    const auto& y = b.*list;
    if (x.has_value() != y.has_value() || (x && x->size() != y->size()))
      return "untyped lists differ";
    if (!x) continue;
    for (size_t i = 0; i < x->size(); ++i) {
      if ((*x)[i].ToJson() != (*y)[i].ToJson())
        return "untyped element differs: " + (*x)[i].ToJson();
      if (json::testkit::Dump((*x)[i].view()) != json::testkit::Dump((*y)[i].view())) {
        return "untyped element reads differently: " + (*x)[i].ToJson();
      }
    }
  }
  return "";
}

template <class T>
std::string Compare(const apihelper::Result<T>& whole, const apihelper::Result<T>& pieces) {
  if (whole.has_value() != pieces.has_value()) {
    return whole ? "only the pieces failed: " + pieces.error().text()
                 : "only the whole failed: " + whole.error().text();
  }
  if (!whole) {
    return whole.error().text() == pieces.error().text()
               ? ""
               : "errors differ: " + whole.error().text() + " | " + pieces.error().text();
  }
  auto a = EncodeJson(*whole);
  auto b = EncodeJson(*pieces);
  if (!a || !b) return "encoding failed";
  if (*a != *b) return "results differ: " + *a + " | " + *b;
  return "";
}

// "" when decoding `body` in pieces gives what decoding it whole gives, as a
// list of nodes and as one node: the same error text, or the same result.
inline std::string Difference(const std::string& body) {
  const auto whole_list = DecodeJsonList<SplitCheckNode>(body, kWhole);
  const auto pieces_list = DecodeJsonList<SplitCheckNode>(body, kPieces);
  std::string diff = Compare(whole_list, pieces_list);
  for (size_t i = 0; diff.empty() && whole_list && i < whole_list->size(); ++i) {
    diff = ElementsDiffer((*whole_list)[i], (*pieces_list)[i]);
  }
  if (!diff.empty()) return "as a list: " + diff;
  const auto whole_node = DecodeJson<SplitCheckNode>(body, kWhole);
  const auto pieces_node = DecodeJson<SplitCheckNode>(body, kPieces);
  diff = Compare(whole_node, pieces_node);
  if (diff.empty() && whole_node && *whole_node) diff = ElementsDiffer(**whole_node, **pieces_node);
  if (!diff.empty()) return "as a node: " + diff;
  return "";
}

}  // namespace testkit
}  // namespace models

#endif  // TRELVANE_MODELS_TESTKIT_JSON_SPLIT_CHECK_H_
