/*
 * Walks trees of compact JSON nodes recursively to validate, number, search, copy and render them.
 * Normalizing is the strict step: it rejects malformed nodes and fills in missing ids. The other
 * walks skip children that are not objects and fall back to defaults for absent fields, so they
 * expect a normalized tree. Searches return pointers into the caller's tree, which hold only while
 * that tree stays unchanged. An id of 0 stands for "no parent", so real nodes need nonzero ids.
 */
#include "simulator/tree.h"

#include <string_view>

namespace simulator {

namespace {

// Types without a line of their own, such as kOpaqueNetwork, get the generic name. The results
// view string literals and never dangle.
std::string_view MorType(std::string_view type) {
  if (type == "kVCenter") return "ServiceInstance";
  if (type == "kDatacenter") return "Datacenter";
  if (type == "kFolder") return "Folder";
  if (type == "kClusterComputeResource") return "ClusterComputeResource";
  if (type == "kHostSystem") return "HostSystem";
  if (type == "kVirtualMachine") return "VirtualMachine";
  if (type == "kDatastore") return "Datastore";
  if (type == "kNetwork") return "Network";
  if (type == "kResourcePool") return "ResourcePool";
  return "ManagedEntity";
}

// A missing list and one that is not an array both give nullptr, so callers treat such a node as a
// leaf.
const bjson::array* Children(const bjson::object& node) {
  auto it = node.find("children");
  if (it == node.end() || !it->value().is_array()) return nullptr;
  return &it->value().get_array();
}

}  // namespace

bool KeepNode(const bjson::object& node, const TreeFilter& filter) {
  std::string type = StringOr(node, "type", "");
  // Checked first, so an excluded type stays out even when its include flag is set.
  if (filter.exclude_types.contains(type)) return false;
  if (type == "kDatastore" && !filter.include_datastores) return false;
  if ((type == "kNetwork" || type == "kDistributedVirtualPortgroup" || type == "kOpaqueNetwork") &&
      !filter.include_networks) {
    return false;
  }
  // Only VM folders depend on the flag; folders with another folderType, or none, are kept.
  if (type == "kFolder" && StringOr(node, "folderType", "") == "kVMFolder" &&
      !filter.include_vm_folders) {
    return false;
  }
  return true;
}

bjson::object RenderSource(const bjson::object& node, int64_t parent_id) {
  int64_t id = IntOr(node, "id", 0);
  std::string name = StringOr(node, "name", "");
  std::string type = StringOr(node, "type", "");
  bjson::object vmware;
  vmware["id"] =
      bjson::object{{"morItem", "obj-" + std::to_string(id)}, {"morType", MorType(type)}};
  vmware["name"] = name;
  vmware["type"] = type;
  if (auto it = node.find("folderType"); it != node.end()) vmware["folderType"] = it->value();
  if (type == "kVirtualMachine") {
    vmware["toolsRunningStatus"] = "kGuestToolsRunning";
    vmware["isVmTemplate"] = BoolOr(node, "isVmTemplate", false);
  }
  bjson::object src;
  src["environment"] = "kVMware";
  src["id"] = id;
  src["name"] = name;
  // A root has no parentId at all, not one of 0.
  if (parent_id != 0) src["parentId"] = parent_id;
  src["vmWareProtectionSource"] = std::move(vmware);
  return src;
}

// The filter applies to the children, not to the node itself; a caller that wants the root
// filtered calls KeepNode first.
bjson::object RenderNode(const bjson::object& node, int64_t parent_id, const TreeFilter& filter) {
  bjson::object out;
  int64_t id = IntOr(node, "id", 0);
  if (auto it = node.find("sizeBytes"); it != node.end()) out["logicalSize"] = it->value();
  if (filter.with_children) {
    if (const bjson::array* kids = Children(node)) {
      bjson::array nodes;
      for (const bjson::value& k : *kids) {
        if (k.is_object() && KeepNode(k.get_object(), filter)) {
          // KeepNode runs before the descent, so a dropped VM folder also hides the machines
          // inside it.
          nodes.push_back(RenderNode(k.get_object(), id, filter));
        }
      }
      // A node whose children were all filtered out looks like a leaf, without an empty "nodes"
      // list.
      if (!nodes.empty()) out["nodes"] = std::move(nodes);
    }
  }
  out["protectionSource"] = RenderSource(node, parent_id);
  return out;
}

const bjson::object* FindNode(const bjson::object& root, int64_t id, int64_t* parent_id) {
  if (IntOr(root, "id", 0) == id) {
    if (parent_id != nullptr) *parent_id = 0;
    return &root;
  }
  if (const bjson::array* kids = Children(root)) {
    for (const bjson::value& k : *kids) {
      if (!k.is_object()) continue;
      int64_t p = 0;
      if (const bjson::object* hit = FindNode(k.get_object(), id, &p)) {
        // A p of 0 means the child itself matched, so this node is the parent; otherwise a deeper
        // level has already found it. Looking for 103 under 101 -> 102 -> 103, the call on 102
        // reports 102 and the call on 101 passes it on.
        if (parent_id != nullptr) *parent_id = p == 0 ? IntOr(root, "id", 0) : p;
        return hit;
      }
    }
  }
  return nullptr;
}

// The parent_id passed in matters only when node itself is a machine; deeper pairs use the id of
// the node above. On the test seed's datacenter 101 this gives 103 and 104 with parent 102, then
// 108 with parent 107. The search does not continue below a machine.
void CollectVms(const bjson::object& node, int64_t parent_id,
                std::vector<std::pair<const bjson::object*, int64_t>>* out) {
  if (StringOr(node, "type", "") == "kVirtualMachine") {
    out->emplace_back(&node, parent_id);
    return;
  }
  if (const bjson::array* kids = Children(node)) {
    for (const bjson::value& k : *kids) {
      if (k.is_object()) CollectVms(k.get_object(), IntOr(node, "id", 0), out);
    }
  }
}

// Ids go to a parent before its children, and existing ones are kept. With a counter at 1000, a
// datacenter and its one machine, both without ids, get 1000 and 1001. A throw partway leaves the
// nodes already visited with their new ids.
void NormalizeTree(bjson::object& node, const std::function<int64_t()>& next_id) {
  if (!OptString(node, "name") || !OptString(node, "type")) {
    throw HttpError(400, "every tree node needs a name and a type");
  }
  if (!OptInt(node, "id")) node["id"] = next_id();
  // Looked up after the id was inserted, since an insertion can move the object's elements and
  // invalidate iterators.
  if (auto it = node.find("children"); it != node.end()) {
    if (!it->value().is_array()) throw HttpError(400, "children: expected an array");
    for (bjson::value& k : it->value().get_array()) {
      if (!k.is_object()) throw HttpError(400, "children: expected objects");
      NormalizeTree(k.get_object(), next_id);
    }
  }
}

// Only ever raises *max_id, so the caller initializes it and can pass the same variable over
// several trees.
void MaxTreeId(const bjson::object& node, int64_t* max_id) {
  *max_id = std::max(*max_id, IntOr(node, "id", 0));
  if (const bjson::array* kids = Children(node)) {
    for (const bjson::value& k : *kids) {
      if (k.is_object()) MaxTreeId(k.get_object(), max_id);
    }
  }
}

bjson::object StripIds(const bjson::object& node) {
  bjson::object out = node;
  out.erase("id");
  // Searched after the erase, which can move elements. Replacing the list in out leaves the
  // caller's tree untouched.
  if (auto it = out.find("children"); it != out.end() && it->value().is_array()) {
    bjson::array kids;
    for (const bjson::value& k : it->value().get_array()) {
      // Children that are not objects are dropped from the copy.
      if (k.is_object()) kids.push_back(StripIds(k.get_object()));
    }
    it->value() = std::move(kids);
  }
  return out;
}

}  // namespace simulator
