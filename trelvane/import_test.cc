// Import of trelvane_source_vmware and trelvane_job_vmware through the
// framework's core against the in-process simulator, seeded with objects the
// provider did not create (127.44.0.1-127.44.0.9): by id and by name, what
// the refresh and the first plan after it make of the imported state, and
// the lookups that find nothing, too much or are refused. The other types
// refuse import with a reason.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_format.h"
#include "simulator/server.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane {
namespace {

namespace bjson = simulator::bjson;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testkit::ErrorsOf;
using testkit::Host;
using testkit::kPassword;
using testkit::SimCluster;
using testkit::WarningsOf;
using tfplugin::Value;

constexpr char kSource[] = "trelvane_source_vmware";
constexpr char kJob[] = "trelvane_job_vmware";

// vc-a.test (id 100) registered with latency throttling, vc-b.test (a host
// system named "Shared", whose password the inventory checks) and vc-c.test
// (named "SHARED"); jobs on them as a
// team made them on the cluster: "nightly" and "whole" with every setting,
// "bare" with none, two named "dup", "far" protecting a machine the name
// lookup does not reach, "twins" two machines of one name and "stray" an
// object its source does not hold.
std::string AdoptSeed() {
  // The format has a single conversion, filled with kPassword for the admin user, so a literal
  // percent sign added to this JSON would have to be doubled. The ids are fixed because the tests
  // expect them by number: sources 100, 200 and 300, jobs 500 to 507. Jobs point to their source
  // by name or endpoint, as in "parentSource": "Shared" for source 200, and to objects by
  // "sourceNames" or "sourceIds".
  return absl::StrFormat(R"({
    "cluster": {"clusterSoftwareVersion": "6.8.1", "name": "c1"},
    "users": [{"username": "admin", "password": "%s", "domain": "LOCAL"}],
    "vcenters": [{"endpoint": "vc-b.test", "type": "kHostSystem", "username": "root",
                  "password": "vc-secret", "children": [{"name": "DC9", "type": "kDatacenter"}]}],
    "sources": [
      {"endpoint": "vc-a.test", "id": 100, "username": "admin@vsphere",
       "throttlingPolicy": {"enforceMaxStreams": false, "maxConcurrentStreams": 8, "isEnabled": true,
                            "latencyThresholds": {"activeTaskMsecs": 40, "newTaskMsecs": 50}},
       "children": [
        {"id": 110, "name": "DC1", "type": "kDatacenter", "children": [
          {"id": 120, "name": "twin", "type": "kVirtualMachine"},
          {"id": 130, "name": "esx1", "type": "kHostSystem", "children": [
            {"id": 131, "name": "web-1", "type": "kVirtualMachine"},
            {"id": 132, "name": "db-1", "type": "kVirtualMachine"},
            {"id": 133, "name": "twin", "type": "kVirtualMachine"}]}]},
        {"id": 150, "name": "DC2", "type": "kDatacenter", "children": [
          {"id": 151, "name": "dr-1", "type": "kVirtualMachine"}]}]},
      {"endpoint": "vc-b.test", "id": 200, "name": "Shared", "type": "kHostSystem",
       "username": "root", "throttlingPolicy": {"enforceMaxStreams": true, "maxConcurrentStreams": 3},
       "children": [{"id": 210, "name": "DC9", "type": "kDatacenter"}]},
      {"endpoint": "vc-c.test", "id": 300, "name": "SHARED", "username": "root",
       "children": [{"id": 310, "name": "DC8", "type": "kDatacenter"}]}
    ],
    "policies": [{"name": "Gold", "id": "p-gold"}, {"name": "Silver", "id": "p-silver"}],
    "viewBoxes": [{"name": "Default", "id": 7}, {"name": "Archive", "id": 8}],
    "jobs": [
      {"id": 500, "name": "nightly", "policy": "Gold", "viewBox": "Default", "parentSource": "vc-a.test",
       "sourceNames": ["web-1", "db-1"], "timezone": "Europe/Berlin", "priority": "kHigh",
       "qosType": "kBackupSSD", "fullProtectionSlaTimeMins": 200, "incrementalProtectionSlaTimeMins": 50},
      {"id": 501, "name": "whole", "policy": "Silver", "viewBox": "Archive", "parentSource": "vc-a.test",
       "excludeNames": ["db-1"], "timezone": "America/Los_Angeles", "priority": "kMedium",
       "qosType": "kBackupHDD", "fullProtectionSlaTimeMins": 120, "incrementalProtectionSlaTimeMins": 60},
      {"id": 502, "name": "bare", "policy": "Gold", "viewBox": "Default", "parentSource": "vc-a.test"},
      {"id": 503, "name": "dup", "policy": "Gold", "viewBox": "Default", "parentSource": "Shared"},
      {"id": 504, "name": "dup", "policy": "Gold", "viewBox": "Default", "parentSource": "SHARED"},
      {"id": 505, "name": "far", "policy": "Gold", "viewBox": "Default", "parentSource": "vc-a.test",
       "sourceNames": ["dr-1"]},
      {"id": 506, "name": "stray", "policy": "Gold", "viewBox": "Default", "parentSource": "vc-a.test",
       "sourceIds": [999]},
      {"id": 507, "name": "twins", "policy": "Gold", "viewBox": "Default", "parentSource": "vc-a.test",
       "sourceIds": [120, 133]}
    ]
  })",
                         kPassword);
}

// The attributes whose values differ between two states of one type.
std::vector<std::string> Changed(const Value& prior, const Value& planned) {
  // Walks the planned attributes only, so a name found in the prior state alone is not reported.
  // The names keep the order of AsMap, and callers compare them with alphabetical lists in which
  // order counts.
  std::vector<std::string> out;
  for (const auto& [name, v] : planned.AsMap()) {
    if (!(prior.GetAttr(name) == v)) out.push_back(name);
  }
  return out;
}

Value Names(std::vector<std::string> v) { return Value::StringSet(std::move(v)); }

class ImportTest : public testkit::ClockedTest {};

// Each case imports, then feeds the imported state to a refresh and to a plan. The three steps
// build on one another: the refresh must leave the state as it is, and the plan may differ only in
// what an import cannot fill in.
TEST_F(ImportTest, SourceByIdOrNameReadsBackAllButTheSecrets) {
  struct Case {
    std::string name;
    std::string text;
    std::string id;
    Value::Attributes want;  // beyond the null password and certificate settings
  };
  // Read from source 100 of the seed: newTaskMsecs 50 and activeTaskMsecs 40 become the two
  // latencies, and the policy's isEnabled turns throttling on. The seed gives this source no type,
  // and it is still expected as VCenter.
  const Value::Attributes vc_a = {
      {"endpoint", Value::String("vc-a.test")},
      {"vmware_type", Value::String("VCenter")},
      {"username", Value::String("admin@vsphere")},
      {"cap_streams_per_datastore", Value::Bool(false)},
      // Not enforced: the value every update writes, not the cluster's 8.
      {"number_of_streams", Value::Int(1)},
      {"enable_latency_throttling", Value::Bool(true)},
      {"new_task_latency", Value::Int(50)},
      {"active_task_latency", Value::Int(40)},
  };
  // The seed gives source 200 a stream cap of 3 but neither isEnabled nor latencyThresholds, so
  // throttling is expected as false and both latencies as 30 rather than null.
  const Value::Attributes vc_b = {
      {"endpoint", Value::String("vc-b.test")}, {"vmware_type", Value::String("HostSystem")},
      {"username", Value::String("root")},      {"cap_streams_per_datastore", Value::Bool(true)},
      {"number_of_streams", Value::Int(3)},     {"enable_latency_throttling", Value::Bool(false)},
      {"new_task_latency", Value::Int(30)},     {"active_task_latency", Value::Int(30)},
  };
  // "Shared" fits source 200 exactly and source 300 only when case is ignored, and the exact match
  // wins. "VC-A.TEST" fits nothing exactly and one source without regard to case, so it is
  // accepted. "vc-b.test" shows that a source with a name of its own is still found by its
  // endpoint.
  const std::vector<Case> cases = {
      {"by id", "100", "100", vc_a},
      {"by registered endpoint", "vc-b.test", "200", vc_b},
      {"by name, exact before another letter case", "Shared", "200", vc_b},
      {"in another letter case", "VC-A.TEST", "100", vc_a},
  };
  SimCluster sim("127.44.0.1");
  ASSERT_TRUE(sim.Start(AdoptSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reseeding also has to empty the list of recorded requests, since each case expects to find
    // just its own import in it, while the case before it also ran a refresh.
    sim.Reset(AdoptSeed());
    auto imported = host.Import(kSource, c.text);
    // A failed ASSERT leaves the whole test, so the remaining cases do not run; the checks below
    // need a state that is not null.
    ASSERT_THAT(ErrorsOf(imported.diags), IsEmpty());
    const Value& state = imported.state;
    EXPECT_EQ(state.GetAttr("id").AsString(), c.id);
    for (const auto& [key, v] : c.want) EXPECT_EQ(state.GetAttr(key), v) << key;
    for (const char* key : {"password", "ca_certificate", "enable_ssl_verification"}) {
      EXPECT_TRUE(state.GetAttr(key).IsNull()) << key;
    }
    // Has to come before the refresh below, which talks to the cluster as well. One listing of the
    // root nodes serves a lookup by id and by name alike.
    EXPECT_THAT(sim.Calls(), ElementsAre("GET /public/protectionSources/rootNodes"));

    // The refresh Terraform runs next keeps it; a configuration that
    // matches plans exactly the settings the cluster never gives back.
    auto read = host.Read(kSource, state);
    EXPECT_THAT(read.diags, IsEmpty());
    EXPECT_TRUE(read.unchanged);
    // The configuration is the expected state plus a password. It leaves out ca_certificate and
    // enable_ssl_verification, yet the plan changes both, because it fills in values where the
    // import left null.
    Value::Attributes config = c.want;
    config["password"] = Value::String("vc-secret");
    tfplugin::Plan plan = host.PlanUpdate(kSource, state, config);
    EXPECT_THAT(Changed(state, plan.planned),
                ElementsAre("ca_certificate", "enable_ssl_verification", "password"));
    // Setting the password must stay an update in place; a replacement would unregister a source
    // that was only just adopted.
    EXPECT_THAT(plan.requires_replace, IsEmpty());
  }
}

// Follows an import through to the request body of the first update, to show that values which are
// null in the imported state do reach the cluster.
TEST_F(ImportTest, TheFirstApplyAfterImportSendsTheConfiguredSecrets) {
  SimCluster sim("127.44.0.2");
  ASSERT_TRUE(sim.Start(AdoptSeed()));
  Host host(sim.ip());
  auto imported = host.Import(kSource, "vc-b.test");
  ASSERT_THAT(ErrorsOf(imported.diags), IsEmpty());
  const Value::Attributes config = {
      {"endpoint", Value::String("vc-b.test")},
      {"vmware_type", Value::String("HostSystem")},
      {"username", Value::String("root")},
      {"password", Value::String("vc-secret")},
      {"cap_streams_per_datastore", Value::Bool(true)},
      {"number_of_streams", Value::Int(3)},
  };
  // Drops the requests made by the import, so that the update's PATCH is the only call left to
  // compare. The same seed brings back source 200, which the imported state refers to.
  sim.Reset(AdoptSeed());
  auto updated = host.Update(kSource, imported.state, config);
  ASSERT_THAT(ErrorsOf(updated.diags), IsEmpty());
  // Stops here unless the PATCH is the only call, because the next line takes the last recorded
  // request to be that PATCH and parses its body.
  ASSERT_THAT(sim.Calls(), ElementsAre("PATCH /public/protectionSources/200"));
  const bjson::object body = bjson::parse(sim.Requests().back().body).as_object();
  EXPECT_EQ(body.at("password"), "vc-secret");
  // The configuration says nothing about SSL verification, and the update still sends it
  // explicitly as disabled.
  EXPECT_EQ(bjson::serialize(body.at("sslVerification")), R"({"isEnabled":false})");
  // Comparing the serialized text fixes the exact set of members: with throttling off, no
  // latencyThresholds are sent, although the imported state holds a latency of 30 for both.
  EXPECT_EQ(bjson::serialize(body.at("throttlingPolicy")),
            R"({"enforceMaxStreams":true,"isEnabled":false,"maxConcurrentStreams":3})");
  // With the secrets now in the state, the same configuration plans nothing more, so the
  // difference left by the import shows up once only.
  EXPECT_TRUE(host.PlanUpdate(kSource, updated.new_state, config).unchanged);
}

TEST_F(ImportTest, JobByIdOrNamePlansNoChangeWithAMatchingConfiguration) {
  struct Case {
    std::string name;
    std::string text;
    std::string id;
    Value::Attributes config;               // the matching configuration
    std::vector<std::string> changed = {};  // what its first plan changes
    std::vector<std::string> warnings = {};
  };
  // The seed's kHigh and kBackupSSD appear here without their leading k. Every setting is spelled
  // out because none of them is left to the plan's own values.
  const Value::Attributes nightly = {
      {"name", Value::String("nightly")},    {"protection_source", Value::String("vc-a.test")},
      {"policy", Value::String("Gold")},     {"storage_domain", Value::String("Default")},
      {"include", Names({"web-1", "db-1"})}, {"timezone", Value::String("Europe/Berlin")},
      {"priority", Value::String("High")},   {"qos_type", Value::String("BackupSSD")},
      {"full_sla", Value::Int(200)},         {"incremental_sla", Value::Int(50)},
  };
  // Leaves out the time zone, priority, QoS type and both SLAs and still plans no change, so the
  // seed's values for job 501, such as kMedium and 120 and 60 minutes, have to equal what the plan
  // fills in for settings left out.
  const Value::Attributes whole = {
      {"name", Value::String("whole")},    {"protection_source", Value::String("vc-a.test")},
      {"policy", Value::String("Silver")}, {"storage_domain", Value::String("Archive")},
      {"exclude", Names({"db-1"})},
  };
  const Value::Attributes bare = {
      {"name", Value::String("bare")},
      {"protection_source", Value::String("vc-a.test")},
      {"policy", Value::String("Gold")},
      {"storage_domain", Value::String("Default")},
  };
  Value::Attributes far = bare;
  far["name"] = Value::String("far");
  far["include"] = Names({"dr-1"});
  // Job 507 protects the ids 120 and 133, both named "twin", so the two objects shrink to one name
  // in the include set.
  Value::Attributes twins = bare;
  twins["name"] = Value::String("twins");
  twins["include"] = Names({"twin"});
  // Kept in alphabetical order, because the list is compared with the result of Changed element by
  // element. The jobs that use it have none of these settings in the seed, so the first plan
  // supplies all five.
  const std::vector<std::string> settings = {"full_sla", "incremental_sla", "priority", "qos_type",
                                             "timezone"};
  // The last two jobs import with a warning rather than an error: their names are read back
  // correctly and the include set plans no change, but looking those names up again would not lead
  // to the same objects.
  const std::vector<Case> cases = {
      {"by id", "500", "500", nightly},
      {"by name, the whole source but one", "whole", "501", whole},
      {"a job whose settings the cluster does not hold", "bare", "502", bare, settings},
      {"objects the name lookup would not find",
       "far",
       "505",
       far,
       settings,
       {"Imported objects resolve elsewhere by name"}},
      {"two objects of one name",
       "twins",
       "507",
       twins,
       settings,
       {"Imported objects resolve elsewhere by name"}},
  };
  SimCluster sim("127.44.0.3");
  ASSERT_TRUE(sim.Start(AdoptSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(AdoptSeed());
    auto imported = host.Import(kJob, c.text);
    ASSERT_THAT(ErrorsOf(imported.diags), IsEmpty());
    EXPECT_EQ(WarningsOf(imported.diags), c.warnings);
    EXPECT_EQ(imported.state.GetAttr("id").AsString(), c.id);
    // The seed's jobs carry no such setting, so the import itself has to supply false. Were it
    // null, the plan would list it as a change.
    EXPECT_EQ(imported.state.GetAttr("delete_snapshots"), Value::Bool(false));
    auto read = host.Read(kJob, imported.state);
    EXPECT_THAT(read.diags, IsEmpty());
    EXPECT_TRUE(read.unchanged);
    tfplugin::Plan plan = host.PlanUpdate(kJob, imported.state, c.config);
    EXPECT_EQ(Changed(imported.state, plan.planned), c.changed);
  }
  // By id: the job, then its policy, storage domain and source by their ids,
  // then the source's tree for the names of its objects.
  sim.Reset(AdoptSeed());
  ASSERT_THAT(ErrorsOf(host.Import(kJob, "500").diags), IsEmpty());
  std::vector<std::string> queries;
  // Makes one entry per query parameter: a request without a query leaves none, and one with two
  // parameters leaves two.
  for (const testkit::Sent& s : sim.Requests()) {
    for (const auto& [k, v] : s.query) queries.push_back(s.path + "?" + k + "=" + v);
  }
  // The order matters, since each lookup uses ids from the job read first: job 500 leads to policy
  // p-gold, storage domain 7 and source 100.
  EXPECT_THAT(queries,
              ElementsAre("/public/protectionJobs?ids=500", "/public/protectionPolicies?ids=p-gold",
                          "/public/viewBoxes?ids=7",
                          "/public/protectionSources/rootNodes?environments=kVMware",
                          "/public/protectionSources/rootNodes?id=100",
                          "/public/protectionSources?id=100"));
}

// Every case ends with a null state and exactly one error, whose detail has to tell the user what
// was looked for or what was found instead.
TEST_F(ImportTest, LookupsThatFindNoneOrTooManyImportNothing) {
  struct Case {
    std::string name;
    std::string type;
    std::string text;
    std::string fault;  // a rule, or ""
    std::string error;
    std::string detail;  // a part of its detail
  };
  // The backslashes survive the raw string and are JSON escapes, so the rule's body is a string
  // that itself holds the JSON object {"message":"down"}.
  const auto refused = [](const char* path) {
    return absl::StrFormat(
        R"({"method": "GET", "path": "%s", "status": 500, "body": "{\"message\":\"down\"}"})",
        path);
  };
  // Text made of digits is reported as an id and other text as a name. "shared" matches neither
  // source 200 nor 300 exactly and both when case is ignored, so the import refuses to choose. Job
  // 506 is found, but its object 999 is nowhere in the tree of source 100.
  const std::vector<Case> cases = {
      {"a source name that matches none", kSource, "vc-z.test", "",
       "Failed to find the VMware protection source on Trelvane cluster",
       "the cluster lists \"vc-a.test\", \"Shared\", \"SHARED\"."},
      {"a source id that does not exist", kSource, "999", "",
       "Failed to find the VMware protection source on Trelvane cluster",
       "no registered VMware source with the id 999."},
      {"two sources in another letter case", kSource, "shared", "",
       "Found more than one VMware protection source of that name",
       "so none is taken: \"Shared\" (id 200), \"SHARED\" (id 300)."},
      {"the source listing refused", kSource, "100", refused("/public/protectionSources/rootNodes"),
       "Error in getting the protection source", "500"},
      {"a job name that matches none", kJob, "weekly", "",
       "Failed to find the protection job on Trelvane cluster",
       "No protection job on the cluster is named \"weekly\""},
      {"a job id that does not exist", kJob, "777", "",
       "Failed to find the protection job on Trelvane cluster",
       "The cluster lists no protection job with the id 777."},
      {"two jobs of one name", kJob, "dup", "", "Found more than one protection job of that name",
       "\"dup\" (id 503), \"dup\" (id 504)."},
      {"a job that protects what its source does not hold", kJob, "stray", "",
       "Failed to read back the objects of the protection job", "ids \"999\"."},
      {"the job listing refused", kJob, "500", refused("/public/protectionJobs"),
       "Error in getting the protection job", "500"},
  };
  SimCluster sim("127.44.0.4");
  ASSERT_TRUE(sim.Start(AdoptSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(AdoptSeed());
    // The rule goes in after the reseeding and must not outlast its case: "stray" comes after the
    // refused source listing and needs that listing to work again.
    if (!c.fault.empty()) sim.Fault(c.fault);
    auto imported = host.Import(c.type, c.text);
    EXPECT_TRUE(imported.state.IsNull());
    ASSERT_THAT(ErrorsOf(imported.diags), ElementsAre(c.error));
    // Reading the last diagnostic relies on the ASSERT above, which has shown that there is an
    // error.
    EXPECT_THAT(imported.diags.back().detail, HasSubstr(c.detail));
    EXPECT_EQ(sim.Count("PATCH", "/public/protectionSources/200"), 0);
  }
}

TEST_F(ImportTest, ActionsAndClustersOfferNoImportAndSayWhy) {
  SimCluster sim("127.44.0.5");
  ASSERT_TRUE(sim.Start(AdoptSeed()));
  Host host(sim.ip());
  // The second member is a part of the error's detail: the data source to use instead, or what
  // stands in the way of reading the resource back.
  const struct {
    const char* type;
    const char* why;
  } kCases[] = {
      {"trelvane_cloud_edition_cluster", "trelvane_cluster data source"},
      {"trelvane_virtual_edition_cluster", "cannot be read back"},
      {"trelvane_physical_edition_cluster", "IPMI settings"},
      {"trelvane_job_run", "trelvane_job_runs data source"},
      {"trelvane_restore_vmware_vm", "trelvane_vmware_vm_snapshots data source"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    auto imported = host.Import(c.type, "1");
    EXPECT_TRUE(imported.state.IsNull());
    // The std::string has to come first, because two character pointers cannot be joined with a
    // plus sign.
    ASSERT_THAT(ErrorsOf(imported.diags),
                ElementsAre(std::string("resource ") + c.type + " doesn't support import"));
    EXPECT_THAT(imported.diags.back().detail, HasSubstr(c.why));
  }
  // Checked once after the loop, so it covers all five types: the refusal is given without a
  // lookup on the cluster.
  EXPECT_EQ(sim.CountOthers(), 0);
}

}  // namespace
}  // namespace trelvane
