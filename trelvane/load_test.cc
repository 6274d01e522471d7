// Many resources of every type at once, as the host runs them with
// -parallelism=50: 200 resources through the provider core from 50 threads,
// against one simulator for the protection API and a node per cluster
// edition, on the virtual clock (runs and restores still pass through their
// waits). Every create, refresh and destroy succeeds. ThreadSanitizer runs
// this test too (scripts/test). Simulators on 127.0.18.100-127.0.18.103.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "simulator/default_seed.h"
#include "trelvane/testkit/resource_fixture.h"
#include "unirest/unirest.h"

namespace trelvane {
namespace {

namespace bjson = simulator::bjson;
using testkit::ClockedTest;
using testkit::Host;
using testkit::kPassword;
using testkit::Seed;
using testkit::SimCluster;
using tfplugin::Type;
using tfplugin::Value;

// The test builds the full list of work first, then lets the threads drain it through a shared
// atomic index. Each thread takes one item at a time through create, read and destroy, handing the
// state from the create to the two later calls. Problems are gathered as text under a mutex and
// checked after the threads are joined, and the simulator's request counts then confirm that each
// resource caused exactly one creating request. The seed and the work list must agree on names,
// because the sources and runs refer to objects that the seed supplies.
constexpr int kResources = 200;
constexpr int kParallelism = 50;

// The built-in seed with a password for its admin, a vCenter to register per
// source and a job to run per run.
std::string ProtectionSeed(int sources, int runs) {
  bjson::object seed = bjson::parse(simulator::DefaultSeed()).as_object();
  for (bjson::value& user : seed.at("users").as_array()) user.as_object()["password"] = kPassword;
  bjson::array& vcenters = seed.at("vcenters").as_array();
  for (int i = 0; i < sources; ++i) {
    vcenters.push_back(
        bjson::parse(absl::StrCat(R"({"endpoint": "vc-load-)", i,
                                  R"(.sim.local", "children": [{"name": "DC", "type": "kDatacenter",
            "children": [{"name": "vm-)",
                                  i, R"(", "type": "kVirtualMachine"}]}]})")));
  }
  bjson::array& jobs = seed.at("jobs").as_array();
  for (int i = 0; i < runs; ++i) {
    jobs.push_back(bjson::parse(absl::StrCat(R"({"name": "load-run-)", i, R"(", "policy": "Gold",
        "viewBox": "DefaultStorageDomain", "parentSource": "vc01.sim.local", "sourceNames": ["web-01"]})")));
  }
  return bjson::serialize(seed);
}

Value Strings(std::vector<std::string> v) { return Value::StringSet(std::move(v)); }

Value::Attributes Network(const std::string& name) {
  return {{"cluster_name", Value::String(name)},
          {"cluster_gateway", Value::String("10.0.0.1")},
          {"cluster_subnet_mask", Value::String("255.255.255.0")},
          {"domain_names", Strings({})},
          {"ntp_servers", Strings({"ntp1.example"})},
          {"dns_servers", Strings({"10.0.0.53"})}};
}

// The host is borrowed: the hosts are declared before the work list in the test and live until the
// threads are joined.
struct Work {
  const Host* host;
  std::string type;
  Value::Attributes attrs;
};

class LoadTest : public ClockedTest {};

TEST_F(LoadTest, TwoHundredResourcesOfEveryTypeFiftyAtATime) {
  // 197 resources remain after the three clusters, and 197 / 4 rounded up is 50. Rounding down
  // would seed 49 vCenters, one fewer than the 50 sources the list ends up with.
  const int per_type = (kResources - 3 + 3) / 4;  // rounded up
  SimCluster protection("127.0.18.100");
  // A worker for every client and more, so that no connection waits in the
  // simulator's queue with its TLS handshake begun. The client gives a
  // handshake two seconds; with 50 busy threads under a sanitizer on a
  // loaded machine that measures the machine, so this test allows a minute.
  protection.set_threads(kParallelism + 14);
  // The default transport is set through a pointer to this local, so it must be put back before
  // the local goes away. Restore is declared later and therefore destroyed earlier, and it also
  // runs when an ASSERT leaves the test early.
  unirest::Transport patient;
  patient.tls_handshake_timeout = std::chrono::minutes(1);
  unirest::SetDefaultTransportForTesting(&patient);
  struct Restore {
    ~Restore() { unirest::SetDefaultTransportForTesting(nullptr); }
  } restore;
  ASSERT_TRUE(protection.Start(ProtectionSeed(per_type, per_type)));
  SimCluster cloud("127.0.18.101"), virtual_node("127.0.18.102"), physical("127.0.18.103");
  // Each edition forms its cluster on its own node, so the three creates cannot meet on one
  // simulator.
  for (SimCluster* node : {&cloud, &virtual_node, &physical})
    ASSERT_TRUE(node->Start(Seed("{}", 2, 2)));
  const Host main_host(protection.ip()), cloud_host(cloud.ip()), virtual_host(virtual_node.ip()),
      physical_host(physical.ip());

  std::vector<Work> work;
  {
    Value::Attributes a = Network("load-cloud");
    a["node_ips"] = Strings({"10.0.0.11"});
    work.push_back({&cloud_host, "trelvane_cloud_edition_cluster", a});
    // Assigning a fresh Network drops the attributes added for the previous edition, so node_ips
    // does not carry over to the physical cluster, which lists its nodes in node_configs.
    a = Network("load-virtual");
    a["node_ips"] = Strings({"10.0.0.11"});
    a["virtual_ips"] = Strings({"10.0.0.100"});
    a["virtual_ip_hostname"] = Value::String("load-vip");
    work.push_back({&virtual_host, "trelvane_virtual_edition_cluster", a});
    a = Network("load-physical");
    a["virtual_ips"] = Strings({"10.0.0.100"});
    a["virtual_ip_hostname"] = Value::String("load-vip");
    a["ipmi_gateway"] = Value::String("10.1.0.1");
    a["ipmi_subnet_mask"] = Value::String("255.255.255.0");
    a["ipmi_username"] = Value::String("ipmi");
    a["ipmi_password"] = Value::String("ipmi-secret");
    a["node_configs"] =
        Value::Set(Type::Object({{"node_ip", Type::String()}, {"node_ipmi_ip", Type::String()}}),
                   {Value::Object({{"node_ip", Value::String("10.0.0.11")},
                                   {"node_ipmi_ip", Value::String("10.1.0.11")}})});
    work.push_back({&physical_host, "trelvane_physical_edition_cluster", a});
  }
  // Four resources are added per round, so the size goes from 3 to 203 in 50 rounds, with i from 0
  // to 49, the range that the seed covers.
  for (int i = 0; work.size() < kResources; ++i) {
    const std::string n = std::to_string(i);
    work.push_back({&main_host,
                    "trelvane_source_vmware",
                    {{"endpoint", Value::String("vc-load-" + n + ".sim.local")},
                     {"username", Value::String("administrator@vsphere.local")},
                     {"password", Value::String("vc-secret")}}});
    work.push_back({&main_host,
                    "trelvane_job_vmware",
                    {{"name", Value::String("load-job-" + n)},
                     {"protection_source", Value::String("vc01.sim.local")},
                     {"policy", Value::String("Gold")},
                     {"storage_domain", Value::String("DefaultStorageDomain")},
                     {"include", Strings({"db-01", "app-01"})}}});
    work.push_back(
        {&main_host,
         "trelvane_job_run",
         {{"name", Value::String("load-run-" + n)}, {"timestamp", Value::String("t1")}}});
    // The restores share one job and its virtual machines on purpose or not, but each has its own
    // name, which keeps the resources distinct.
    work.push_back({&main_host,
                    "trelvane_restore_vmware_vm",
                    {{"name", Value::String("load-restore-" + n)},
                     {"job_name", Value::String("Web servers")},
                     {"vm_names", Strings({"web-01", "web-02"})}}});
  }
  // Cuts 203 back to 200, dropping the job, run and restore of the last round. That leaves 3
  // clusters, 50 sources and 49 of each other type.
  work.resize(kResources);

  std::mutex mu;
  std::vector<std::string> failures;
  std::atomic<size_t> next{0};
  // Called from the worker threads, hence the lock around the shared list. When the diagnostics
  // are empty but the state is wrong, the entry is just the type and step, such as
  // "trelvane_job_run read:".
  auto failed = [&](const Work& w, std::string_view step, const tfplugin::Diagnostics& diags) {
    std::lock_guard<std::mutex> lock(mu);
    std::string line = absl::StrCat(w.type, " ", std::string(step), ":");
    for (const auto& d : diags)
      absl::StrAppend(&line, " [", d.summary, d.detail.empty() ? "" : ": ", d.detail, "]");
    failures.push_back(std::move(line));
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kParallelism; ++t) {
    threads.emplace_back([&] {
      // The atomic increment gives each index to one thread only. The list itself needs no lock,
      // as nothing changes it once the threads start. Each thread ends on its first index past the
      // end.
      for (size_t i; (i = next++) < work.size();) {
        const Work& w = work[i];
        auto created = w.host->Create(w.type, w.attrs);
        // Warnings count as failures too, since any diagnostic at all is rejected. Without a
        // usable state there is nothing to read or destroy, so the item ends here.
        if (!created.diags.empty() || created.new_state.IsNull() ||
            created.new_state.GetAttr("id").AsString().empty()) {
          failed(w, "create", created.diags);
          continue;
        }
        auto read = w.host->Read(w.type, created.new_state);
        // A refresh right after the create must give back an equal state. A mismatch is recorded
        // but does not skip the destroy.
        if (!read.diags.empty() || read.new_state != created.new_state)
          failed(w, "read", read.diags);
        auto destroyed = w.host->Destroy(w.type, created.new_state);
        if (!destroyed.diags.empty() || !destroyed.new_state.IsNull())
          failed(w, "destroy", destroyed.diags);
      }
    });
  }
  // Joining comes before the checks, which read the failures without taking the lock.
  for (std::thread& t : threads) t.join();
  EXPECT_THAT(failures, ::testing::IsEmpty());
  if (!failures.empty()) {
    // The underlying error texts go to the log, not into the diagnostics.
    int shown = 0;
    for (const std::string& line : log_.lines()) {
      // shown goes up only for lines that contain a quoted URL, so up to 20 of those are printed
      // however long the log is.
      if (line.find("\"https://") != std::string::npos && shown++ < 20) ADD_FAILURE() << line;
    }
  }
  auto of_type = [&](std::string_view type) {
    return static_cast<int>(
        std::count_if(work.begin(), work.end(), [&](const Work& w) { return w.type == type; }));
  };
  // Exact counts catch both a request that was sent twice and one that was never sent. With the
  // list above they are 50 registrations, 49 jobs and 49 restores.
  EXPECT_EQ(protection.Count("POST", "/public/protectionSources/register"),
            of_type("trelvane_source_vmware"));
  EXPECT_EQ(protection.Count("POST", "/public/protectionJobs"), of_type("trelvane_job_vmware"));
  EXPECT_EQ(protection.Count("POST", "/public/restore/recover"),
            of_type("trelvane_restore_vmware_vm"));
}

}  // namespace
}  // namespace trelvane
