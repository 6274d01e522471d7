// trelvane_job_vmware driven through the framework's core (plan, apply, read)
// against the in-process simulator, one loopback address per test
// (127.0.14.1-127.0.14.20, 127.43.0.5); and the object walk on its own.
#include "trelvane/resource_trelvane_job_vmware.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "json/raw_json.h"
#include "models/json.h"
#include "simulator/server.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane {
namespace {

namespace bjson = simulator::bjson;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using testkit::Host;
using testkit::kPassword;
using testkit::Sent;
using testkit::SimCluster;
using testkit::Summaries;
using tfplugin::Value;

// The simulator matches requests by exact path here: the create test counts one GET of kSources
// although the root listing, whose path starts with the same text, was fetched too. Requests for
// one job go to kJobs followed by a slash and its id.
constexpr char kType[] = "trelvane_job_vmware";
constexpr char kJobs[] = "/public/protectionJobs";
constexpr char kPolicies[] = "/public/protectionPolicies";
constexpr char kViewBoxes[] = "/public/viewBoxes";
constexpr char kRootNodes[] = "/public/protectionSources/rootNodes";
constexpr char kSources[] = "/public/protectionSources";

// Source "vc-a.test" (id 100): DC1 holds a folder and a VM both named
// "shared", two hosts, and a VM nested in the folder; DC2 holds "dr-1".
// Source "vc-b.test" (id 200) goes by the name "twin".
std::string JobSeed() {
  // The ids are chosen so that a wrong walk shows up in the request. web-1 is 131 under the first
  // source and 211 under the second; dr-1 sits below DC2, the second child, which the walk does
  // not enter; in-folder can be reached only while the folder "shared" has not itself been
  // matched. The text goes through StrFormat, so a literal percent sign added to it must be
  // doubled.
  return absl::StrFormat(R"({
    "cluster": {"clusterSoftwareVersion": "6.8.1"},
    "users": [{"username": "admin", "password": "%s", "domain": "LOCAL"}],
    "sources": [
      {"endpoint": "vc-a.test", "id": 100, "children": [
        {"id": 110, "name": "DC1", "type": "kDatacenter", "children": [
          {"id": 120, "name": "shared", "type": "kFolder", "children": [
            {"id": 121, "name": "in-folder", "type": "kVirtualMachine"}]},
          {"id": 130, "name": "esx1", "type": "kHostSystem", "children": [
            {"id": 131, "name": "web-1", "type": "kVirtualMachine"},
            {"id": 132, "name": "shared", "type": "kVirtualMachine"},
            {"id": 133, "name": "db-1", "type": "kVirtualMachine"}]},
          {"id": 140, "name": "esx2", "type": "kHostSystem", "children": [
            {"id": 141, "name": "app-1", "type": "kVirtualMachine"}]}]},
        {"id": 150, "name": "DC2", "type": "kDatacenter", "children": [
          {"id": 151, "name": "dr-1", "type": "kVirtualMachine"}]}]},
      {"endpoint": "vc-b.test", "id": 200, "name": "twin", "children": [
        {"id": 210, "name": "DC9", "type": "kDatacenter", "children": [
          {"id": 211, "name": "web-1", "type": "kVirtualMachine"}]}]}
    ],
    "policies": [{"name": "Gold", "id": "p-gold"}, {"name": "Silver", "id": "p-silver"}],
    "viewBoxes": [{"name": "Default", "id": 7}, {"name": "Archive", "id": 8}]
  })",
                         kPassword);
}

Value Names(std::vector<std::string> v) { return Value::StringSet(std::move(v)); }

// The required attributes, with `include` and `exclude` as given.
Value::Attributes Job(std::vector<std::string> include = {},
                      std::vector<std::string> exclude = {}) {
  // An empty include makes the job send the source's own id as sourceIds, and an empty exclude
  // leaves excludeSourceIds out. The QoS type, priority, time zone and SLA minutes are not given,
  // so tests that start from here see the resource's defaults for them.
  return {{"name", Value::String("nightly")},     {"protection_source", Value::String("vc-a.test")},
          {"policy", Value::String("Gold")},      {"storage_domain", Value::String("Default")},
          {"include", Names(std::move(include))}, {"exclude", Names(std::move(exclude))}};
}

// Takes the map by value, so a shared base such as the one in the update tests is not changed and
// calls can be nested. An attribute already present is replaced, and a new one is added.
Value::Attributes With(Value::Attributes attrs, const std::string& key, Value v) {
  attrs[key] = std::move(v);
  return attrs;
}

// The body of the one request to `method` `path`, as JSON.
bjson::object BodyOf(const SimCluster& sim, std::string_view method, std::string_view path) {
  std::vector<Sent> sent;
  for (const Sent& s : sim.Requests()) {
    if (s.method == method && s.path == path) sent.push_back(s);
  }
  // The helper returns a value, so it cannot use ASSERT, which works only in functions returning
  // void. With no matching request it records the failure and returns an empty object, for which
  // Member answers "absent"; with several it goes on with the first. Callers that repeat a request
  // must reset the simulator in between.
  EXPECT_EQ(sent.size(), 1u) << method << " " << path;
  if (sent.empty()) return {};
  return bjson::parse(sent.front().body).as_object();
}

std::string Member(const bjson::object& o, std::string_view key) {
  // The value is compared as JSON text, so a string keeps its quotes ("\"p-gold\"") while a number
  // does not ("7"). The plain word absent therefore cannot be confused with a member whose value
  // is that string, and a member holding null gives "null", not "absent".
  const bjson::value* v = o.if_contains(key);
  return v == nullptr ? "absent" : bjson::serialize(*v);
}

// Adds nothing to its base but gives these tests their suite name. GoogleTest builds a new fixture
// object for each test but not for each case in a loop, so the loops clear log_ themselves before
// looking for lines of the current case.
class JobVMwareTest : public testkit::ClockedTest {};

TEST_F(JobVMwareTest, CreateResolvesNamesBreadthFirstBelowTheFirstChild) {
  struct Case {
    std::string name;
    Value::Attributes config;
    std::string source_ids;   // sourceIds sent
    std::string exclude_ids;  // excludeSourceIds sent
    // The default is the id of vc-a.test, so a case need name a parent only when it picks another
    // source.
    std::string parent = "100";
  };
  // The walk starts at the children of DC1: 120, 130, 140, and then goes one level down: 121, 131,
  // 132, 133, 141. Ids follow that order, not the order of the names in the configuration, so
  // app-1 and web-1 give [131,141] and db-1 with in-folder gives [121,133]. "shared" is met first
  // as folder 120, which uses up the name before VM 132 is reached. For "twin" the walk starts
  // below 210 and finds 211.
  const std::vector<Case> cases = {
      {"whole source", Job(), "[100]", "absent"},
      {"names under different children of the first child", Job({"app-1", "web-1"}), "[131,141]",
       "absent"},
      {"a folder met before a VM of the same name", Job({"shared"}), "[120]", "absent"},
      {"excluded objects, breadth first", Job({}, {"db-1", "in-folder"}), "[100]", "[121,133]"},
      {"the later of two matching sources",
       With(Job({"web-1"}), "protection_source", Value::String("twin")), "[211]", "absent", "200"},
  };
  SimCluster sim("127.0.14.1");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh cluster: BodyOf and the count of tree fetches below expect exactly
    // one request, and the job is called "nightly" in all of them.
    sim.Reset(JobSeed());
    log_.Clear();
    auto result = host.Create(kType, c.config);
    // A failed ASSERT leaves the whole test, so later cases do not run; the checks after it read
    // the new state and the sent body, which mean nothing unless the create succeeded.
    ASSERT_THAT(Summaries(result.diags), IsEmpty());
    EXPECT_FALSE(result.new_state.GetAttr("id").AsString().empty());
    const bjson::object body = BodyOf(sim, "POST", kJobs);
    EXPECT_EQ(Member(body, "sourceIds"), c.source_ids);
    EXPECT_EQ(Member(body, "excludeSourceIds"), c.exclude_ids);
    EXPECT_EQ(Member(body, "parentSourceId"), c.parent);
    EXPECT_EQ(Member(body, "policyId"), "\"p-gold\"");
    EXPECT_EQ(Member(body, "viewBoxId"), "7");
    EXPECT_EQ(Member(body, "environment"), "\"kVMware\"");
    // The configuration names none of the values from here to the SLA minutes, so these lines pin
    // the defaults as they reach the cluster. The enumeration texts are sent in the cluster's
    // spelling: "BackupHDD" becomes "kBackupHDD".
    EXPECT_EQ(Member(body, "qosType"), "\"kBackupHDD\"");
    EXPECT_EQ(Member(body, "priority"), "\"kMedium\"");
    EXPECT_EQ(Member(body, "timezone"), "\"America/Los_Angeles\"");
    EXPECT_EQ(Member(body, "fullProtectionSlaTimeMins"), "120");
    EXPECT_EQ(Member(body, "incrementalProtectionSlaTimeMins"), "60");
    // The tree is fetched by the source's id alone, even for the whole source.
    EXPECT_EQ(sim.Count("GET", kSources), 1);
    EXPECT_TRUE(Logged("[INFO] Successfully created the protection job nightly"));
  }
}

// The id the simulator gave the job "nightly", in decimal; "" for none.
std::string NightlyId(const SimCluster& sim) {
  // Takes the id from the simulator's own state and not from the resource's result, so the two can
  // be compared. The id is serialized as JSON, and a number then gives the same plain decimal text
  // that the state holds under "id". The first job of that name wins.
  const bjson::object state = sim.State();
  for (const bjson::value& job : state.at("jobs").as_array()) {
    if (job.at("name") == "nightly") return bjson::serialize(job.at("id"));
  }
  return "";
}

// A job the cluster accepted stays in the state whatever fails after the
// create request, with the identifier the cluster gave it: beside a warning
// when its closing read could not confirm it, beside the error when that
// read could not sign in (Terraform taints it then). Only a job that neither
// the answer nor the listing by its name identifies cannot be stored.
TEST_F(JobVMwareTest, AJobTheClusterAcceptedStaysInTheState) {
  SimCluster sim("127.43.0.5");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  // With "serve" set the simulator still carries out the request while the client gets an empty
  // object in place of the job. That is the situation under test: the job exists, but the answer
  // does not say under which id.
  bjson::object no_id = testkit::Answer("POST", kJobs, 201, "{}");
  no_id["serve"] = true;
  bjson::object second_sign_in_refused =
      testkit::Answer("POST", "/public/accessTokens", 401, R"({"message":"expired"})");
  // Lets the first sign-in through, so the create request goes out, and refuses the next one,
  // which belongs to the closing read.
  second_sign_in_refused["skip"] = 1;
  const std::string not_checked = "Could not check protection job \"nightly\"";
  struct Case {
    const char* name;
    std::vector<bjson::object> faults;
    std::string want_error;  // "" for success
    std::vector<std::string> want_warnings;
    bool want_stored = true;
  };
  // When the create answer names an id, the jobs are listed once, by the closing read, so a fault
  // on that listing strikes after the job is stored. When it names none, a listing by name comes
  // first to find the id, and the same fault then leaves nothing to store. The sign-in case is the
  // one that has both an error and a stored job.
  const std::vector<Case> cases = {
      {"the closing read is refused",
       {testkit::Answer("GET", kJobs, 503, R"({"message":"busy"})")},
       "",
       {not_checked}},
      {"the closing read is cut off", {testkit::Closed("GET", kJobs)}, "", {not_checked}},
      {"the closing read is unreadable", {testkit::Malformed("GET", kJobs)}, "", {not_checked}},
      {"the closing read lists no job",
       {testkit::Answer("GET", kJobs, 200, "[]")},
       "",
       {"The cluster does not list protection job \"nightly\" yet"}},
      {"the closing read cannot sign in",
       {second_sign_in_refused},
       "Failed to authenticate with Trelvane",
       {}},
      {"the answer names no id: the listing by name does", {no_id}, "", {}},
      {"no id, and the listing by name fails",
       {no_id, testkit::Answer("GET", kJobs, 503, R"({"message":"busy"})")},
       "Failed to create the protection job",
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(JobSeed());
    // The faults go in after the reset, so they act on the newly seeded cluster of this case.
    for (const bjson::object& f : c.faults) sim.Fault(f);
    log_.Clear();
    auto result = host.Create(kType, Job());
    // One POST exactly: a closing read that fails must not make the provider send the create
    // again. The next assertion makes sure that the job really exists on the cluster, without
    // which the case would prove nothing about losing it.
    ASSERT_EQ(sim.Count("POST", kJobs), 1);
    ASSERT_NE(NightlyId(sim), "") << "the cluster created the job";
    EXPECT_THAT(testkit::ErrorsOf(result.diags), c.want_error.empty()
                                                     ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.want_error});
    // The whole list is compared, so an unexpected warning fails a case that wants none, just as a
    // missing one fails the others.
    EXPECT_EQ(testkit::WarningsOf(result.diags), c.want_warnings);
    // With no id there can be no state, so the detail has to tell the user all that is needed to
    // act: that the job may exist, why its id is unknown, and that the next apply will meet it.
    // The comparison of ids below is skipped because the state is null.
    if (!c.want_stored) {
      EXPECT_TRUE(result.new_state.IsNull());
      ASSERT_FALSE(result.diags.empty());
      EXPECT_EQ(result.diags[0].detail,
                "The cluster accepted the protection job \"nightly\" but its answer named no id, "
                "and the listing of jobs by that name failed (the cluster at 127.43.0.5 answered "
                "503: busy). The job may exist on the cluster without being in Terraform's state: "
                "check the cluster for a job of that name, as the next apply cannot create it "
                "while it exists.");
      continue;
    }
    EXPECT_EQ(result.new_state.GetAttr("id").AsString(), NightlyId(sim));
  }
}

TEST_F(JobVMwareTest, CreateLogsEachStepInOrder) {
  SimCluster sim("127.0.14.2");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  // One included and one excluded name are given so that both log lines about source ids appear.
  auto result = host.Create(kType, Job({"web-1"}, {"db-1"}));
  ASSERT_THAT(Summaries(result.diags), IsEmpty());
  // Both lists are compared as a whole and in order, so a new log line or request in the create
  // path has to be added here. The calls show that policy, storage domain, root sources and tree
  // are all fetched before the POST, that a single tree fetch serves include and exclude alike,
  // and that the last listing of jobs is the closing read.
  EXPECT_THAT(log_.lines(),
              ElementsAre("[INFO] Get the protection policy id", "[INFO] Get the storage domain id",
                          "[INFO] Get the protection source id",
                          "[INFO] Set the source id's for the protection job",
                          "[INFO] Set the exclude source id's for the protection job",
                          "[INFO] Set the qos type for the protection job",
                          "[INFO] Get the priority for the protection job",
                          "[INFO] Get the SLA for the protection job",
                          "[INFO] Successfully created the protection job nightly",
                          "[INFO] Read Trelvane VMware protection job"));
  EXPECT_THAT(sim.Calls(),
              ElementsAre(absl::StrCat("GET ", kPolicies), absl::StrCat("GET ", kViewBoxes),
                          absl::StrCat("GET ", kRootNodes), absl::StrCat("GET ", kSources),
                          absl::StrCat("POST ", kJobs), absl::StrCat("GET ", kJobs)));
}

TEST_F(JobVMwareTest, CreateFailuresCreateNothing) {
  struct Case {
    std::string name;
    Value::Attributes config;
    std::string fault;  // a rule, or ""
    std::string error;
    bool logs_error_text = false;
    // An empty text is part of any string, so a case that leaves this out checks only the error's
    // summary.
    std::string detail = "";  // a part of the error's detail
  };
  // Builds a rule that answers a GET of the path with status 500. The body is itself JSON inside a
  // JSON string, hence the escaped quotes; the client's log shows it unescaped, as the check at
  // the end of the loop expects.
  const auto fails = [](const char* path) {
    return absl::StrFormat(R"({"method": "GET", "path": "%s", "action": "respond", "status": 500,
                               "body": "{\"message\":\"down\"}"})",
                           path);
  };
  // The name cases differ in why nothing is found: dr-1 (151) lies below the second child of the
  // source, while in-folder (121) lies below folder 120, which matched "shared" and so hid its
  // children. The wrong-shaped tree holds its id as the text "100" and fails although the status
  // is 200, so no response text is expected in the log.
  const std::vector<Case> cases = {
      {"a name only under the second child", Job({"dr-1"}), "",
       "Failed to find all the included protection source objects", false,
       "names compared exactly): \"dr-1\"."},
      {"one name of two missing", Job({"web-1", "nope"}), "",
       "Failed to find all the included protection source objects", false, ": \"nope\"."},
      {"a name below a matched folder", Job({"shared", "in-folder"}), "",
       "Failed to find all the included protection source objects", false, ": \"in-folder\"."},
      {"an excluded name missing", Job({}, {"nope"}), "",
       "Failed to find all the excluded protection source objects", false, ": \"nope\"."},
      {"no such policy", With(Job(), "policy", Value::String("Platinum")), "",
       "Failed to find the protection policy on Trelvane cluster", false,
       "No protection policy on the cluster is named \"Platinum\": the cluster answered none."},
      {"no such storage domain", With(Job(), "storage_domain", Value::String("Tape")), "",
       "Failed to find the storage domain on Trelvane cluster", false,
       "No storage domain on the cluster is named \"Tape\": the cluster answered none."},
      {"no such source", With(Job(), "protection_source", Value::String("vc-z.test")), "",
       "Failed to find the protection source on Trelvane cluster", false,
       "No registered VMware source on the cluster is named or registered at \"vc-z.test\" "
       "(compared exactly, letter case included); the cluster lists \"vc-a.test\", \"twin\"."},
      {"policy listing fails", Job(), fails(kPolicies), "Error in getting the protection policy",
       true, "the cluster at 127.0.14.3 answered 500: down"},
      {"storage domain listing fails", Job(), fails(kViewBoxes),
       "Error in getting the storage domain", true},
      {"root source listing fails", Job(), fails(kRootNodes),
       "Error in getting the protection source", true},
      {"tree fetch fails", Job(), fails(kSources), "Failed to get the protection source", true},
      {"tree answer of the wrong shape", Job({"web-1"}),
       absl::StrFormat(R"({"method": "GET", "path": "%s", "action": "respond", "status": 200,
                           "body": "[{\"protectionSource\":{\"id\":\"100\"}}]"})",
                       kSources),
       "Failed to get the protection source"},
      {"create refused", Job(),
       absl::StrFormat(R"({"method": "POST", "path": "%s", "action": "respond", "status": 409,
                           "body": "{\"message\":\"down\"}"})",
                       kJobs),
       "Failed to create the protection job", true},
  };
  SimCluster sim("127.0.14.3");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(JobSeed());
    if (!c.fault.empty()) sim.Fault(c.fault);
    log_.Clear();
    auto result = host.Create(kType, c.config);
    ASSERT_THAT(Summaries(result.diags), ElementsAre(c.error));
    EXPECT_THAT(result.diags[0].detail, HasSubstr(c.detail));
    if (c.logs_error_text) {
      // The log keeps the client's text; the detail says it in words.
      EXPECT_THAT(result.diags[0].detail, StartsWith("the cluster at 127.0.14.3 answered "));
    }
    EXPECT_TRUE(result.new_state.IsNull());
    // The refused create is the one case that gets as far as the POST. In the others the error
    // must come before it, or a job would be left on the cluster that Terraform does not know
    // about.
    if (c.error != "Failed to create the protection job") {
      EXPECT_EQ(sim.Count("POST", kJobs), 0);
    }
    // Comparing two booleans checks both directions: the client's text must be in the log for
    // cases with the flag and must not be there for the rest. The space before the closing
    // parenthesis of each literal is part of the logged text.
    EXPECT_EQ(Logged(R"(Response status code: 500, Response: {"message":"down"} )") ||
                  Logged(R"(Response status code: 409, Response: {"message":"down"} )"),
              c.logs_error_text);
  }
}

// The policy and the storage domain a job is given carry the names asked
// for, whatever else the cluster answers; none of the name fails the create.
TEST_F(JobVMwareTest, ThePolicyAndStorageDomainHaveTheNamesAskedFor) {
  struct Case {
    std::string name;
    std::string policies;  // the policy listing, "" for the cluster's own
    std::string boxes;     // the storage domain listing, "" for the cluster's own
    Value::Attributes config;
    std::string policy_id = "";  // sent; "" when the create fails
    std::string box_id = "";
    std::string error = "";
    std::string detail = "";
  };
  // A canned listing stands in for a cluster that answers more than it was asked for. A name that
  // differs only in letter case still matches, an entry without a name is passed over, and of two
  // entries with the wanted name the first is used: p-gold and 7, not p-silver and 8. Root sources
  // follow other rules: they are compared exactly, and the last match wins.
  const std::vector<Case> cases = {
      {"another policy name only", R"([{"id": "p-silver", "name": "Silver"}])", "", Job(), "", "",
       "Failed to find the protection policy on Trelvane cluster",
       "No protection policy on the cluster is named \"Gold\", in any letter case: the cluster "
       "answered \"Silver\"."},
      {"another storage domain name only", "", R"([{"id": 8, "name": "Archive"}])", Job(), "", "",
       "Failed to find the storage domain on Trelvane cluster",
       "No storage domain on the cluster is named \"Default\", in any letter case: the cluster "
       "answered \"Archive\"."},
      {"the wanted names second",
       R"([{"id": "p-silver", "name": "Silver"}, {"id": "p-gold", "name": "Gold"}])",
       R"([{"id": 8, "name": "Archive"}, {"id": 7, "name": "Default"}])", Job(), "\"p-gold\"", "7"},
      {"two of the wanted names: the first ones",
       R"([{"id": "p-gold", "name": "Gold"}, {"id": "p-silver", "name": "Gold"}])",
       R"([{"id": 7, "name": "Default"}, {"id": 8, "name": "Default"}])", Job(), "\"p-gold\"", "7"},
      {"the names in another letter case, after a policy without a name",
       R"([{"id": "p-silver"}, {"id": "p-gold", "name": "GOLD"}])",
       R"([{"id": 7, "name": "default"}])", Job(), "\"p-gold\"", "7"},
      {"an empty policy name", R"([{"id": "p-gold", "name": "Gold"}])", "",
       With(Job(), "policy", Value::String("")), "", "",
       "Failed to find the protection policy on Trelvane cluster",
       "The name given is empty, and an empty name names no protection policy."},
  };
  SimCluster sim("127.0.14.9");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(JobSeed());
    // An empty listing text means no fault, so the seeded cluster answers that lookup itself. Each
    // case can thus bend one lookup while the other works normally.
    if (!c.policies.empty()) sim.Fault(testkit::Answer("GET", kPolicies, 200, c.policies));
    if (!c.boxes.empty()) sim.Fault(testkit::Answer("GET", kViewBoxes, 200, c.boxes));
    auto result = host.Create(kType, c.config);
    if (!c.error.empty()) {
      ASSERT_THAT(Summaries(result.diags), ElementsAre(c.error));
      // The detail is compared in full here, because it must list the names the cluster answered
      // with and not just say that the lookup failed.
      EXPECT_EQ(result.diags[0].detail, c.detail);
      EXPECT_EQ(sim.Count("POST", kJobs), 0);
      continue;
    }
    ASSERT_THAT(Summaries(result.diags), IsEmpty());
    const bjson::object body = BodyOf(sim, "POST", kJobs);
    EXPECT_EQ(Member(body, "policyId"), c.policy_id);
    EXPECT_EQ(Member(body, "viewBoxId"), c.box_id);
  }
}

// Two registered roots that both answer to `protection_source` (one by its
// name, the other by its endpoint): the later one in the answer is the
// source, in either order.
TEST_F(JobVMwareTest, TheLastMatchingRootSourceIsTheSource) {
  // Ids 100 and 200 are both seeded sources, so the tree fetch that follows succeeds whichever
  // root is chosen. The third root, 300, matches neither by name nor by endpoint.
  const std::string by_name = R"({"protectionSource": {"id": 100, "name": "vc-a.test"}})";
  const std::string by_endpoint =
      R"({"protectionSource": {"id": 200, "name": "twin"},)"
      R"( "registrationInfo": {"accessInfo": {"endpoint": "vc-a.test"}}})";
  const std::string other = R"({"protectionSource": {"id": 300, "name": "vc-c.test"}})";
  struct Case {
    std::string name;
    std::string roots;
    std::string parent;
  };
  // In the first case the last entry of the list is the root that does not match, so 200 shows
  // that the last match is taken and not simply the last entry. The second case swaps the two
  // matches, and 100 shows that a match by endpoint has no precedence over one by name.
  const std::vector<Case> cases = {
      {"by name, then by endpoint", absl::StrCat("[", by_name, ",", by_endpoint, ",", other, "]"),
       "200"},
      {"by endpoint, then by name", absl::StrCat("[", by_endpoint, ",", other, ",", by_name, "]"),
       "100"},
  };
  SimCluster sim("127.0.14.10");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(JobSeed());
    sim.Fault(testkit::Answer("GET", kRootNodes, 200, c.roots));
    auto result = host.Create(kType, Job());
    ASSERT_THAT(Summaries(result.diags), IsEmpty());
    const bjson::object body = BodyOf(sim, "POST", kJobs);
    EXPECT_EQ(Member(body, "parentSourceId"), c.parent);
    // No objects are included, so the job protects the source itself and the chosen id appears a
    // second time, as the only member of sourceIds.
    EXPECT_EQ(Member(body, "sourceIds"), "[" + c.parent + "]");
  }
}

TEST_F(JobVMwareTest, UnknownEnumerationTextsAreLeftOutWithAWarning) {
  SimCluster sim("127.0.14.4");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  // "backuphdd" differs from the accepted "BackupHDD" only in letter case, so this also shows that
  // enumeration texts are compared exactly, unlike policy and storage domain names.
  Value::Attributes config = With(With(Job(), "qos_type", Value::String("backuphdd")), "priority",
                                  Value::String("Urgent"));
  tfplugin::Diagnostics diags;
  // The check is called directly, without a plan or an apply, because its diagnostics carry the
  // attribute they belong to and the list of accepted texts. The order, qos_type before priority,
  // is part of what is tested.
  host.Rt(kType).resource->validate(host.Config(kType, config), diags);
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_EQ(diags[0].attribute, "qos_type");
  EXPECT_THAT(diags[0].detail, HasSubstr("BackupHDD"));
  EXPECT_EQ(diags[1].attribute, "priority");
  EXPECT_THAT(diags[1].detail, HasSubstr("Medium"));

  // Create succeeds without repeating the warnings. The two members are missing from the body; the
  // defaults that an unset attribute would get are not put in their place.
  auto result = host.Create(kType, config);
  ASSERT_THAT(Summaries(result.diags), IsEmpty());
  const bjson::object body = BodyOf(sim, "POST", kJobs);
  EXPECT_EQ(Member(body, "qosType"), "absent");
  EXPECT_EQ(Member(body, "priority"), "absent");
}

// A created job and its state, on a fresh seed.
struct Created {
  Value state;
  std::string id;
};
// Resets the simulator first, so each call starts with no other job and discards what an earlier
// call created. Set faults after calling it, not before. The requests of the create itself stay on
// record, so a caller that counts lookups has to allow for them.
Created CreateJob(SimCluster& sim, const Host& host, const Value::Attributes& config) {
  sim.Reset(JobSeed());
  auto result = host.Create(kType, config);
  EXPECT_THAT(Summaries(result.diags), IsEmpty());
  return {result.new_state, result.new_state.GetAttr("id").AsString()};
}

TEST_F(JobVMwareTest, UpdateLooksUpOnlyWhatChanged) {
  struct Case {
    std::string name;
    Value::Attributes before, after;
    // Each entry is split at its first equals sign and the rest compared with what Member returns,
    // so string values need their JSON quotes and a member that must not be sent is written as
    // =absent.
    std::vector<std::string> members;  // member=value of the update body
    int policy_lookups = 0;
    int storage_lookups = 0;
  };
  const Value::Attributes base = Job({"web-1", "app-1"}, {"db-1"});
  // The base resolves to sourceIds [131,141] and excludeSourceIds [133]. Since the whole job is
  // sent, the unchanged members are checked as well: a policy change must still carry the objects
  // and view box 7. Emptying include falls back to the source's id, [100], while emptying exclude
  // drops the member. The last case shows that a changed full SLA leaves the incremental one at
  // 60.
  const std::vector<Case> cases = {
      {"policy only",
       base,
       With(base, "policy", Value::String("Silver")),
       {"policyId=\"p-silver\"", "sourceIds=[131,141]", "excludeSourceIds=[133]", "viewBoxId=7",
        "parentSourceId=100", "environment=absent"},
       1,
       0},
      {"storage domain only",
       base,
       With(base, "storage_domain", Value::String("Archive")),
       {"policyId=\"p-gold\"", "viewBoxId=8", "sourceIds=[131,141]"},
       0,
       1},
      {"include to empty",
       base,
       With(base, "include", Names({})),
       {"sourceIds=[100]", "excludeSourceIds=[133]"},
       0,
       0},
      {"exclude to empty",
       base,
       With(base, "exclude", Names({})),
       {"sourceIds=[131,141]", "excludeSourceIds=absent"},
       0,
       0},
      {"include changed",
       base,
       With(base, "include", Names({"shared"})),
       {"sourceIds=[120]"},
       0,
       0},
      {"sla and delete_snapshots",
       base,
       With(With(base, "full_sla", Value::Int(240)), "delete_snapshots", Value::Bool(true)),
       {"fullProtectionSlaTimeMins=240", "incrementalProtectionSlaTimeMins=60", "name=\"nightly\""},
       0,
       0},
  };
  SimCluster sim("127.0.14.5");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Created job = CreateJob(sim, host, c.before);
    // The create has already looked up the policy and the storage domain, so the counts are taken
    // after it and subtracted below; what remains is the work of the update.
    const int policies_before = sim.Count("GET", kPolicies);
    const int boxes_before = sim.Count("GET", kViewBoxes);
    log_.Clear();
    auto result = host.Update(kType, job.state, c.after);
    ASSERT_THAT(Summaries(result.diags), IsEmpty());
    const bjson::object body = BodyOf(sim, "PUT", absl::StrCat(kJobs, "/", job.id));
    for (const std::string& m : c.members) {
      const size_t eq = m.find('=');
      EXPECT_EQ(Member(body, m.substr(0, eq)), m.substr(eq + 1)) << m;
    }
    EXPECT_EQ(sim.Count("GET", kPolicies) - policies_before, c.policy_lookups);
    EXPECT_EQ(sim.Count("GET", kViewBoxes) - boxes_before, c.storage_lookups);
    // The tree is fetched whether or not the objects changed.
    EXPECT_EQ(sim.Count("GET", kSources), 2);
    EXPECT_TRUE(Logged("[INFO] Update VMware protection job"));
    EXPECT_EQ(result.new_state.GetAttr("policy"), c.after.at("policy"));
  }
}

TEST_F(JobVMwareTest, FailedUpdatesSendNothingAndKeepThePriorState) {
  struct Case {
    std::string name;
    Value::Attributes after;
    std::string fault;
    bool delete_job = false;
    std::string error;
  };
  const Value::Attributes base = Job({"web-1"});
  // The cases fail at different points: a changed source is refused, the job cannot be found or
  // listed, or the new name is missing from the tree. None of them may get as far as the PUT.
  const std::vector<Case> cases = {
      {"protection_source changed", With(base, "protection_source", Value::String("twin")), "",
       false, "Can't update the protection source in VMware protection job"},
      {"job gone", With(base, "policy", Value::String("Silver")), "", true,
       "Failed to find the VMware protection job on Trelvane cluster"},
      {"job listing fails", With(base, "policy", Value::String("Silver")),
       absl::StrFormat(
           R"({"method": "GET", "path": "%s", "action": "respond", "status": 503, "body": "busy"})",
           kJobs),
       false, "Error in getting the VMware protection job"},
      {"new include name missing", With(base, "include", Names({"nope"})), "", false,
       "Failed to find all the included protection source objects"},
  };
  SimCluster sim("127.0.14.6");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Created job = CreateJob(sim, host, base);
    if (c.delete_job) {
      ASSERT_THAT(Summaries(host.Destroy(kType, job.state).diags), IsEmpty());
    }
    // The fault must come after CreateJob, whose closing read also lists the jobs and would
    // otherwise run into it.
    if (!c.fault.empty()) sim.Fault(c.fault);
    auto result = host.Update(kType, job.state, c.after);
    EXPECT_THAT(Summaries(result.diags), ElementsAre(c.error));
    EXPECT_EQ(sim.Count("PUT", absl::StrCat(kJobs, "/", job.id)), 0);
    // Together these three attributes cover what the cases change, so a planned value that slipped
    // into the state after a failure would show up in one of them.
    EXPECT_EQ(result.new_state.GetAttr("protection_source"), Value::String("vc-a.test"));
    EXPECT_EQ(result.new_state.GetAttr("policy"), Value::String("Gold"));
    EXPECT_EQ(result.new_state.GetAttr("include"), Names({"web-1"}));
  }
}

TEST_F(JobVMwareTest, ReadForgetsOnlyAJobThatIsGone) {
  SimCluster sim("127.0.14.7");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());

  // The fault that follows is set only once the job exists, so that it strikes the read under test
  // and not the closing read of the create.
  Created job = CreateJob(sim, host, Job());
  sim.Fault(absl::StrFormat(
      R"({"method": "GET", "path": "%s", "action": "respond", "status": 502, "body": "gateway"})",
      kJobs));
  log_.Clear();
  auto kept = host.Read(kType, job.state);
  // A failed listing says nothing about whether the job exists, so the state has to come back
  // equal and the diagnostic is only a warning. Dropping the job here would make Terraform plan to
  // create it a second time.
  EXPECT_THAT(Summaries(kept.diags), ElementsAre("Could not check protection job \"nightly\""));
  EXPECT_EQ(kept.new_state, job.state);
  EXPECT_THAT(log_.lines(),
              ElementsAre("[INFO] Read Trelvane VMware protection job",
                          "Response status code: 502, Response: gateway ",
                          "[WARN] Could not check protection job \"nightly\"; the state was "
                          "kept as it was"));

  job = CreateJob(sim, host, Job());
  ASSERT_THAT(Summaries(host.Destroy(kType, job.state).diags), IsEmpty());
  // Now the listing succeeds and does not contain the job, which is proof enough that it is gone:
  // the state becomes null without any diagnostic. The closing read of a create treats the same
  // empty listing differently and keeps the job with a warning.
  auto gone = host.Read(kType, job.state);
  EXPECT_THAT(Summaries(gone.diags), IsEmpty());
  EXPECT_TRUE(gone.new_state.IsNull());
}

TEST_F(JobVMwareTest, DeleteAlwaysSaysWhetherSnapshotsGo) {
  SimCluster sim("127.0.14.8");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  for (bool snapshots : {false, true}) {
    SCOPED_TRACE(snapshots);
    // Destroy is given only the state, so the flag has to be stored there by the create before it
    // can reach the delete request.
    Created job = CreateJob(sim, host, With(Job(), "delete_snapshots", Value::Bool(snapshots)));
    log_.Clear();
    auto result = host.Destroy(kType, job.state);
    EXPECT_THAT(Summaries(result.diags), IsEmpty());
    // The full body is compared, so with false the member must still be sent explicitly and not be
    // left out.
    EXPECT_EQ(bjson::serialize(BodyOf(sim, "DELETE", absl::StrCat(kJobs, "/", job.id))),
              snapshots ? R"({"deleteSnapshots":true})" : R"({"deleteSnapshots":false})");
    EXPECT_THAT(log_.lines(), Contains("[INFO] Delete VMware protection job nightly"));
  }
}

// A job removed behind Terraform's back answers the delete with 404: it is
// gone, which is what destroy asks for. Any other failure keeps the job in
// the state and says why.
TEST_F(JobVMwareTest, DeleteOfAJobThatIsGoneSucceeds) {
  SimCluster sim("127.0.14.11");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  struct Case {
    std::string name;
    std::optional<bjson::object> fault;  // on the delete; none: the job is deleted first
    std::string error;                   // "" for success
    std::string detail = "";
  };
  // The rules use the path pattern {id} because this table is built before any job exists and its
  // id is not yet known. The cut-off connection gives no expected detail; the check for a text
  // that is not empty covers it.
  const std::vector<Case> cases = {
      {"already deleted on the cluster (404)", std::nullopt, ""},
      {"refused (500)",
       testkit::Answer("DELETE", absl::StrCat(kJobs, "/{id}"), 500, R"({"message":"locked"})"),
       "Failed to delete the protection job", "the cluster at 127.0.14.11 answered 500: locked"},
      {"the connection is cut off", testkit::Closed("DELETE", absl::StrCat(kJobs, "/{id}")),
       "Failed to delete the protection job"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Created job = CreateJob(sim, host, Job());
    if (c.fault) {
      sim.Fault(*c.fault);
    } else {
      // Without a fault the job is deleted here once, and the second Destroy, with the same old
      // state, is the one that meets the 404. The log is cleared between them so that the warning
      // looked for can only come from the second.
      ASSERT_THAT(Summaries(host.Destroy(kType, job.state).diags), IsEmpty());
    }
    log_.Clear();
    auto result = host.Destroy(kType, job.state);
    if (c.error.empty()) {
      EXPECT_THAT(Summaries(result.diags), IsEmpty());
      EXPECT_TRUE(result.new_state.IsNull());
      EXPECT_TRUE(Logged(absl::StrCat("[WARN] The protection job ", job.id,
                                      " is already gone from the cluster (404); nothing to "
                                      "delete")));
      continue;
    }
    ASSERT_THAT(Summaries(result.diags), ElementsAre(c.error));
    EXPECT_THAT(result.diags[0].detail, HasSubstr(c.detail));
    EXPECT_FALSE(result.diags[0].detail.empty());
    // After a failed delete the job still exists as far as is known, so the state has to stay
    // whole for the next destroy to try again.
    EXPECT_EQ(result.new_state, job.state);
  }
}

// The walk on its own, over nodes parsed and nodes held as text.
std::vector<::json::RawJson> Nodes(const std::string& list_json, bool as_text) {
  // Returns the members of the list in either of the two forms a RawJson can have, parsed or a
  // range of a shared text, split by the same code so that the walk gets the same nodes both ways.
  // The argument must be a valid JSON list. The callback returns true to go on to the next member.
  std::vector<::json::RawJson> out;
  auto list = ::json::RawJson::Parse(list_json);
  EXPECT_TRUE(list.has_value());
  auto text = std::make_shared<const std::string>(list_json);
  const ::json::RawJson held = ::json::RawJson::FromText(text, 0, text->size());
  const ::json::RawJson& from = as_text ? held : *list;
  from.view().ForEachElement([&](::json::JsonView v) {
    out.push_back(from.Sub(v));
    return true;
  });
  return out;
}

std::string Node(int64_t id, const std::string& name, const std::string& children = "") {
  // The name is put in as it is, so one that needs JSON escaping has to be written out by hand, as
  // the case of escaped names does. `children` is a comma-separated run of nodes without brackets;
  // when it is empty the node has no "nodes" member at all.
  return absl::StrFormat(R"({"protectionSource":{"id":%d,"name":"%s"}%s})", id, name,
                         children.empty() ? "" : ",\"nodes\":[" + children + "]");
}

TEST(ParseGetSourceIDsTest, WalksBreadthFirstAndPassesOverMalformedNodes) {
  struct Case {
    std::string name;
    std::string nodes;  // a JSON list
    std::vector<std::string> names;
    std::vector<int64_t> want;
    std::vector<std::string> left;  // names not found
  };
  // In the first case b (2) matches on the top level and hides its child 4, so x is found as 3,
  // which in turn hides "deep". Doubles are cut towards zero: -7.9 gives -7. 9007199254740993 is
  // 2^53 + 1, which a double cannot hold, so reading it through one would change the id. The text
  // id "12", a missing id and 1e300, beyond 64 bits, give no id but still use up their names;
  // hence the later "a" with id 2 is not taken.
  const std::vector<Case> cases = {
      {"breadth first, earlier siblings first",
       "[" + Node(1, "a", Node(3, "x", Node(5, "deep"))) + "," + Node(2, "b", Node(4, "x")) + "]",
       {"x", "deep", "b"},
       {2, 3},
       {"deep"}},
      {"a match hides its subtree",
       "[" + Node(1, "f", Node(2, "vm")) + "]",
       {"f", "vm"},
       {1},
       {"vm"}},
      {"the first of equal names wins",
       "[" + Node(1, "p", Node(3, "dup")) + "," + Node(2, "dup") + "]",
       {"dup"},
       {2},
       {}},
      {"ids written as doubles are truncated",
       R"([{"protectionSource":{"id":1234.0,"name":"a"}},)"
       R"({"protectionSource":{"id":-7.9,"name":"b"}}])",
       {"a", "b"},
       {1234, -7},
       {}},
      {"64-bit ids stay exact",
       R"([{"protectionSource":{"id":9007199254740993,"name":"a"}}])",
       {"a"},
       {9007199254740993},
       {}},
      {"malformed nodes are passed over",
       R"([7,"text",null,{"nodes":[{"protectionSource":{"id":3,"name":"a"}}]},)"
       R"({"protectionSource":"vm","nodes":{"protectionSource":{"id":4,"name":"b"}}},)"
       R"({"protectionSource":{"name":5,"id":6},"nodes":[{"protectionSource":{"id":8,"name":"c"}}]}])",
       {"a", "b", "c"},
       {3, 8},
       {"b"}},
      {"a matched node without a numeric id uses up its name",
       R"([{"protectionSource":{"id":"12","name":"a"}},{"protectionSource":{"name":"b"}},)"
       R"({"protectionSource":{"id":1e300,"name":"c"}},{"protectionSource":{"id":2,"name":"a"}}])",
       {"a", "b", "c"},
       {},
       {}},
      {"escaped names",
       R"([{"protectionSource":{"id":1,"name":"caf\u00e9 \"x\""}}])",
       {"café \"x\""},
       {1},
       {}},
      {"nothing to find stops at once", "[" + Node(1, "a") + "]", {}, {}, {}},
  };
  for (const Case& c : cases) {
    for (bool as_text : {false, true}) {
      SCOPED_TRACE(c.name + (as_text ? " (text)" : " (parsed)"));
      NameSet names(c.names.begin(), c.names.end());
      EXPECT_EQ(parseGetSourceIDs(names, Nodes(c.nodes, as_text)), c.want);
      // NameSet is ordered, so the names left over come out sorted, and a case with several of
      // them must list them in that order.
      EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), c.left);
    }
  }
}

TEST(WalkStartTest, LargeAnswersKeptAsTextResolveAsParsedOnes) {
  // The walk starts with nodes 3 and 4. "db" is found at once as 4, so VM 12 of the same name is
  // not taken; "web" is found one level down as 11. The "web" with id 6 lies below the second
  // child, dc2, and is out of reach. The result is {4, 11}.
  const std::string vms = Node(11, "web", "") + "," + Node(12, "db", "");
  const std::string body = std::string("[") +
                           R"({"protectionSource":{"id":1,"name":"vc"},"nodes":[)" +
                           Node(2, "dc1", Node(3, "host", vms) + "," + Node(4, "db")) + "," +
                           Node(5, "dc2", Node(6, "web")) + "]}]";
  // The two limits force the two ways of decoding: the largest possible size keeps this body
  // parsed, and zero makes even a small body be held as text. The ids must not depend on which one
  // was used.
  for (const ::json::DecodeOptions& options :
       {::json::DecodeOptions{SIZE_MAX, SIZE_MAX}, ::json::DecodeOptions{0, 0}}) {
    SCOPED_TRACE(options.split_body_bytes);
    // Each round decodes its own copy, since the body is needed again for the second set of
    // options.
    auto tree = models::DecodeJsonList<models::ProtectionSourceNode>(std::string(body), options);
    ASSERT_TRUE(tree.has_value()) << tree.error().text();
    const std::vector<::json::RawJson> start = WalkStart(*tree);
    ASSERT_EQ(start.size(), 2u);
    EXPECT_EQ(start[0].is_text(), options.split_body_bytes == 0);
    NameSet names = {"db", "web"};
    EXPECT_EQ(parseGetSourceIDs(names, start), (std::vector<int64_t>{4, 11}));
    EXPECT_TRUE(names.empty());
  }
  // Both ways of having no start give an empty list and not a failure: an answer without nodes,
  // and a first child whose "nodes" is the number 5. An included name is then simply left unfound
  // by the walk.
  EXPECT_TRUE(WalkStart({}).empty());
  auto no_children = models::DecodeJsonList<models::ProtectionSourceNode>(
      std::string(R"([{"nodes":[{"nodes":5}]}])"));
  ASSERT_TRUE(no_children.has_value());
  EXPECT_TRUE(WalkStart(*no_children).empty());
}

}  // namespace
}  // namespace trelvane
