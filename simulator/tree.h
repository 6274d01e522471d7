// Object trees of sources: kept compact, one object per node, and rendered
// into the wire shape of source nodes with the filters of a listing (data
// stores, networks, VM folders, excluded types). Ids are handed out on load;
// a malformed node is refused with an HttpError 400.
#ifndef SIMULATOR_TREE_H_
#define SIMULATOR_TREE_H_

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "simulator/json_util.h"

namespace simulator {

// Object trees are kept in a compact form, one object per node:
//   {"id": 1002, "name": "web-01", "type": "kVirtualMachine",
//    "children": [...], "folderType": "kVMFolder", "sizeBytes": 1234}
// and rendered into the wire shape of a source node on the way out.

// Which nodes a rendering leaves out. A left-out node takes its subtree with it.
struct TreeFilter {
  bool include_datastores = false;
  bool include_networks = false;
  bool include_vm_folders = false;
  std::set<std::string> exclude_types;
  bool with_children = true;
};

// True when `node` (compact) survives `filter`.
bool KeepNode(const bjson::object& node, const TreeFilter& filter);

// The "protectionSource" object of a compact node.
bjson::object RenderSource(const bjson::object& node, int64_t parent_id);

// The wire node of `node` with its children filtered by `filter`.
bjson::object RenderNode(const bjson::object& node, int64_t parent_id, const TreeFilter& filter);

// Depth-first search for the node with `id` below (and including) `root`.
// Sets `parent_id` to its parent's id (0 for `root` itself).
const bjson::object* FindNode(const bjson::object& root, int64_t id, int64_t* parent_id);

// Every virtual machine at or below `node`, in depth-first order, as
// (vm node, parent id) pairs.
void CollectVms(const bjson::object& node, int64_t parent_id,
                std::vector<std::pair<const bjson::object*, int64_t>>* out);

// Gives every node without an "id" one from `next_id`, and records the
// highest id seen in `max_id`. Throws HttpError 400 when a node lacks a name
// or type, or has children that are not objects.
void NormalizeTree(bjson::object& node, const std::function<int64_t()>& next_id);
void MaxTreeId(const bjson::object& node, int64_t* max_id);

// Copy of a tree with every id removed, so that registering it again hands
// out fresh ones.
bjson::object StripIds(const bjson::object& node);

}  // namespace simulator

#endif  // SIMULATOR_TREE_H_
