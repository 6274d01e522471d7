/*
 * Builds the JSON seed for restore tests: one cluster with a small virtual machine inventory, a
 * single protection job, and the runs the caller lists. The inventory and job are fixed, so tests
 * vary only the runs and the extra members.
 */
#include "trelvane/testkit/restore_fixture.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "tfplugin/str.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane::testkit {

// `extra` is pasted after a comma as further members of the top object, so it takes the form
// "key": value, with no braces or leading comma.
std::string RestoreSeed(const std::vector<SeedRun>& runs, std::string_view extra) {
  std::string run_list;
  for (const SeedRun& r : runs) {
    // The comma is written only once the list has text, so no runs gives "runs": [].
    absl::StrAppend(&run_list, run_list.empty() ? "" : ",",
                    absl::StrFormat(R"({"job": "%s", "startTimeUsecs": %d, "status": "%s"})",
                                    kWebJob, r.start_usecs, r.status));
  }
  // Names go in unescaped, so they must hold no quotes or backslashes.
  auto vm = [](int64_t id, std::string_view name) {
    return absl::StrFormat(R"({"id": %d, "name": "%s", "type": "kVirtualMachine"})", id,
                           tfplugin::Sv(name));
  };
  // "twin" stands under both host-a and host-b with different ids, so that name alone does not
  // settle which machine is meant.
  return absl::StrCat(
      R"({"cluster": {"name": "c1"},)", R"("users": [{"username": "admin", "password": ")",
      kPassword, R"(", "domain": "LOCAL"}],)",
      R"("vcenters": [{"endpoint": "vc.test", "name": "vc.test", "children": [)",
      R"({"name": "DC", "type": "kDatacenter", "children": [)",
      R"({"name": "host-a", "type": "kHostSystem", "children": [)", vm(kWeb01, "web-01"), ",",
      vm(kWeb02, "web-02"), ",", vm(kWeb010, "web-010"), ",", vm(kTwinA, "twin"), "]},",
      R"({"name": "host-b", "type": "kHostSystem", "children": [)", vm(kXweb03, "xweb-03"), ",",
      vm(kTwinB, "twin"), "]}]}]}],",
      R"("sources": [{"endpoint": "vc.test"}], "policies": [{"name": "Gold"}], "viewBoxes": [{"name": "SD"}],)",
      absl::StrFormat(
          R"("jobs": [{"id": %d, "name": "%s", "policy": "Gold", "viewBox": "SD", "parentSource": "vc.test"}],)",
          kWebJobId, kWebJob),
      R"("runs": [)", run_list, "]", extra.empty() ? "" : ",", tfplugin::Sv(extra), "}");
}

}  // namespace trelvane::testkit
