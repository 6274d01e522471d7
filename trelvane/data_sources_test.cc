// The seven data sources through the framework's core against the
// in-process simulator (127.44.0.10-127.44.0.19): what each reads when it
// finds its object, the error when it finds none (or too many) and when the
// cluster refuses; the checks of their configurations; and data sources
// feeding a job run and a restore.
#include <map>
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
using tfplugin::Value;

// March 5, 6 and 7 2020, 06:30 UTC.
constexpr int64_t kMarch5 = 1583389800000000, kMarch6 = 1583476200000000,
                  kMarch7 = 1583562600000000;

// A formed cluster with a vCenter, two policies named "Twin", and the job
// "nightly" over web-1 and db-1 with three runs (the one of March 6
// failed); "idle" has none.
std::string DataSeed(std::string_view cluster = R"({"name": "prod-east",
    "clusterSoftwareVersion": "6.8.1", "clusterType": "kPhysical",
    "authenticationType": "kPasswordOnly", "domains": ["LOCAL", "corp.example"],
    "languageLocale": "en-us", "multiTenancyEnabled": false})") {
  return absl::StrFormat(R"({
    "cluster": %s,
    "users": [{"username": "admin", "password": "%s", "domain": "LOCAL"}],
    "sources": [
      {"endpoint": "vc-a.test", "id": 100, "name": "vCenter A", "username": "admin@vsphere",
       "throttlingPolicy": {"enforceMaxStreams": true, "maxConcurrentStreams": 6},
       "children": [{"id": 110, "name": "DC1", "type": "kDatacenter", "children": [
         {"id": 130, "name": "esx1", "type": "kHostSystem", "children": [
           {"id": 131, "name": "web-1", "type": "kVirtualMachine"},
           {"id": 132, "name": "db-1", "type": "kVirtualMachine"}]}]}]}
    ],
    "policies": [
      {"name": "Gold", "id": "p-gold", "description": "Daily, kept a month", "type": "kRegular",
       "daysToKeep": 30, "daysToKeepLog": 7, "retries": 3, "retryIntervalMins": 10},
      {"name": "Twin", "id": "p-twin-1"}, {"name": "Twin", "id": "p-twin-2"}
    ],
    "viewBoxes": [{"name": "Default", "id": 7, "clusterPartitionId": 3,
                   "clusterPartitionName": "DefaultPartition"}],
    "jobs": [
      {"id": 500, "name": "nightly", "policy": "Gold", "viewBox": "Default",
       "parentSource": "vCenter A", "sourceNames": ["web-1", "db-1"], "timezone": "Europe/Berlin",
       "priority": "kHigh", "qosType": "kBackupSSD", "fullProtectionSlaTimeMins": 200,
       "incrementalProtectionSlaTimeMins": 50},
      {"id": 501, "name": "idle", "policy": "Gold", "viewBox": "Default", "parentSource": "vCenter A"}
    ],
    "runs": [
      {"job": "nightly", "startTimeUsecs": %d, "status": "kSuccess", "runType": "kFull"},
      {"job": "nightly", "startTimeUsecs": %d, "status": "kFailure"},
      {"job": "nightly", "startTimeUsecs": %d, "status": "kSuccess"}
    ],
    "settings": {"runQueries": 0, "restoreQueries": 0}
  })",
                         cluster, kPassword, kMarch5, kMarch6, kMarch7);
}

// The run objects of a list attribute, each as {member: text}.
std::vector<std::map<std::string, std::string>> Rows(const Value& list) {
  std::vector<std::map<std::string, std::string>> out;
  for (const Value& row : list.AsList()) {
    std::map<std::string, std::string>& r = out.emplace_back();
    for (const auto& [k, v] : row.AsMap()) {
      r[k] = v.IsNull()                             ? "null"
             : v.type() == tfplugin::Type::Number() ? v.AsNumber().ToString()
                                                    : v.AsString();
    }
  }
  return out;
}

class DataSourcesTest : public testkit::ClockedTest {};

TEST_F(DataSourcesTest, EachReadsWhatItFinds) {
  struct Case {
    std::string type;
    Value::Attributes config;
    Value::Attributes want;
  };
  const std::vector<Case> cases = {
      {"trelvane_protection_policy",
       {{"name", Value::String("Gold")}},
       {{"id", Value::String("p-gold")},
        {"description", Value::String("Daily, kept a month")},
        {"type", Value::String("Regular")},
        {"days_to_keep", Value::Int(30)},
        {"days_to_keep_log", Value::Int(7)},
        {"days_to_keep_system", Value::Null(tfplugin::Type::Number())},
        {"retries", Value::Int(3)},
        {"retry_interval_mins", Value::Int(10)}}},
      {"trelvane_storage_domain",
       {{"name", Value::String("Default")}},
       {{"id", Value::String("7")},
        {"cluster_partition_id", Value::Int(3)},
        {"cluster_partition_name", Value::String("DefaultPartition")}}},
      {"trelvane_source_vmware",
       {{"endpoint", Value::String("vc-a.test")}},
       {{"id", Value::String("100")},
        {"name", Value::String("vCenter A")},
        {"registered_endpoint", Value::String("vc-a.test")},
        {"vmware_type", Value::String("VCenter")},
        {"username", Value::String("admin@vsphere")},
        {"cap_streams_per_datastore", Value::Bool(true)},
        {"number_of_streams", Value::Int(6)},
        {"enable_latency_throttling", Value::Bool(false)},
        {"new_task_latency", Value::Int(30)}}},
      {"trelvane_job_vmware",
       {{"name", Value::String("nightly")}},
       {{"id", Value::String("500")},
        {"policy", Value::String("Gold")},
        {"policy_id", Value::String("p-gold")},
        {"storage_domain", Value::String("Default")},
        {"storage_domain_id", Value::Int(7)},
        {"protection_source", Value::String("vCenter A")},
        {"protection_source_id", Value::Int(100)},
        {"timezone", Value::String("Europe/Berlin")},
        {"qos_type", Value::String("BackupSSD")},
        {"priority", Value::String("High")},
        {"full_sla", Value::Int(200)},
        {"incremental_sla", Value::Int(50)}}},
      {"trelvane_job_vmware", {{"id", Value::String("501")}}, {{"name", Value::String("idle")}}},
      {"trelvane_job_runs",
       {{"job_name", Value::String("nightly")}},
       {{"id", Value::String("500")}, {"job_id", Value::Int(500)}, {"limit", Value::Int(10)}}},
      {"trelvane_vmware_vm_snapshots",
       {{"job_name", Value::String("nightly")}, {"vm_name", Value::String("web-1")}},
       {{"job_id", Value::Int(500)}, {"timezone", Value::String("Europe/Berlin")}}},
      {"trelvane_cluster",
       {},
       {{"id", Value::String("prod-east")},
        {"name", Value::String("prod-east")},
        {"cluster_software_version", Value::String("6.8.1")},
        {"cluster_type", Value::String("Physical")},
        {"authentication_type", Value::String("PasswordOnly")},
        {"domains", Value::StringSet({"LOCAL", "corp.example"})},
        {"language_locale", Value::String("en-us")},
        {"multi_tenancy_enabled", Value::Bool(false)}}},
  };
  SimCluster sim("127.44.0.10");
  ASSERT_TRUE(sim.Start(DataSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    sim.Reset(DataSeed());
    auto read = host.ReadData(c.type, c.config);
    ASSERT_THAT(read.diags, IsEmpty()) << read.diags.front().detail;
    for (const auto& [key, v] : c.want) EXPECT_EQ(read.state.GetAttr(key), v) << key;
    // One request or a few, besides signing in.
    EXPECT_LE(sim.CountOthers(), 4);
  }
}

TEST_F(DataSourcesTest, RunsAndSnapshotsAreListedNewestFirst) {
  SimCluster sim("127.44.0.11");
  ASSERT_TRUE(sim.Start(DataSeed()));
  Host host(sim.ip());

  auto job = host.ReadData("trelvane_job_vmware", {{"name", Value::String("nightly")}});
  ASSERT_THAT(job.diags, IsEmpty());
  const auto last = Rows(job.state.GetAttr("last_run"));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].at("status"), "Success");
  EXPECT_EQ(last[0].at("run_type"), "Regular");
  EXPECT_EQ(last[0].at("start_time"), "2020-03-07T06:30:00Z");
  EXPECT_EQ(last[0].at("start_time_usecs"), std::to_string(kMarch7));

  auto idle = host.ReadData("trelvane_job_vmware", {{"name", Value::String("idle")}});
  ASSERT_THAT(idle.diags, IsEmpty());
  EXPECT_THAT(Rows(idle.state.GetAttr("last_run")), IsEmpty()) << "a job without runs";

  auto runs = host.ReadData("trelvane_job_runs",
                            {{"job_name", Value::String("nightly")}, {"limit", Value::Int(2)}});
  ASSERT_THAT(runs.diags, IsEmpty());
  const auto listed = Rows(runs.state.GetAttr("runs"));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].at("id"), last[0].at("id"));
  EXPECT_EQ(listed[0].at("start_time"), "2020-03-07T06:30:00Z");
  EXPECT_EQ(listed[1].at("status"), "Failure");
  EXPECT_EQ(listed[1].at("start_time"), "2020-03-06T06:30:00Z");
  EXPECT_EQ(listed[1].at("end_time"), "2020-03-06T06:40:00Z");
  bool asked = false;
  for (const testkit::Sent& s : sim.Requests()) {
    asked |= s.path == "/public/protectionRuns" &&
             s.query == std::vector<std::pair<std::string, std::string>>{{"jobId", "500"},
                                                                         {"numRuns", "2"}};
  }
  EXPECT_TRUE(asked) << "the runs are asked for with the limit";

  struct Snapshots {
    const char* zone;  // nullptr: the job's
    std::vector<std::string> timestamps;
  };
  const Snapshots kZones[] = {
      {nullptr, {"2020-03-07 07:30 Europe/Berlin", "2020-03-05 07:30 Europe/Berlin"}},
      {"UTC", {"2020-03-07 06:30 UTC", "2020-03-05 06:30 UTC"}},
      {"America/New_York",
       {"2020-03-07 01:30 America/New_York", "2020-03-05 01:30 America/New_York"}},
  };
  for (const Snapshots& z : kZones) {
    SCOPED_TRACE(z.zone ? z.zone : "the job's zone");
    Value::Attributes config = {{"job_name", Value::String("nightly")},
                                {"vm_name", Value::String("web-1")}};
    if (z.zone) config["timezone"] = Value::String(z.zone);
    auto snapshots = host.ReadData("trelvane_vmware_vm_snapshots", config);
    ASSERT_THAT(snapshots.diags, IsEmpty());
    const auto rows = Rows(snapshots.state.GetAttr("snapshots"));
    std::vector<std::string> timestamps;
    for (const auto& row : rows) {
      timestamps.push_back(row.at("backup_timestamp"));
      EXPECT_EQ(row.at("vm_id"), "131");
    }
    EXPECT_EQ(timestamps, z.timestamps);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("run_id"), last[0].at("id"));
    EXPECT_EQ(rows[0].at("started_at"), "2020-03-07T06:30:00Z");
  }
}

TEST_F(DataSourcesTest, NoneOrSeveralFoundAreErrorsThatSayWhatTheClusterAnswered) {
  struct Case {
    std::string type;
    Value::Attributes config;
    std::string error;
    std::string detail;
    std::string seed = DataSeed();
  };
  const Value::Attributes web1 = {{"job_name", Value::String("nightly")},
                                  {"vm_name", Value::String("web-1")}};
  Value::Attributes mars = web1;
  mars["timezone"] = Value::String("Mars/Olympus");
  const std::vector<Case> cases = {
      {"trelvane_protection_policy",
       {{"name", Value::String("Platinum")}},
       "Failed to find the protection policy on Trelvane cluster",
       "No protection policy on the cluster is named \"Platinum\": the cluster answered none."},
      {"trelvane_protection_policy",
       {{"name", Value::String("Twin")}},
       "Found more than one protection policy of that name",
       "\"Twin\" (id p-twin-1), \"Twin\" (id p-twin-2)."},
      {"trelvane_storage_domain",
       {{"name", Value::String("Archive")}},
       "Failed to find the storage domain on Trelvane cluster",
       "named \"Archive\""},
      {"trelvane_source_vmware",
       {{"endpoint", Value::String("vc-z.test")}},
       "Failed to find the VMware protection source on Trelvane cluster",
       "the cluster lists \"vCenter A\"."},
      {"trelvane_job_vmware",
       {{"name", Value::String("weekly")}},
       "Failed to find the protection job on Trelvane cluster",
       "named \"weekly\""},
      {"trelvane_job_vmware",
       {{"id", Value::String("777")}},
       "Failed to find the protection job on Trelvane cluster",
       "no protection job with the id 777."},
      {"trelvane_job_runs",
       {{"job_name", Value::String("weekly")}},
       "Failed to find the protection job on Trelvane cluster",
       "named \"weekly\""},
      {"trelvane_vmware_vm_snapshots",
       {{"job_name", Value::String("nightly")}, {"vm_name", Value::String("web")}},
       "Failed to find the snapshot for vm web",
       "no snapshot of a virtual machine named \"web\" (compared exactly); the search answered "
       "\"web-1\"."},
      {"trelvane_vmware_vm_snapshots", mars, "Unknown time zone", "\"Mars/Olympus\""},
      {"trelvane_cluster",
       {},
       "The node is not part of a cluster",
       "answered its basic information without a cluster name",
       DataSeed("{}")},
  };
  SimCluster sim("127.44.0.12");
  ASSERT_TRUE(sim.Start(DataSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + ": " + c.error);
    sim.Reset(c.seed);
    auto read = host.ReadData(c.type, c.config);
    EXPECT_TRUE(read.state.IsNull());
    ASSERT_THAT(ErrorsOf(read.diags), ElementsAre(c.error));
    EXPECT_THAT(read.diags.back().detail, HasSubstr(c.detail));
  }
}

TEST_F(DataSourcesTest, ARefusedRequestIsAnErrorWithTheCause) {
  struct Case {
    std::string type;
    Value::Attributes config;
    std::string path;  // refused with 503
    std::string error;
  };
  const std::vector<Case> cases = {
      {"trelvane_protection_policy",
       {{"name", Value::String("Gold")}},
       "/public/protectionPolicies",
       "Error in getting the protection policy"},
      {"trelvane_storage_domain",
       {{"name", Value::String("Default")}},
       "/public/viewBoxes",
       "Error in getting the storage domain"},
      {"trelvane_source_vmware",
       {{"endpoint", Value::String("vc-a.test")}},
       "/public/protectionSources/rootNodes",
       "Error in getting the protection source"},
      {"trelvane_job_vmware",
       {{"name", Value::String("nightly")}},
       "/public/protectionJobs",
       "Error in getting the protection job"},
      {"trelvane_job_vmware",
       {{"name", Value::String("nightly")}},
       "/public/protectionPolicies",
       "Error in getting the protection policy"},
      {"trelvane_job_runs",
       {{"job_name", Value::String("nightly")}},
       "/public/protectionRuns",
       "Failed to get the protection job runs"},
      {"trelvane_vmware_vm_snapshots",
       {{"job_name", Value::String("nightly")}, {"vm_name", Value::String("web-1")}},
       "/public/restore/objects",
       "Error in getting the snapshot object for vm web-1"},
      {"trelvane_cluster",
       {},
       "/public/basicClusterInfo",
       "Error in getting the cluster's basic information"},
  };
  SimCluster sim("127.44.0.13");
  ASSERT_TRUE(sim.Start(DataSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " with " + c.path + " refused");
    sim.Reset(DataSeed());
    sim.Fault(testkit::Answer("GET", c.path, 503, R"({"message":"maintenance"})"));
    auto read = host.ReadData(c.type, c.config);
    EXPECT_TRUE(read.state.IsNull());
    ASSERT_THAT(ErrorsOf(read.diags), ElementsAre(c.error));
    EXPECT_THAT(read.diags.back().detail, HasSubstr("503"));
    EXPECT_THAT(read.diags.back().detail, HasSubstr("maintenance"));
    EXPECT_THAT(read.diags.back().detail, ::testing::Not(HasSubstr(kPassword)));
  }
}

TEST_F(DataSourcesTest, ConfigurationsThatNameNothingAreRefusedBeforeAnyRequest) {
  struct Case {
    std::string type;
    Value::Attributes config;
    std::string error;  // "" for none
  };
  const std::vector<Case> cases = {
      {"trelvane_job_vmware", {}, "Name the protection job by name or by id"},
      {"trelvane_job_vmware",
       {{"name", Value::String("nightly")}, {"id", Value::String("500")}},
       "Name the protection job by name or by id"},
      {"trelvane_job_vmware", {{"id", Value::String("five")}}, "Invalid protection job id"},
      {"trelvane_job_vmware", {{"name", Value::Unknown(tfplugin::Type::String())}}, ""},
      {"trelvane_job_runs",
       {{"job_name", Value::String("nightly")}, {"limit", Value::Int(0)}},
       "limit must be at least 1"},
      {"trelvane_job_runs", {{"job_name", Value::String("nightly")}, {"limit", Value::Int(1)}}, ""},
  };
  Host host("127.44.0.14");  // nothing listens: a check must not ask
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + ": " + (c.error.empty() ? "accepted" : c.error));
    const auto diags = host.ValidateData(c.type, c.config);
    if (c.error.empty()) {
      EXPECT_THAT(diags, IsEmpty());
    } else {
      EXPECT_THAT(ErrorsOf(diags), ElementsAre(c.error));
    }
  }
}

// What a configuration wires together: the job a run starts is the one the
// job data source found, and the restore selects the snapshot by the
// backup_timestamp the snapshots data source gave.
TEST_F(DataSourcesTest, DataSourcesFeedAJobRunAndARestore) {
  SimCluster sim("127.44.0.15");
  ASSERT_TRUE(sim.Start(DataSeed()));
  Host host(sim.ip());

  auto job = host.ReadData("trelvane_job_vmware", {{"name", Value::String("nightly")}});
  ASSERT_THAT(job.diags, IsEmpty());
  sim.Reset(DataSeed());
  auto run = host.Create("trelvane_job_run",
                         {{"name", job.state.GetAttr("name")}, {"timestamp", Value::String("t1")}});
  ASSERT_THAT(ErrorsOf(run.diags), IsEmpty());
  EXPECT_EQ(run.new_state.GetAttr("id"), job.state.GetAttr("id"));
  EXPECT_EQ(sim.Count("POST", "/public/protectionJobs/run/500"), 1);

  auto snapshots =
      host.ReadData("trelvane_vmware_vm_snapshots",
                    {{"job_name", Value::String("nightly")}, {"vm_name", Value::String("web-1")}});
  ASSERT_THAT(snapshots.diags, IsEmpty());
  // The older of the two: "the newest snapshot before" the latest one.
  const auto older = Rows(snapshots.state.GetAttr("snapshots")).at(1);
  sim.Reset(DataSeed());
  auto restore = host.Create("trelvane_restore_vmware_vm",
                             {{"name", Value::String("restore-web-1")},
                              {"job_name", Value::String("nightly")},
                              {"vm_names", Value::StringSet({"web-1"})},
                              {"backup_timestamp", Value::String(older.at("backup_timestamp"))},
                              {"operation_timeout", Value::Int(0)}});
  ASSERT_THAT(ErrorsOf(restore.diags), IsEmpty());
  std::string body;
  for (const testkit::Sent& s : sim.Requests()) {
    if (s.method == "POST" && s.path == "/public/restore/recover") body = s.body;
  }
  ASSERT_FALSE(body.empty()) << "no recover request";
  const bjson::object object = bjson::parse(body).at("objects").as_array().at(0).as_object();
  EXPECT_EQ(bjson::serialize(object.at("jobRunId")), older.at("run_id"));
  EXPECT_EQ(bjson::serialize(object.at("startedTimeUsecs")), older.at("started_time_usecs"));
  EXPECT_EQ(bjson::serialize(object.at("protectionSourceId")), "131");
}

}  // namespace
}  // namespace trelvane
