// Synthetic object-tree answers for the JSON benchmarks: the shape of a
// vCenter's protection source tree (vCenter -> datacenters -> host folder ->
// clusters -> hosts -> VMs, and a VM folder chain 24 levels deep holding a
// share of the VMs), about 980 bytes of JSON per VM. Also the typed top-level
// node and the breadth-first name walk over the untyped children.
#ifndef TRELVANE_BENCH_JSON_TREE_H_
#define TRELVANE_BENCH_JSON_TREE_H_

#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "models/json.h"

namespace models {

struct BenchSource {
  std::optional<std::string> Environment{};
  std::optional<int64_t> Id{};
  std::optional<std::string> Name{};
  std::optional<int64_t> ParentId{};
};
MODELS_RECORD(BenchSource, Optional("environment", &R::Environment), Optional("id", &R::Id),
              Optional("name", &R::Name), Optional("parentId", &R::ParentId));

// The typed top level of a tree answer; the children stay untyped.
struct BenchNode {
  std::optional<int64_t> LogicalSize{};
  std::optional<std::vector<json::RawJson>> Nodes{};
  std::optional<BenchSource> ProtectionSource{};
};
MODELS_RECORD(BenchNode, Optional("logicalSize", &R::LogicalSize), Optional("nodes", &R::Nodes),
              Optional("protectionSource", &R::ProtectionSource));

}  // namespace models

namespace bench {

// Writes the tree answer (a JSON list with the vCenter node) through `sink`,
// a callable taking std::string_view, in pieces of about 1 MiB.
template <class Sink>
void GenerateTree(int64_t vm_count, Sink&& sink) {
  constexpr int kDatacenters = 4, kClusters = 5, kHosts = 10, kFolderDepth = 24;
  std::string out;
  int64_t next_id = 1;
  int64_t vm_index = 0;
  auto flush = [&](bool force) {
    if (force || out.size() > (1 << 20)) {
      sink(std::string_view(out));
      out.clear();
    }
  };
  auto open_node = [&](const char* type, const std::string& name, int64_t parent) {
    const int64_t id = next_id++;
    absl::StrAppend(&out, R"({"protectionSource":{"environment":"kVMware","id":)", id,
                    R"(,"name":")", name, R"(","parentId":)", parent,
                    R"(,"vmWareProtectionSource":{"id":{"morItem":")", type, "-", id,
                    R"(","uuid":")",
                    absl::StrFormat("%08x-%04x-4%03x-a%03x-%012x", id * 2654435761u & 0xffffffff,
                                    id & 0xffff, id & 0xfff, (id >> 12) & 0xfff, id * 40503),
                    R"("},"name":")", name, R"(","type":")", type, R"("}},"nodes":[)");
    return id;
  };
  auto close_node = [&] {
    if (out.back() == ',') out.pop_back();
    out.append("]},");
  };
  auto vm = [&](int64_t parent) {
    const int64_t id = next_id++;
    const std::string name = absl::StrFormat("vm-%07d", vm_index++);
    const int64_t size = 21474836480 + (id % 97) * 1073741824;
    absl::StrAppend(
        &out, R"({"logicalSize":)", size,
        R"(,"protectedSourcesSummary":[{"environment":"kVMware","leavesCount":1,)",
        R"("totalLogicalSize":)", size, R"(}],"protectionSource":{"environment":"kVMware","id":)",
        id, R"(,"name":")", name, R"(","parentId":)", parent,
        R"(,"vmWareProtectionSource":{"hostType":"kLinux",)", R"("id":{"morItem":"vm-)", id,
        R"(","uuid":")",
        absl::StrFormat("%08x-%04x-4%03x-a%03x-%012x", id * 2654435761u & 0xffffffff, id & 0xffff,
                        id & 0xfff, (id >> 12) & 0xfff, id * 40503),
        R"("},"guestId":"ubuntu64Guest","ipAddresses":["10.)", (id >> 16) & 255, ".",
        (id >> 8) & 255, ".", id & 255, R"("],"isVmTemplate":false,"memoryMb":8192,"name":")", name,
        R"(","numCpus":4,"powerState":"kPoweredOn)",
        R"(","toolsRunningStatus":"kGuestToolsRunning",)",
        R"("type":"kVirtualMachine","virtualDisks":[{"busNumber":0,"controllerType":"SCSI","fileName":"[ds-)",
        id % 16, "] ", name, "/", name, R"(.vmdk","logicalSizeBytes":)", size,
        R"(,"unitNumber":0},{"busNumber":0,"controllerType":"SCSI","fileName":"[ds-)", id % 16,
        "] ", name, "/", name,
        R"(_1.vmdk","logicalSizeBytes":10737418240,"unitNumber":1}],"vmWorkingDirectory":"[ds-)",
        id % 16, "] ", name,
        R"("}},"unprotectedSourcesSummary":[{"environment":"kVMware","leavesCount":0,)",
        R"("totalLogicalSize":0}]},)");
    flush(false);
  };

  const int64_t deep_vms = vm_count / 20;  // 5% sit at the bottom of deep folder chains
  const int64_t host_vms = vm_count - deep_vms;
  const int64_t hosts = int64_t{kDatacenters} * kClusters * kHosts;
  out.push_back('[');
  const int64_t vcenter = open_node("kVCenter", "vcenter-01.corp.example", 0);
  for (int d = 0; d < kDatacenters; ++d) {
    const int64_t dc = open_node("kDatacenter", absl::StrCat("dc-", d), vcenter);
    const int64_t host_folder = open_node("kFolder", "host", dc);
    for (int c = 0; c < kClusters; ++c) {
      const int64_t cluster =
          open_node("kClusterComputeResource", absl::StrCat("cluster-", d, "-", c), host_folder);
      for (int h = 0; h < kHosts; ++h) {
        const int64_t host = open_node(
            "kHostSystem", absl::StrCat("esx-", d, "-", c, "-", h, ".corp.example"), cluster);
        const int64_t index = (int64_t{d} * kClusters + c) * kHosts + h;
        const int64_t n = host_vms / hosts + (index < host_vms % hosts ? 1 : 0);
        for (int64_t i = 0; i < n; ++i) vm(host);
        close_node();
      }
      close_node();
    }
    close_node();
    const int64_t vm_folder = open_node("kFolder", "vm", dc);
    int64_t parent = vm_folder;
    for (int level = 0; level < kFolderDepth; ++level) {
      parent = open_node("kFolder", absl::StrCat("folder-", d, "-", level), parent);
    }
    const int64_t n = deep_vms / kDatacenters + (d < deep_vms % kDatacenters ? 1 : 0);
    for (int64_t i = 0; i < n; ++i) vm(parent);
    for (int level = 0; level < kFolderDepth; ++level) close_node();
    close_node();
    close_node();
  }
  close_node();
  out.back() = ']';
  flush(true);
}

// Breadth-first walk over a decoded tree answer: the names of every node
// below the roots, in visiting order. The names point into the answer
// (names written with escapes are left out).
inline std::vector<std::string_view> WalkNames(const std::vector<models::BenchNode>& roots) {
  std::vector<std::string_view> names;
  std::deque<json::JsonView> queue;
  for (const auto& root : roots) {
    if (!root.Nodes) continue;
    for (const auto& child : *root.Nodes) queue.push_back(child.view());
  }
  std::string scratch;
  while (!queue.empty()) {
    const json::JsonView node = queue.front();
    queue.pop_front();
    if (auto source = node.Member("protectionSource")) {
      if (auto name = source->Member("name")) {
        if (auto text = name->String(scratch); text && text->data() != scratch.data())
          names.push_back(*text);
      }
    }
    if (auto children = node.Member("nodes")) {
      children->ForEachElement([&](json::JsonView child) {
        queue.push_back(child);
        return true;
      });
    }
  }
  return names;
}

}  // namespace bench

#endif  // TRELVANE_BENCH_JSON_TREE_H_
