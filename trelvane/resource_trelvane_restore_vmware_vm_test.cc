// trelvane_restore_vmware_vm driven through the framework's core against the
// in-process simulator, one loopback address per test (127.0.15.30 and up,
// 127.43.0.4), on the virtual clock.
#include "trelvane/resource_trelvane_restore_vmware_vm.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "tfplugin/str.h"
#include "trelvane/testkit/resource_fixture.h"
#include "trelvane/testkit/restore_fixture.h"

namespace trelvane {
namespace {

using std::chrono::seconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using ::testing::StartsWith;
using testkit::Answer;
using testkit::Host;
using testkit::Malformed;
using testkit::RestoreSeed;
using testkit::SimCluster;
using testkit::Slept;
using testkit::Summaries;
using tfplugin::Value;

// The type name handed to the framework's core, which routes each create, read, plan and
// validation in these tests to the resource under test.
constexpr char kType[] = "trelvane_restore_vmware_vm";
// The labels from here to kRecover have the form in which sim.Calls() reports a request: method, a
// space and the path. Query parameters are not part of it; a test that cares about those looks at
// sim.Requests() instead.
constexpr char kTasks[] = "GET /public/restore/tasks";
constexpr char kJobs[] = "GET /public/protectionJobs";
// Sent once per named machine, so a case with web-01 and web-02 expects it twice in a row.
constexpr char kSearch[] = "GET /public/restore/objects";
// Expected in place of the snapshot search when vm_names is empty, because the whole run is then
// restored and no single machine has to be found.
constexpr char kRuns[] = "GET /public/protectionRuns";
constexpr char kRecover[] = "POST /public/restore/recover";
// The path without its method, for the helpers that take the two apart: Answer, sim.Count and
// BodyOf.
constexpr char kRecoverPath[] = "/public/restore/recover";
// 2020-03-05 06:30:00 UTC (07:30 in Berlin) and a day later.
constexpr int64_t kMarch5 = 1583389800000000;
// A day is 24 * 3600 * 1000000 = 86400000000 microseconds, which makes this 1583476200000000. It
// is the later of the two runs, so a configuration without backup_timestamp must send this value
// as startedTimeUsecs.
constexpr int64_t kMarch6 = kMarch5 + 86400000000;

// Two successful runs of "Web", tasks done after `queries` status queries
// (cancels after one), ending as `outcome`; `tasks` are listed restore tasks.
std::string Seed(int queries = 2, std::string_view outcome = "kFinished",
                 std::string_view tasks = "[]") {
  // The second argument is spliced into the seed as raw JSON members. `outcome` is put between
  // quotes without escaping and `tasks` is inserted as it stands, so a caller must pass a plain
  // word for the first and a complete JSON array for the second.
  return RestoreSeed(
      {{kMarch5}, {kMarch6}},
      absl::StrCat(R"("settings": {"restoreQueries": )", queries, R"(, "restoreOutcome": ")",
                   tfplugin::Sv(outcome), R"(", "restoreCancelQueries": 1}, "restoreTasks": )",
                   tfplugin::Sv(tasks)));
}

// Restores web-01 of "Web" as task "r1"; `overrides` replace or add attributes.
Value::Attributes Config(const Value::Attributes& overrides = {}) {
  // The smallest configuration these tests apply. It leaves out state, backup_timestamp,
  // operation_timeout and vmware_parameters, so a plain Config() also exercises what the resource
  // does by default: start a restore from the latest snapshot.
  Value::Attributes attrs = {{"name", Value::String("r1")},
                             {"job_name", Value::String("Web")},
                             {"vm_names", Value::StringSet({"web-01"})}};
  // Assignment by key replaces a default or adds a new attribute, but cannot take one away. A test
  // that wants no machine names therefore passes an empty set for vm_names, as the case of the
  // whole latest run does.
  for (const auto& [k, v] : overrides) attrs[k] = v;
  return attrs;
}

// The same task name as Config(), so that a stop built here addresses the task a start built there
// has created. The overrides go in after the state and could replace it too.
Value::Attributes StopConfig(const Value::Attributes& overrides = {}) {
  Value::Attributes attrs = Config({{"state", Value::String("stop")}});
  for (const auto& [k, v] : overrides) attrs[k] = v;
  return attrs;
}

// `rule` for one request only.
simulator::bjson::object Once(simulator::bjson::object rule) {
  // The rule is taken by value, so the caller's copy stays unlimited. With the limit, the first
  // matching request meets the fault and the next one reaches the simulator's own answer, which is
  // what the retry cases of the wait need.
  rule["times"] = 1;
  return rule;
}

// The run identifiers the simulator assigns, as "N".
std::string AnyRunId(std::string body) {
  // Replaces the digits after each key with the letter N, so that bodies compare equal whatever
  // identifiers were assigned: "jobRunId":57, becomes "jobRunId":N, and the rest of the text stays
  // as sent.
  constexpr std::string_view kKey = R"("jobRunId":)";
  // The body may shrink or grow during the loop, but the edit happens behind `at`, so `at + 1` is
  // still a valid place to resume and cannot find the same key again.
  for (size_t at = body.find(kKey); at != std::string::npos; at = body.find(kKey, at + 1)) {
    const size_t digits = at + kKey.size();
    // Stops at the first character that is no digit, or at the end of the body. If no digit
    // follows the key, the range is empty and the replacement inserts an N before what is there; a
    // null would become Nnull and so still fail the comparison.
    size_t end = digits;
    while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
    body.replace(digits, end - digits, "N");
  }
  return body;
}

// Gives the body of the first POST to exactly this path, or "" when there was none. In a
// comparison with an expected body, a request that was never sent thus shows up as a mismatch with
// the empty string.
std::string BodyOf(const SimCluster& sim, std::string_view path) {
  for (const testkit::Sent& s : sim.Requests()) {
    if (s.method == "POST" && s.path == path) return s.body;
  }
  return "";
}

// Applies configurations and keeps the diagnostics of the latest one. The base class supplies the
// captured log and the virtual clock; a test takes a fresh clock with NewClock() before it counts
// sleeps, since the waits run on that clock and not in real time.
class RestoreTest : public testkit::ClockedTest {
 protected:
  // Creates `attrs` on `host`; returns the identifier ("" when none) and the
  // error summaries. The diagnostics stay in diags_.
  std::pair<std::string, std::vector<std::string>> Apply(const Host& host,
                                                         const Value::Attributes& attrs) {
    // A create can return both a state and an error: a task that was created but ended badly is
    // stored beside its error. The identifier and the errors are therefore returned side by side,
    // and a test has to check both.
    auto result = host.Create(kType, attrs);
    // The state is null when nothing was stored, and must be tested before the attribute is read.
    std::string id = result.new_state.IsNull() ? "" : result.new_state.GetAttr("id").AsString();
    // Overwritten by each call, so Warnings() and Detail() speak of the latest create alone.
    // StartWithoutWaiting() goes through here as well and leaves its own warning behind until the
    // next Apply.
    diags_ = result.diags;
    return {id, Summaries(result.diags, tfplugin::Diagnostic::Severity::kError)};
  }
  // The warning summaries of the last Apply.
  std::vector<std::string> Warnings() const {
    return Summaries(diags_, tfplugin::Diagnostic::Severity::kWarning);
  }
  // The detail of the last Apply's first diagnostic.
  std::string Detail() const { return diags_.empty() ? "" : diags_.front().detail; }
  // Every line logged is tagged [INFO] but one, which starts with `prefix`;
  // with an empty `prefix`, all are.
  void ExpectOneErrorLine(const std::string& prefix) {
    // Collects whatever is not tagged [INFO], so a stray [WARN] or untagged line counts against
    // the expectation just as an [ERROR] line does.
    std::vector<std::string> others;
    for (const std::string& line : log_.lines()) {
      if (!line.starts_with("[INFO] ")) others.push_back(line);
    }
    if (prefix.empty()) {
      EXPECT_THAT(others, IsEmpty());
    } else {
      // An ASSERT leaves this helper but not the test that called it. It is needed here because
      // the next line reads others[0], which does not exist when nothing was collected.
      ASSERT_EQ(others.size(), 1u);
      EXPECT_THAT(others[0], StartsWith(prefix));
    }
  }
  // Errors and warnings together, in the order the framework returned them. Detail() takes the
  // first one whatever its severity.
  tfplugin::Diagnostics diags_;

  // Starts task "r1" without waiting for it; returns its identifier.
  std::string StartWithoutWaiting(const Host& host) {
    // A timeout of 0 makes the wait give up before its first status check: the create succeeds
    // with a warning, no sleep is spent and the task is still running in the simulator. A test can
    // then cancel it, provided the seed keeps it in progress for long enough.
    auto [id, errors] = Apply(host, Config({{"operation_timeout", Value::Int(0)}}));
    EXPECT_THAT(errors, IsEmpty());
    // Drops the lines of this start, so that a later comparison of the log sees just the step
    // under test.
    log_.Clear();
    return id;
  }
};

// The status checks expected of a wait: the same call n times, or an empty list for 0.
std::vector<std::string> Checks(int n, const std::string& id) {
  return std::vector<std::string>(n, "GET /public/restore/tasks/" + id);
}

// Takes the first list by value and appends to that copy, which lets the expected call sequences
// be nested as one expression without changing their parts.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Follows three successful starts from the first listing to the finished task and pins the request
// body, the order of the requests, the sleeps and the log. The cases differ in how the snapshot is
// chosen: by machine, by machine and minute, or by the latest run as a whole.
TEST_F(RestoreTest, StartRestoresTheChosenSnapshotsAndWaitsForTheTask) {
  SimCluster sim("127.0.15.30");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  struct Case {
    const char* name;
    Value::Attributes overrides;
    std::string body;
    std::vector<std::string> lookups;  // requests between the job lookup and the recover request
    std::vector<std::string> selection_log;
  };
  // The second case gives its machines as web-02, web-01 but expects 1001 before 1002 and web-01
  // first in the log, because the names come out of the set in sorted order. Its 07:30 in Berlin
  // is 06:30 UTC on that winter day, hence kMarch5. The third case has no protectionSourceId,
  // which is how a whole run is asked for.
  const std::vector<Case> cases = {
      {"a named machine from its latest snapshot",
       {},
       absl::StrCat(
           R"({"name":"r1","objects":[{"jobId":12,"jobRunId":N,"protectionSourceId":1001,)",
           R"("startedTimeUsecs":)", kMarch6, R"(}],"type":"kRecoverVMs"})"),
       {kSearch},
       {"[INFO] Start searching for given vm's snapshots",
        "[INFO] Found the snapshot for vm web-01"}},
      {"named machines from their snapshots of a minute",
       {{"vm_names", Value::StringSet({"web-02", "web-01"})},
        {"backup_timestamp", Value::String("2020-03-05 07:30 Europe/Berlin")}},
       absl::StrCat(
           R"({"name":"r1","objects":[{"jobId":12,"jobRunId":N,"protectionSourceId":1001,)",
           R"("startedTimeUsecs":)", kMarch5,
           R"(},{"jobId":12,"jobRunId":N,"protectionSourceId":1002,)", R"("startedTimeUsecs":)",
           kMarch5, R"(}],"type":"kRecoverVMs"})"),
       {kSearch, kSearch},
       {"[INFO] Start searching for given vm's snapshots",
        "[INFO] Found the snapshot for vm web-01", "[INFO] Found the snapshot for vm web-02"}},
      {"the whole latest run",
       {{"vm_names", Value::StringSet({})}},
       absl::StrCat(R"({"name":"r1","objects":[{"jobId":12,"jobRunId":N,"startedTimeUsecs":)",
                    kMarch6, R"(}],"type":"kRecoverVMs"})"),
       {kRuns},
       {"[INFO] No VM's are given. All vm's backed by the job run are restored",
        "[INFO] Get the protection job runs",
        "[INFO] Latest successful protection job run is used for restore"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset forgets the tasks and requests of the case before. Without it the second case
    // would already find a task r1 in the listing and be refused.
    sim.Reset(Seed());
    log_.Clear();
    tfplugin::FakeClock& clock = NewClock();
    auto [id, errors] = Apply(host, Config(c.overrides));
    ASSERT_THAT(errors, IsEmpty());
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(AnyRunId(BodyOf(sim, kRecoverPath)), c.body);
    // Seed() keeps the task in progress for two status queries, so the third one sees it finished:
    // three checks with two sleeps of 30 seconds between them. The listing comes before the job
    // lookup because a name already taken must be noticed before anything is created.
    EXPECT_EQ(sim.Calls(),
              Concat(Concat({kTasks, kJobs}, c.lookups), Concat({kRecover}, Checks(3, id))));
    EXPECT_EQ(Slept(clock), (std::vector<seconds>{seconds(30), seconds(30)}));
    std::vector<testkit::Sent> sent = sim.Requests();
    // Guards the two index accesses below, which would otherwise read past the end when a request
    // is absent.
    ASSERT_GE(sent.size(), 3u);
    // Requests() includes the token request, which Calls() leaves out. Index 0 is therefore the
    // authentication, 1 the listing of restore tasks and 2 the job lookup.
    EXPECT_THAT(sent[1].query,
                ElementsAre(Pair("environment", "kVMware"), Pair("taskTypes", "kRecoverVMs")));
    EXPECT_THAT(sent[2].query, ElementsAre(Pair("names", "Web")));

    std::vector<std::string> want_log = {
        "[INFO] Authenticate with Trelvane cluster", "[INFO] Get restore tasks",
        "[INFO] Creating the restore task r1", "[INFO] Get id of protection job Web"};
    want_log.insert(want_log.end(), c.selection_log.begin(), c.selection_log.end());
    want_log.insert(want_log.end(), {"[INFO] Setting the VMware parameters",
                                     "[INFO] Request for restore task creation",
                                     "[INFO] Wait till restore task is complete",
                                     "[INFO] The restore task (r1) is successful"});
    // Compared as a whole, so the order counts and an additional line fails the test. The three
    // status checks leave no line of their own in the log.
    EXPECT_EQ(log_.lines(), want_log);
  }
}

// Looks at the one optional member of the create request. Comparing the complete body shows both
// that prefix and suffix are passed on and that other keys, such as power or datastore, are not.
TEST_F(RestoreTest, VmwareParametersCarryPrefixAndSuffixOnly) {
  SimCluster sim("127.0.15.31");
  ASSERT_TRUE(sim.Start(Seed(0)));
  Host host(sim.ip());
  struct Case {
    const char* name;
    std::optional<std::map<std::string, std::string>> params;
    std::string member;  // the request's vmwareParameters member, "" for none
  };
  // An empty value is still sent, so a suffix of "" appears in the body. A map that holds just an
  // unrelated key yields an empty object, while an empty map and an absent attribute yield no
  // member at all.
  const std::vector<Case> cases = {
      {"only a prefix", std::map<std::string, std::string>{{"prefix", "restored-"}},
       R"(,"vmwareParameters":{"prefix":"restored-"})"},
      {"prefix and suffix, one of them empty",
       std::map<std::string, std::string>{{"suffix", ""}, {"prefix", "p-"}, {"power", "on"}},
       R"(,"vmwareParameters":{"prefix":"p-","suffix":""})"},
      {"only an unrelated key", std::map<std::string, std::string>{{"datastore", "ds-1"}},
       R"(,"vmwareParameters":{})"},
      {"an empty map", std::map<std::string, std::string>{}, ""},
      {"left out", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(Seed(0));
    Value::Attributes overrides;
    // With nullopt the attribute is not set, which is a different configuration from an empty map
    // even though both must lead to the same request.
    if (c.params) overrides["vmware_parameters"] = Value::StringMap(*c.params);
    auto [id, errors] = Apply(host, Config(overrides));
    ASSERT_THAT(errors, IsEmpty());
    EXPECT_EQ(AnyRunId(BodyOf(sim, kRecoverPath)),
              absl::StrCat(
                  R"({"name":"r1","objects":[{"jobId":12,"jobRunId":N,"protectionSourceId":1001,)",
                  R"("startedTimeUsecs":)", kMarch6, R"(}],"type":"kRecoverVMs")", c.member, "}"));
  }
}

// Long by its table alone: a case per way a start can fail, with its error,
// its log line and the requests sent. A task that was created stays in the state beside its error
// (Terraform taints it); no other failure stores anything.
TEST_F(RestoreTest, StartFailuresReturnTheirSentence) {
  SimCluster sim("127.0.15.32");
  ASSERT_TRUE(sim.Start(Seed()));
  struct Case {
    const char* name;
    std::string seed;
    std::optional<simulator::bjson::object> fault;
    Value::Attributes overrides;
    std::string error;
    std::string logged;  // a prefix of the one line not tagged [INFO], "" for none
    std::vector<std::string> calls =
        {};  // the requests sent, without the token request and status checks
    std::string password = testkit::kPassword;
    std::string detail = "";  // a part of the error's detail
    bool stored = false;      // the task was created: the resource is stored beside the error
  };
  // The seed gives this task no id, yet the start is refused because of it, so the simulator's
  // listing supplies one. Its status is finished, which shows that a name stays taken after its
  // task has ended.
  const std::string listed_r1 = R"([{"name": "r1", "status": "kFinished"}])";
  // The calls of each case show how far the start got. A wrong state is noticed after the listing
  // and before the job lookup; a malformed timestamp is noticed after the snapshot search. The two
  // cases marked as stored are those in which the create request succeeded and the wait ended with
  // an error.
  const std::vector<Case> cases = {
      {"the password is refused",
       Seed(),
       std::nullopt,
       {},
       "Failed to authenticate with Trelvane",
       "[ERROR] Response status code: 401",
       {},
       "not-the-password"},
      {"a listed task has the name",
       Seed(2, "kFinished", listed_r1),
       std::nullopt,
       {},
       "Failed to create the restore task. The restore task (r1) already exists",
       "",
       {kTasks}},
      {"the job lookup is refused",
       Seed(),
       Answer("GET", "/public/protectionJobs", 500, R"({"message":"down"})"),
       {},
       "Failed to get protection job from Trelvane cluster",
       "[ERROR] Response status code: 500",
       {kTasks, kJobs},
       testkit::kPassword,
       "the cluster at 127.0.15.32 answered 500: down"},
      {"the job lookup is refused, echoing the password",
       Seed(),
       Answer("GET", "/public/protectionJobs", 500,
              absl::StrCat(R"({"message":"bad password )", testkit::kPassword, R"("})")),
       {},
       "Failed to get protection job from Trelvane cluster",
       "[ERROR] Response status code: 500",
       {kTasks, kJobs},
       testkit::kPassword,
       "the cluster at 127.0.15.32 answered 500: bad password ********"},
      {"no such job",
       Seed(),
       std::nullopt,
       {{"job_name", Value::String("Nope")}},
       "Failed to find the protection job Nope",
       "",
       {kTasks, kJobs},
       testkit::kPassword,
       "No protection job on the cluster is named \"Nope\": the cluster answered none."},
      {"a job listed without an id",
       Seed(),
       Answer("GET", "/public/protectionJobs", 200, R"([{"name":"Web"}])"),
       {},
       "Failed to find the protection job Web",
       "",
       {kTasks, kJobs}},
      {"no snapshot of the machine",
       Seed(),
       std::nullopt,
       {{"vm_names", Value::StringSet({"db-01"})}},
       "Failed to find the snapshot for vm db-01",
       "",
       {kTasks, kJobs, kSearch},
       testkit::kPassword,
       "none named exactly \"db-01\""},
      {"the snapshot search is refused",
       Seed(),
       Answer("GET", "/public/restore/objects", 503, "{}"),
       {},
       "Error in getting the snapshot object for vm web-01",
       "Response status code: 503",
       {kTasks, kJobs, kSearch}},
      {"the run listing is refused",
       Seed(),
       Answer("GET", "/public/protectionRuns", 500, "{}"),
       {{"vm_names", Value::StringSet({})}},
       "Failed to get the protection job runs",
       "[ERROR] Response status code: 500",
       {kTasks, kJobs, kRuns}},
      {"the create request is refused",
       Seed(),
       Answer("POST", kRecoverPath, 500, R"({"message":"full"})"),
       {},
       "Failed to create restore task r1",
       "[ERROR] Response status code: 500",
       {kTasks, kJobs, kSearch, kRecover},
       testkit::kPassword,
       "the cluster at 127.0.15.32 answered 500: full"},
      // The listing shows no task r1 either, as the fault answers in the
      // place of the create request.
      {"the created task has no id",
       Seed(),
       Answer("POST", kRecoverPath, 201, R"({"name":"r1"})"),
       {},
       "Failed to create restore task r1: the cluster's answer carries no task id",
       "[WARN] The answer to creating restore task r1 carries no task id",
       {kTasks, kJobs, kSearch, kRecover, kTasks},
       testkit::kPassword,
       "The cluster accepted the restore task \"r1\" but named no id, and its listing shows no "
       "task of that name with an id. The task may exist on the cluster without being in "
       "Terraform's state."},
      {"the create answer is null",
       Seed(),
       Answer("POST", kRecoverPath, 201, "null"),
       {},
       "Failed to create restore task r1: the cluster's answer carries no task id",
       "[WARN] The answer to creating restore task r1 carries no task id",
       {kTasks, kJobs, kSearch, kRecover, kTasks}},
      {"the task finishes with an error",
       Seed(2, "kFinishedWithError"),
       std::nullopt,
       {},
       "The restore task is created but the task run errored out",
       "",
       {kTasks, kJobs, kSearch, kRecover},
       testkit::kPassword,
       "as finished with an error",
       true},
      {"the task is cancelled while awaited",
       Seed(2, "kCancelled"),
       std::nullopt,
       {},
       "The restore task is started, but eventually cancelled",
       "",
       {kTasks, kJobs, kSearch, kRecover},
       testkit::kPassword,
       "",
       true},
      {"a malformed timestamp",
       Seed(),
       std::nullopt,
       {{"backup_timestamp", Value::String("2020-03-05 07:30")}},
       "Invalid backup_timestamp \"2020-03-05 07:30\": expected the form \"YYYY-MM-DD HH:MM "
       "Area/Location\", "
       "for example \"2020-03-05 07:30 Europe/Berlin\"",
       "",
       {kTasks, kJobs, kSearch}},
      {"a state with a capital letter",
       Seed(),
       std::nullopt,
       {{"state", Value::String("Stop")}},
       "Invalid restore task state. Should be start or stop",
       "",
       {kTasks}},
      {"an empty state",
       Seed(),
       std::nullopt,
       {{"state", Value::String("")}},
       "Invalid restore task state. Should be start or stop",
       "",
       {kTasks}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(c.seed);
    // Has to follow the reset, which drops the faults of the case before; a fault set earlier
    // would be gone by the time the create runs.
    if (c.fault) sim.Fault(*c.fault);
    log_.Clear();
    // Built anew for each case because the password belongs to the host, and one case needs a
    // wrong one.
    Host host(sim.ip(), c.password);
    auto [id, errors] = Apply(host, Config(c.overrides));
    // The last member of the case decides: an identifier must be present when the task was created
    // and absent otherwise. The value is printed on failure to show which task was stored by
    // mistake.
    EXPECT_EQ(id.empty(), !c.stored) << id;
    EXPECT_THAT(errors, ElementsAre(c.error));
    std::vector<std::string> calls = sim.Calls();
    // Status checks carry the assigned task id in their path, which the table cannot know. The
    // slash at the end of the prefix matters: without it the listing of the tasks, which the table
    // does expect, would be erased too.
    std::erase_if(calls, [](const std::string& call) {
      return call.starts_with("GET /public/restore/tasks/");
    });
    EXPECT_EQ(calls, c.calls);

    ExpectOneErrorLine(c.logged);
    // Checked for each case with the password that case used, including the wrong one and the one
    // the cluster echoes in its message.
    for (const std::string& line : log_.lines()) EXPECT_THAT(line, Not(HasSubstr(c.password)));
    // Each string contains the empty string, so a case that leaves the detail out asserts nothing
    // here.
    EXPECT_THAT(Detail(), HasSubstr(c.detail));
    EXPECT_THAT(Detail(), Not(HasSubstr(c.password)));
  }
}

// A task the cluster created but answered without its id is found in the
// listing by its name, followed, and stored; when the listing cannot name it
// either, the error says the task may exist.
TEST_F(RestoreTest, ACreatedTaskAnsweredWithoutAnIdIsFoundByItsName) {
  SimCluster sim("127.43.0.4");
  ASSERT_TRUE(sim.Start(Seed(0)));
  Host host(sim.ip());
  // The answer is an empty object with status 201: the request counts as accepted, but there is no
  // id to follow the task by.
  simulator::bjson::object served_without_id = Answer("POST", kRecoverPath, 201, "{}");
  // Lets the simulator carry out the request before the prepared answer replaces its own. The task
  // then exists and can be found in the listing, unlike in the table of start failures, where the
  // fault stands in for the create request and no task comes into being.
  served_without_id["serve"] = true;
  simulator::bjson::object listing_refused =
      Answer("GET", "/public/restore/tasks", 503, R"({"message":"down"})");
  listing_refused["skip"] = 1;  // the listing before the create passes
  struct Case {
    const char* name;
    std::vector<simulator::bjson::object> faults;
    std::string want_detail;  // "" for success
  };
  const std::vector<Case> cases = {
      {"found and followed", {served_without_id}, ""},
      {"the listing fails",
       {served_without_id, listing_refused},
       "The cluster accepted the restore task \"r1\" but named no id, and its listing of "
       "restore tasks failed (the cluster at 127.43.0.4 answered 503: down). The task may exist "
       "on the cluster without being in Terraform's state."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(Seed(0));
    // Both rules can be active at once as they match different requests: one the create, the other
    // the listing.
    for (const auto& f : c.faults) sim.Fault(f);
    log_.Clear();
    auto [id, errors] = Apply(host, Config());
    EXPECT_TRUE(Logged("[WARN] The answer to creating restore task r1 carries no task id"));
    if (!c.want_detail.empty()) {
      // Nothing is stored although the simulator has the task, because without an id there is
      // nothing to store it under. The detail must therefore tell the user that the task may exist
      // outside the state.
      EXPECT_EQ(id, "");
      EXPECT_THAT(errors,
                  ElementsAre("Failed to create restore task r1: the cluster's answer carries no "
                              "task id"));
      EXPECT_EQ(Detail(), c.want_detail);
      continue;
    }
    EXPECT_THAT(errors, IsEmpty());
    ASSERT_FALSE(id.empty());
    // The listing appears twice: first to refuse a name that is taken, then after the create to
    // look up the id. Seed(0) has the task finished at its first status check, so a single check
    // follows.
    EXPECT_EQ(sim.Calls(), Concat({kTasks, kJobs, kSearch, kRecover, kTasks}, Checks(1, id)));
    EXPECT_TRUE(Logged("[INFO] The restore task (r1) is successful"));
  }
}

// Cancels a task that is really running in the simulator and checks that the stop takes over its
// identifier. The seed's 100 queries keep the task from finishing by itself before the stop
// arrives.
TEST_F(RestoreTest, StopCancelsTheListedTaskAndWaitsUntilItIsCancelled) {
  SimCluster sim("127.0.15.33");
  ASSERT_TRUE(sim.Start(Seed(100)));
  Host host(sim.ip());
  const std::string task = StartWithoutWaiting(host);
  tfplugin::FakeClock& clock = NewClock();
  // The simulator cannot be reset here, as that would remove the running task. The number of calls
  // so far marks where the requests of the stop begin.
  const size_t before = sim.Calls().size();

  auto [id, errors] = Apply(host, StopConfig());
  ASSERT_THAT(errors, IsEmpty());
  EXPECT_EQ(id, task);
  std::vector<std::string> calls = sim.Calls();
  // The seed lets a cancelled task answer one more query before it reports the cancellation, so
  // the first check still sees it running and the second sees it cancelled. That makes two checks
  // and, below, a single sleep of 30 seconds.
  EXPECT_EQ(std::vector<std::string>(calls.begin() + before, calls.end()),
            Concat({kTasks, "PUT /public/restore/tasks/cancel/" + task}, Checks(2, task)));
  EXPECT_EQ(Slept(clock), std::vector<seconds>{seconds(30)});
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{
                "[INFO] Authenticate with Trelvane cluster", "[INFO] Get restore tasks",
                "[INFO] The restore task r1 exists", "[INFO] Cancel the restore task r1",
                "[INFO] Wait till the restore task is cancelled",
                "[INFO] Successfully cancelled the restore task"}));
}

TEST_F(RestoreTest, StopFailuresReturnTheirSentence) {
  SimCluster sim("127.0.15.34");
  ASSERT_TRUE(sim.Start(Seed()));
  struct Case {
    const char* name;
    std::string tasks;  // listed restore tasks of the seed
    bool start_first;   // a running task "r1" is started first
    std::optional<simulator::bjson::object> fault;
    std::string error;
    std::string logged = "";  // a prefix of the one line not tagged [INFO], "" for none
  };
  // The first two errors and the third come from the listing alone, without a cancel request. In
  // the fourth case the simulator itself refuses to cancel the seeded task. In the fifth the
  // cancel is accepted, but the status check then reports the task as finished, which a stop must
  // treat as a failure.
  const std::vector<Case> cases = {
      {"no task of that name", R"([{"name": "r2", "status": "kInProgress"}])", false, std::nullopt,
       "The restore task doesn't exist"},
      {"the task has finished", R"([{"name": "r1", "status": "kFinished"}])", false, std::nullopt,
       "The restore task is already finished or cancelled"},
      {"the task was cancelled", R"([{"name": "r1", "status": "kCancelled"}])", false, std::nullopt,
       "The restore task is already finished or cancelled"},
      {"the cancel request is refused", R"([{"name": "r1", "status": "kInProgress"}])", false,
       std::nullopt, "Failed to cancel the restore task", "[ERROR] Response status code: 400"},
      {"the task finishes instead", "[]", true,
       Answer("GET", "/public/restore/tasks/{id}", 200, R"({"id": 1, "status": "kFinished"})"),
       "Failed to cancel the restore task"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(Seed(100, "kFinished", c.tasks));
    Host host(sim.ip());
    // Comes before the log is cleared and before the fault is set, so neither the lines nor the
    // answers of this start mix with those of the stop.
    if (c.start_first) StartWithoutWaiting(host);
    if (c.fault) sim.Fault(*c.fault);
    log_.Clear();
    auto [id, errors] = Apply(host, StopConfig());
    // A failed stop stores nothing, even where the task exists, since this step did not create it.
    EXPECT_EQ(id, "");
    EXPECT_THAT(errors, ElementsAre(c.error));
    ExpectOneErrorLine(c.logged);
  }
}

// What the listing at the start of every create finds: a task without an id
// is none, and the last match counts.
TEST_F(RestoreTest, TheListingFindsTheLastTaskOfTheNameThatHasAnId) {
  SimCluster sim("127.0.15.35");
  ASSERT_TRUE(sim.Start(Seed(0)));
  constexpr char kList[] = "/public/restore/tasks";
  struct Case {
    const char* name;
    simulator::bjson::object listing;  // fault rule for the listing
    std::string start_error;           // "" when start creates the task
    std::string stop_error;
    std::string cancelled = "";  // the task stop cancels, when it gets that far
  };
  // A match with the id 0 and one without an id behave differently. After id 5, an entry with id 0
  // replaces the earlier match and leaves no task; an entry without an id is passed over and 5
  // keeps counting. With the ids 5 and 6 the later one wins, so the stop must address 6.
  const std::vector<Case> cases = {
      {"a task of that name without an id",
       Answer("GET", kList, 200, R"([{"name": "r1", "status": "kAdmitted"}])"), "",
       "The restore task doesn't exist"},
      {"the last of two tasks of the name",
       Answer(
           "GET", kList, 200,
           R"([{"id": 5, "name": "r1", "status": "kInProgress"}, {"id": 6, "name": "r1", "status": "kAdmitted"}])"),
       "Failed to create the restore task. The restore task (r1) already exists",
       "Failed to cancel the restore task", "6"},
      {"the last has the id 0",
       Answer(
           "GET", kList, 200,
           R"([{"id": 5, "name": "r1", "status": "kInProgress"}, {"id": 0, "name": "r1", "status": "kAdmitted"}])"),
       "", "The restore task doesn't exist"},
      {"an earlier task of the name keeps counting past one without an id",
       Answer("GET", kList, 200,
              R"([{"id": 5, "name": "r1", "status": "kFinished"}, {"name": "r1"}])"),
       "Failed to create the restore task. The restore task (r1) already exists",
       "The restore task is already finished or cancelled"},
      {"names compare exactly",
       Answer("GET", kList, 200, R"([{"id": 5, "name": "R1", "status": "kAdmitted"}])"), "",
       "The restore task doesn't exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same listing is judged from both sides, because a start has to refuse exactly the task
    // that a stop would act on.
    for (bool stop : {false, true}) {
      SCOPED_TRACE(stop ? "stop" : "start");
      sim.Reset(Seed(0));
      sim.Fault(c.listing);
      Host host(sim.ip());
      auto [id, errors] = Apply(host, stop ? StopConfig() : Config());
      const std::string& want = stop ? c.stop_error : c.start_error;
      if (want.empty()) {
        EXPECT_THAT(errors, IsEmpty());
        EXPECT_FALSE(id.empty());
        // One create request when the name counts as free; in the failing cases below, for a stop
        // as well as a start, there must be none.
        EXPECT_EQ(sim.Count("POST", kRecoverPath), 1);
      } else {
        EXPECT_THAT(errors, ElementsAre(want));
        EXPECT_EQ(sim.Count("POST", kRecoverPath), 0);
      }
      // The task 6 exists in the faked listing but not in the simulator, so the cancel request
      // fails. The test therefore proves the choice of the task by the path of the request and not
      // by a successful stop.
      if (stop && !c.cancelled.empty()) {
        EXPECT_EQ(sim.Count("PUT", "/public/restore/tasks/cancel/" + c.cancelled), 1);
      }
    }
  }
}

// A listing that fails says nothing about the tasks of that name: a start
// would create a second task of a name that may exist, a stop would answer
// about a task it never saw. Either fails before it acts.
TEST_F(RestoreTest, AFailedListingStopsStartAndStopBeforeTheyAct) {
  SimCluster sim("127.0.15.40");
  ASSERT_TRUE(sim.Start(Seed(0)));
  constexpr char kList[] = "/public/restore/tasks";
  const std::string running_r1 = R"([{"name": "r1", "status": "kInProgress"}])";
  struct Case {
    const char* name;
    simulator::bjson::object listing;
    std::string detail;  // a part of the error's detail
  };
  // The five ways cover an error status, a connection that ends early, a body that is no JSON, and
  // JSON of the wrong shape. The last matters because its object has the name r1: it must not be
  // taken for a task found.
  const std::vector<Case> cases = {
      {"refused", Answer("GET", kList, 500, R"({"message":"busy"})"),
       "the cluster at 127.0.15.40 answered 500: busy"},
      {"refused, echoing the password",
       Answer("GET", kList, 503, absl::StrCat(R"({"message":")", testkit::kPassword, R"("})")),
       "the cluster at 127.0.15.40 answered 503: ********"},
      {"cut off", testkit::Truncated("GET", kList),
       "the answer of the cluster at 127.0.15.40 was cut off (transfer closed with "},
      {"not JSON", Malformed("GET", kList),
       "the cluster at 127.0.15.40 sent an answer that could not be read (json: invalid JSON"},
      {"not a list", Answer("GET", kList, 200, R"({"id": 5, "name": "r1"})"),
       "the cluster at 127.0.15.40 sent an answer that could not be read (json: cannot decode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool stop : {false, true}) {
      SCOPED_TRACE(stop ? "stop" : "start");
      // A task "r1" runs, so that a stop would have something to cancel.
      sim.Reset(Seed(100, "kFinished", running_r1));
      sim.Fault(c.listing);
      Host host(sim.ip());
      log_.Clear();
      auto [id, errors] = Apply(host, stop ? StopConfig() : Config());
      EXPECT_EQ(id, "");
      // Start and stop share this sentence, as the listing is the first step of both; what differs
      // between the cases is the detail.
      EXPECT_THAT(errors, ElementsAre("Failed to get the restore tasks from Trelvane cluster"));
      EXPECT_THAT(Detail(), HasSubstr(c.detail));
      EXPECT_FALSE(Detail().empty());
      EXPECT_THAT(Detail(), Not(HasSubstr(testkit::kPassword)));
      // One single call also means that a failed listing is not asked again, in contrast to a
      // failed status check during a wait.
      EXPECT_THAT(sim.Calls(), ElementsAre(kTasks)) << "nothing created, nothing cancelled";
      ExpectOneErrorLine("[ERROR] ");
      for (const std::string& line : log_.lines()) {
        EXPECT_THAT(line, Not(HasSubstr(testkit::kPassword)));
      }
    }
  }
}

// The job restored from is the one of the name asked for, whatever else the
// cluster answers.
TEST_F(RestoreTest, TheJobRestoredFromHasTheNameAskedFor) {
  SimCluster sim("127.0.15.41");
  ASSERT_TRUE(sim.Start(Seed(0)));
  Host host(sim.ip());
  struct Case {
    const char* name;
    std::string answer;         // the job listing
    std::string searched = "";  // the job id the snapshot search names; "" when none is made
    std::string detail = "";
  };
  // Job 12 is the seeded one. In the second case, taking the first entry would search under 99,
  // and in the third, taking the last would search under 13. The fourth has no exact match, so the
  // name in other letter case is accepted.
  const std::vector<Case> cases = {
      {"another name only", R"([{"id": 12, "name": "Web servers"}])", "",
       "No protection job on the cluster is named \"Web\", in any letter case: the cluster "
       "answered \"Web servers\"."},
      {"the wanted name second",
       R"([{"id": 99, "name": "Web servers"}, {"id": 12, "name": "Web"}])", "12"},
      {"two of the wanted name: the first",
       R"([{"id": 12, "name": "Web"}, {"id": 13, "name": "Web"}])", "12"},
      {"the name in another case only", R"([{"id": 12, "name": "WEB"}])", "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(Seed(0));
    // Answers the lookup with the prepared list whatever name was asked for, so the choice among
    // the entries has to be made by the resource.
    sim.Fault(Answer("GET", "/public/protectionJobs", 200, c.answer));
    auto [id, errors] = Apply(host, Config());
    // The snapshot search names the job it looks in, which makes its jobIds parameter the evidence
    // of which job was chosen. Values are gathered from all searches, so a second search under
    // another job would be noticed.
    std::vector<std::string> searched;
    for (const testkit::Sent& s : sim.Requests()) {
      for (const auto& [k, v] : s.query) {
        if (s.path == "/public/restore/objects" && k == "jobIds") searched.push_back(v);
      }
    }
    if (c.searched.empty()) {
      EXPECT_THAT(errors, ElementsAre("Failed to find the protection job Web"));
      EXPECT_EQ(Detail(), c.detail);
      EXPECT_THAT(searched, IsEmpty());
      EXPECT_EQ(sim.Count("POST", kRecoverPath), 0);
      continue;
    }
    EXPECT_THAT(errors, IsEmpty());
    EXPECT_THAT(searched, ElementsAre(c.searched));
  }
}

// Counts checks and sleeps on the virtual clock for tasks that finish, checks that fail and
// budgets that run out. Giving up is no error: the create succeeds, keeps the identifier and adds
// a warning.
TEST_F(RestoreTest, WaitsCheckAtOnceThenEveryThirtySecondsUntilTheBudgetIsSpent) {
  SimCluster sim("127.0.15.36");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  struct Case {
    const char* name;
    int queries;                                    // status queries the task stays in progress for
    int64_t timeout;                                // operation_timeout in minutes
    std::optional<simulator::bjson::object> fault;  // for the status check
    int checks;
    int sleeps;
    std::string gave_up = "";  // how long the warning says the wait took, when it gave up
  };
  constexpr char kNoWait[] = "at once, as operation_timeout allows no wait";
  // A faulty check does not use up one of the task's queries: with 2 queries it takes 1 + 3 = 4
  // checks and 3 sleeps. A budget of 1 minute allows checks at 0 and 30 seconds; after the second
  // sleep the 60 seconds are spent and no third check is made. A budget of 0 or less ends the wait
  // before the first check.
  const std::vector<Case> cases = {
      {"done at the first check", 0, 120, std::nullopt, 1, 0},
      {"done at the third check", 2, 120, std::nullopt, 3, 2},
      {"a failed check is asked again", 2, 120,
       Once(Answer("GET", "/public/restore/tasks/{id}", 503, "{}")), 4, 3},
      {"an unreadable check is asked again", 2, 120,
       Once(Malformed("GET", "/public/restore/tasks/{id}")), 4, 3},
      {"a null check is asked again", 2, 120,
       Once(Answer("GET", "/public/restore/tasks/{id}", 200, "null")), 4, 3},
      {"the budget runs out first: success, with a warning", 100, 1, std::nullopt, 2, 2,
       "after 1 minute"},
      {"a budget of 0 makes no check", 100, 0, std::nullopt, 0, 0, kNoWait},
      {"a negative budget neither", 100, -5, std::nullopt, 0, 0, kNoWait},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(Seed(c.queries));
    if (c.fault) sim.Fault(*c.fault);
    // The clock is new in each case, so the sleeps counted below belong to this wait.
    tfplugin::FakeClock& clock = NewClock();
    auto [id, errors] = Apply(host, Config({{"operation_timeout", Value::Int(c.timeout)}}));
    EXPECT_THAT(errors, IsEmpty());
    ASSERT_FALSE(id.empty());
    if (c.gave_up.empty()) {
      EXPECT_THAT(Warnings(), IsEmpty());
    } else {
      EXPECT_THAT(Warnings(),
                  ElementsAre(absl::StrCat(
                      "Stopped waiting for the restore task \"r1\" to finish (", c.gave_up, ")")));
    }
    EXPECT_EQ(sim.Count("GET", "/public/restore/tasks/" + id), c.checks);
    // Builds as many entries of 30 seconds as sleeps are expected, so both their number and their
    // length are compared.
    EXPECT_EQ(Slept(clock), std::vector<seconds>(c.sleeps, seconds(30)));
  }
}

TEST_F(RestoreTest, StopDuringEitherWaitEndsItWithTheTask) {
  SimCluster sim("127.0.15.37");
  ASSERT_TRUE(sim.Start(Seed(100)));
  Host host(sim.ip());

  tfplugin::FakeClock& clock = NewClock();
  // Requests the Stop during the first sleep. The wait has made one check by then and must end
  // without a second, although the default budget is far from spent.
  clock.StopAfterSleeps(1);
  auto [started, errors] = Apply(host, Config());
  ASSERT_THAT(errors, IsEmpty());
  // An interrupted wait must still return the identifier, or Terraform would lose sight of a task
  // that runs on.
  ASSERT_FALSE(started.empty());
  EXPECT_THAT(Warnings(),
              ElementsAre("Stopped waiting for the restore task \"r1\" to finish (interrupted by "
                          "Terraform)"));
  EXPECT_EQ(sim.Count("GET", "/public/restore/tasks/" + started), 1);
  EXPECT_EQ(clock.SleepCount(), 1);

  // A Stop holds until the next run configures the provider: the next
  // steps run on a new clock, as in a new run.
  sim.Reset(Seed(100));
  NewClock();
  const std::string running = StartWithoutWaiting(host);
  tfplugin::FakeClock& stop_clock = NewClock();
  stop_clock.StopAfterSleeps(1);
  auto [stopped, stop_errors] = Apply(host, StopConfig());
  ASSERT_THAT(stop_errors, IsEmpty());
  // The cancel request was already sent when the Stop came, so the step succeeds with the task's
  // identifier and the warning says that the cancellation was not seen through.
  EXPECT_EQ(stopped, running);
  EXPECT_THAT(Warnings(), ElementsAre("Stopped waiting for the restore task \"r1\" to be "
                                      "cancelled (interrupted by Terraform)"));
  // The start before made no status check, so this one belongs to the stop.
  EXPECT_EQ(sim.Count("GET", "/public/restore/tasks/" + running), 1);
  EXPECT_EQ(stop_clock.SleepCount(), 1);

  // A cancellation that the budget does not see through says so too.
  sim.Reset(Seed(100));
  NewClock();
  const std::string slow = StartWithoutWaiting(host);
  // Keeps reporting the task as in progress. Without this rule the second check, 30 seconds in,
  // would see the cancellation, and the budget of one minute would never run out.
  sim.Fault(Answer("GET", "/public/restore/tasks/{id}", 200,
                   absl::StrCat(R"({"id": )", slow, R"(, "status": "kInProgress"})")));
  tfplugin::FakeClock& budget_clock = NewClock();
  auto [kept, budget_errors] = Apply(host, StopConfig({{"operation_timeout", Value::Int(1)}}));
  ASSERT_THAT(budget_errors, IsEmpty());
  EXPECT_EQ(kept, slow);
  // Sleeps of 30 and 30 seconds use up the minute; the wait then ends with a warning instead of an
  // error.
  EXPECT_EQ(budget_clock.SleepCount(), 2);
  EXPECT_THAT(Warnings(), ElementsAre("Stopped waiting for the restore task \"r1\" to be "
                                      "cancelled (after 1 minute)"));
}

TEST_F(RestoreTest, ReadUpdateAndDeleteDoNothingAndEveryChangeButTheTimeoutReplaces) {
  SimCluster sim("127.0.15.38");
  ASSERT_TRUE(sim.Start(Seed(0)));
  Host host(sim.ip());
  auto created = host.Create(kType, Config());
  ASSERT_THAT(Summaries(created.diags), IsEmpty());
  const Value state = created.new_state;
  // Clears the requests of the create so that the last check of this test sees what follows alone.
  // It also removes the task from the simulator, yet the read below must leave the state as it is.
  sim.Reset(Seed(0));

  auto read = host.Read(kType, state);
  EXPECT_THAT(Summaries(read.diags), IsEmpty());
  EXPECT_TRUE(read.unchanged);

  // Each attribute is changed alone against the stored state, so a replacement can be traced to
  // that one attribute.
  const std::vector<std::pair<std::string, Value>> replacing = {
      {"name", Value::String("r2")},
      {"job_name", Value::String("Other")},
      {"backup_timestamp", Value::String("2020-03-05 07:30 UTC")},
      {"vm_names", Value::StringSet({"web-02"})},
      {"state", Value::String("stop")},
      {"vmware_parameters", Value::StringMap({{"prefix", "p-"}})},
  };
  for (const auto& [attribute, value] : replacing) {
    SCOPED_TRACE(attribute);
    EXPECT_THAT(host.PlanUpdate(kType, state, Config({{attribute, value}})).requires_replace,
                Contains(attribute));
  }
  const Value::Attributes longer = Config({{"operation_timeout", Value::Int(5)}});
  // An empty list here makes Terraform plan an update in place. The update below then sends
  // nothing and takes over the new timeout in the state.
  EXPECT_THAT(host.PlanUpdate(kType, state, longer).requires_replace, IsEmpty());
  auto updated = host.Update(kType, state, longer);
  EXPECT_THAT(Summaries(updated.diags), IsEmpty());
  EXPECT_EQ(updated.new_state.GetAttr("operation_timeout").AsInt(), 5);

  auto destroyed = host.Destroy(kType, state);
  EXPECT_THAT(Summaries(destroyed.diags), IsEmpty());
  // The resource leaves the state, while nothing is sent that would end or remove the task on the
  // cluster.
  EXPECT_TRUE(destroyed.new_state.IsNull());
  // Requests() would show a token request too, so read, plan, update and delete do not even
  // authenticate.
  EXPECT_THAT(sim.Requests(), IsEmpty());
}

// Needs no simulator, since validation looks at the configuration alone. The findings are
// warnings, so they do not block a plan; the same wrong state becomes an error when the create
// runs, as the table of start failures shows.
TEST_F(RestoreTest, ValidationWarnsOnTimestampsAndStatesThatCanNeverWork) {
  Host host("127.0.15.39");
  struct Case {
    const char* name;
    Value::Attributes overrides;
    std::vector<std::pair<std::string, std::string>> warnings;  // (attribute, summary)
  };
  // A timestamp with seconds or a one-digit hour gets the summary that it never matches, one
  // without a usable zone the summary that it cannot be read. Values unknown until apply and an
  // empty timestamp must stay silent, as nothing can be said against them yet.
  const std::vector<Case> cases = {
      {"a usable configuration",
       {{"backup_timestamp", Value::String("2020-03-05 07:30 Europe/Berlin")},
        {"state", Value::String("stop")}},
       {}},
      {"defaults", {}, {}},
      {"values known only at apply",
       {{"backup_timestamp", Value::Unknown(tfplugin::Type::String())},
        {"state", Value::Unknown(tfplugin::Type::String())}},
       {}},
      {"an empty timestamp asks for none", {{"backup_timestamp", Value::String("")}}, {}},
      {"seconds",
       {{"backup_timestamp", Value::String("2020-03-05 07:30:00 Europe/Berlin")}},
       {{"backup_timestamp", "backup_timestamp never matches a backup"}}},
      {"a 12-hour clock",
       {{"backup_timestamp", Value::String("2020-03-05 07:30 PM Europe/Berlin")}},
       {{"backup_timestamp", "backup_timestamp cannot be read"}}},
      {"no zone",
       {{"backup_timestamp", Value::String("2020-03-05 07:30")}},
       {{"backup_timestamp", "backup_timestamp cannot be read"}}},
      {"an unknown zone",
       {{"backup_timestamp", Value::String("2020-03-05 07:30 Berlin")}},
       {{"backup_timestamp", "backup_timestamp cannot be read"}}},
      {"words after the zone",
       {{"backup_timestamp", Value::String("2020-03-05 06:30 UTC extra")}},
       {{"backup_timestamp", "backup_timestamp goes on after its time zone"}}},
      {"a capital letter in the state",
       {{"state", Value::String("Start")}},
       {{"state", "Unrecognised state"}}},
      {"both",
       {{"state", Value::String("cancel")},
        {"backup_timestamp", Value::String("2020-03-05 7:30 UTC")}},
       {{"backup_timestamp", "backup_timestamp never matches a backup"},
        {"state", "Unrecognised state"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> got;
    for (const tfplugin::Diagnostic& d : host.Validate(kType, Config(c.overrides))) {
      EXPECT_EQ(d.severity, tfplugin::Diagnostic::Severity::kWarning);
      got.emplace_back(d.attribute.ToString(), d.summary);
    }
    // The order counts: in the last case the finding on backup_timestamp comes before the one on
    // state, although the overrides name the state first.
    EXPECT_EQ(got, c.warnings);
  }
  auto state = host.Validate(kType, Config({{"state", Value::String("Start")}}));
  // Stops the test before the index access below if there is no finding, and also rules out a
  // second one.
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].detail,
            "The value given is none of \"start\", \"stop\" (compared exactly, letter case "
            "included): after listing "
            "the restore tasks the restore fails with \"Invalid restore task state. Should be "
            "start or stop\".");
}

}  // namespace
}  // namespace trelvane
