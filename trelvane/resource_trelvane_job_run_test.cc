// trelvane_job_run driven through the framework's core against the
// in-process simulator (127.0.12.20 to 127.0.12.29), on the virtual clock.
#include "trelvane/resource_trelvane_job_run.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_format.h"
#include "tfplugin/provider_core.h"
#include "tfplugin/testkit/fake_clock.h"
#include "trelvane/provider.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane {
namespace {

using std::chrono::seconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using testkit::Host;
using testkit::kPassword;
using testkit::SimCluster;
using testkit::Summaries;
using tfplugin::Value;

// Drives the start-or-stop step through whole create and update calls and checks the calls the
// simulated cluster received, the sleeps on a fake clock, the log lines and the diagnostics.
// JobSeed and Runs describe the cluster, RunsAnswer, RunsRefused and Refused build fault rules for
// it, and Config builds the resource's attributes. In the table tests a case resets the simulator
// before it adds faults and applies the configuration, so that what is recorded afterwards belongs
// to that case. The schema test at the end works on the provider's definition and needs no
// cluster.
constexpr char kType[] = "trelvane_job_run";
// These texts have the form in which the simulator lists its calls, method and path with a space
// between. The 12 in the start and cancel paths is the job id that JobSeed sets, so the two have
// to change together.
constexpr char kJobs[] = "GET /public/protectionJobs";
constexpr char kRuns[] = "GET /public/protectionRuns";
constexpr char kStart[] = "POST /public/protectionJobs/run/12";
constexpr char kCancel[] = "POST /public/protectionRuns/cancel/12";
// The path without its method, because a fault rule holds the two in separate fields.
constexpr char kRunsPath[] = "/public/protectionRuns";

constexpr char kAnnounce[] = "[INFO] Authenticate with Trelvane cluster";
// The log line test compares this with a whole logged line, so the spelling here has to follow the
// logged text letter for letter.
constexpr char kSucceeded[] = "[INFO] The protection job (Web servers) run is successfull";
constexpr char kStopped[] = "[INFO] The protection job run (Web servers) is stopped successfully";
// Expected when a run in progress ends as kSuccess or kFailure after the cancel request was
// accepted. The step still succeeds then, so this line is what tells the outcome apart from a real
// cancellation.
constexpr char kEndedFirst[] =
    "[INFO] The protection job (Web servers) run ended before it could be stopped";
// The beginning of the warning. The cases append the reason in brackets: a spent budget, a budget
// that allows no wait, or an interruption.
constexpr char kGaveUpFinish[] =
    "Stopped waiting for the protection job run of \"Web servers\" to finish";
constexpr char kGaveUpStop[] =
    "Stopped waiting for the protection job run of \"Web servers\" to stop";
constexpr auto kError = tfplugin::Diagnostic::Severity::kError;
constexpr auto kWarning = tfplugin::Diagnostic::Severity::kWarning;

// A cluster with the job "Web servers" (id 12) over one virtual machine, its
// runs `runs` (seed short form, oldest first) and the settings of how runs
// progress: a run in progress ends after `run_queries` run listings with
// `outcome`; a cancelled one after `cancel_queries` more; a started run is
// left out of the first `listed_after` run listings.
std::string JobSeed(std::string_view runs = "[]", int run_queries = 1,
                    std::string_view outcome = "kSuccess", int cancel_queries = 1,
                    int listed_after = 0) {
  // The values fill the placeholders in the order of the text, which is not the order of the
  // parameters: the run listing comes first as a parameter but last here. It goes in unquoted, so
  // it has to be a complete JSON array such as the default "[]".
  return absl::StrFormat(
      R"({"users": [{"username": "admin", "password": "%s", "domain": "LOCAL"}],
          "settings": {"runQueries": %d, "runOutcome": "%s", "runCancelQueries": %d,
                       "runListedAfterQueries": %d},
          "vcenters": [{"endpoint": "vc.test", "children": [{"name": "DC", "type": "kDatacenter",
                        "children": [{"name": "web-01", "type": "kVirtualMachine"}]}]}],
          "sources": [{"endpoint": "vc.test"}],
          "policies": [{"name": "Gold"}],
          "viewBoxes": [{"name": "SD"}],
          "jobs": [{"id": 12, "name": "Web servers", "policy": "Gold", "viewBox": "SD", "parentSource": "vc.test"}],
          "runs": %s})",
      kPassword, run_queries, outcome, cancel_queries, listed_after, runs);
}

// One earlier run of the job with `status`.
std::string Runs(std::string_view status) {
  // The start time is fixed and no run id is given, so a test that uses this run can't count on a
  // particular id.
  return absl::StrFormat(
      R"([{"job": "Web servers", "startTimeUsecs": 1583389800000000, "status": "%s"}])", status);
}

// A fault rule answering the run listing with `body` `times` times, after
// `skip` listings.
std::string RunsAnswer(std::string_view body, int skip, int times = 1) {
  // The body is JSON that travels inside a JSON string, so its quotes need a backslash:
  // [{"jobId":12}] becomes [{\"jobId\":12}]. Nothing but quotes is escaped, so a body passed in
  // must not hold backslashes or line breaks of its own.
  std::string quoted;
  for (char c : body) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  // The skip count decides which step meets the answer. With 0 it is the listing that reads the
  // latest run before anything is started or stopped, with 1 the first check inside the wait, with
  // 2 the second check.
  return absl::StrFormat(
      R"({"method": "GET", "path": "%s", "action": "respond", "status": 200, "body": "%s", "times": %d, "skip": %d})",
      kRunsPath, quoted, times, skip);
}
// The cases pass a skip of 1, which lets the first listing through. A refusal there would fail the
// whole step, while one inside the wait just costs another 30-second round.
std::string RunsRefused(int skip) {
  return absl::StrFormat(
      R"({"method": "GET", "path": "%s", "status": 503, "times": 1, "skip": %d})", kRunsPath, skip);
}
// The cancel request accepted without a body.
constexpr char kCancelAccepted[] =
    R"({"method": "POST", "path": "/public/protectionRuns/cancel/12", "status": 204, "body": ""})";
std::string Refused(std::string_view method, std::string_view path) {
  return absl::StrFormat(
      R"({"method": "%s", "path": "%s", "status": 500, "body": {"message": "no"}})", method, path);
}

// The run type is left out on purpose: the step then asks for kRegular, and cases that need
// another type add the attribute themselves. The state is passed on unchanged, so that a text such
// as "Start" reaches the resource too.
Value::Attributes Config(std::string state = "start", int64_t timeout = 120) {
  return {{"name", Value::String("Web servers")},
          {"state", Value::String(state)},
          {"operation_timeout", Value::Int(timeout)},
          {"timestamp", Value::String("2026-01-01T00:00:00Z")}};
}

// Gives the sleeps in order, cut to whole seconds. In the expectations 5 is the pause that goes
// with a start request and 30 is the gap between two checks.
std::vector<int64_t> Slept(const tfplugin::FakeClock& clock) {
  std::vector<int64_t> out;
  for (auto d : clock.Sleeps()) out.push_back(std::chrono::duration_cast<seconds>(d).count());
  return out;
}

// The body of the first request to "METHOD path".
std::string BodyOf(const SimCluster& sim, std::string_view call) {
  for (const testkit::Sent& s : sim.Requests()) {
    if (s.method + " " + s.path == call) return s.body;
  }
  return "(not sent)";
}

class JobRunTest : public testkit::ClockedTest {};

// Long by its table alone: a case per way a start or a stop can go (seed,
// configuration, faults), with the calls, sleeps, body, log lines and warning
// it must give.
TEST_F(JobRunTest, StartAndStopWaitAsTheRunGoes) {
  SimCluster sim("127.0.12.20");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());

  struct Case {
    std::string name;
    std::string seed;
    Value::Attributes config;
    std::vector<std::string> faults;
    std::string error;  // "" for success
    std::vector<std::string> calls;
    std::vector<int64_t> sleeps;
    std::string body;          // of the start request, when one is sent
    std::string logged;        // a line the log must hold
    std::string unlogged;      // a line it must not hold
    std::string warning = "";  // the one warning, when the wait gave up
  };
  Value::Attributes lower_case = Config();
  lower_case["run_type"] = Value::String("regular");
  Value::Attributes full = Config();
  full["run_type"] = Value::String("Full");
  const std::vector<Case> cases = {
      {"start with no runs: request, pause, wait until kSuccess",
       JobSeed("[]", 1),
       Config(),
       {},
       "",
       {kJobs, kRuns, kStart, kRuns, kRuns},
       {5, 30},
       R"({"runType":"kRegular"})",
       kSucceeded,
       ""},
      {"start while the latest run is kRunning: no request, waits for that run",
       JobSeed(Runs("kRunning"), 2),
       Config(),
       {},
       "",
       {kJobs, kRuns, kRuns, kRuns},
       {30},
       "",
       kSucceeded,
       ""},
      {"start while the latest run is kAccepted: no request either",
       JobSeed(Runs("kAccepted"), 1),
       Config(),
       {},
       "",
       {kJobs, kRuns, kRuns},
       {},
       "",
       kSucceeded,
       ""},
      {"start while the latest run is kCanceling: a new run",
       JobSeed(Runs("kCanceling"), 0, "kSuccess", 5),
       full,
       {},
       "",
       {kJobs, kRuns, kStart, kRuns},
       {5},
       R"({"runType":"kFull"})",
       kSucceeded,
       ""},
      {"start after a finished run",
       JobSeed(Runs("kFailure"), 0),
       Config(),
       {},
       "",
       {kJobs, kRuns, kStart, kRuns},
       {5},
       R"({"runType":"kRegular"})",
       kSucceeded,
       ""},
      {"run_type in lower case: the request names no run type",
       JobSeed("[]", 0),
       lower_case,
       {},
       "",
       {kJobs, kRuns, kStart, kRuns},
       {5},
       "{}",
       kSucceeded,
       ""},
      {"operation_timeout 0: request and pause, no status check",
       JobSeed("[]", 0),
       Config("start", 0),
       {},
       "",
       {kJobs, kRuns, kStart},
       {5},
       R"({"runType":"kRegular"})",
       "",
       kSucceeded,
       absl::StrCat(kGaveUpFinish, " (at once, as operation_timeout allows no wait)")},
      {"a negative operation_timeout is no budget either",
       JobSeed("[]", 0),
       Config("start", -5),
       {},
       "",
       {kJobs, kRuns, kStart},
       {5},
       R"({"runType":"kRegular"})",
       "",
       kSucceeded,
       absl::StrCat(kGaveUpFinish, " (at once, as operation_timeout allows no wait)")},
      {"a spent budget is success, with a warning: one minute allows two checks",
       JobSeed("[]", 100),
       Config("start", 1),
       {},
       "",
       {kJobs, kRuns, kStart, kRuns, kRuns},
       {5, 30, 30},
       R"({"runType":"kRegular"})",
       "",
       kSucceeded,
       absl::StrCat(kGaveUpFinish, " (after 1 minute)")},
      {"the run fails",
       JobSeed("[]", 0, "kFailure"),
       Config(),
       {},
       "The protection job run failed",
       {kJobs, kRuns, kStart, kRuns},
       {5},
       R"({"runType":"kRegular"})",
       "",
       kSucceeded},
      {"the run is cancelled by someone else",
       JobSeed("[]", 5),
       Config(),
       {RunsAnswer(R"([{"backupRun":{"jobRunId":40,"status":"kCanceled"}}])", 2)},
       "The protection job run is canceled",
       {kJobs, kRuns, kStart, kRuns, kRuns},
       {5, 30},
       R"({"runType":"kRegular"})",
       "",
       kSucceeded},
      {"a failed listing inside the wait asks again",
       JobSeed("[]", 0),
       Config(),
       {RunsRefused(1)},
       "",
       {kJobs, kRuns, kStart, kRuns, kRuns},
       {5, 30},
       R"({"runType":"kRegular"})",
       kSucceeded,
       ""},
      {"an empty listing inside the wait is not finished yet",
       JobSeed("[]", 0),
       Config(),
       {RunsAnswer("[]", 1)},
       "",
       {kJobs, kRuns, kStart, kRuns, kRuns},
       {5, 30},
       R"({"runType":"kRegular"})",
       kSucceeded,
       ""},
      {"a first run without backupRun inside the wait is not finished yet",
       JobSeed("[]", 0),
       Config(),
       {RunsAnswer(R"([{"jobId":12}])", 1)},
       "",
       {kJobs, kRuns, kStart, kRuns, kRuns},
       {5, 30},
       R"({"runType":"kRegular"})",
       kSucceeded,
       ""},
      {"a latest run without backupRun counts as not in progress: a new run",
       JobSeed("[]", 0),
       Config(),
       {RunsAnswer(R"([{"jobId":12}])", 0)},
       "",
       {kJobs, kRuns, kStart, kRuns},
       {5},
       R"({"runType":"kRegular"})",
       kSucceeded,
       ""},
      {"stop with a finished run: no cancel",
       JobSeed(Runs("kSuccess")),
       Config("stop"),
       {},
       "",
       {kJobs, kRuns},
       {},
       "",
       "",
       "[INFO] Stop the protection job run (Web servers)"},
      {"stop without runs: nothing to cancel",
       JobSeed(),
       Config("stop"),
       {},
       "",
       {kJobs, kRuns},
       {},
       "",
       "",
       ""},
      {"stop and wait until kCanceled",
       JobSeed(Runs("kRunning"), 10, "kSuccess", 1),
       Config("stop"),
       {},
       "",
       {kJobs, kRuns, kCancel, kRuns, kRuns},
       {30},
       "",
       kStopped,
       kEndedFirst},
      {"stop whose run succeeds instead ends at once",
       JobSeed(Runs("kRunning"), 1),
       Config("stop"),
       {kCancelAccepted},
       "",
       {kJobs, kRuns, kCancel, kRuns},
       {},
       "",
       kEndedFirst,
       kStopped},
      {"stop whose run fails instead ends at once too",
       JobSeed(Runs("kAccepted"), 1, "kFailure"),
       Config("stop"),
       {kCancelAccepted},
       "",
       {kJobs, kRuns, kCancel, kRuns},
       {},
       "",
       kEndedFirst,
       kStopped},
      {"a failed listing inside the stop wait asks again",
       JobSeed(Runs("kRunning"), 10, "kSuccess", 0),
       Config("stop"),
       {RunsRefused(1)},
       "",
       {kJobs, kRuns, kCancel, kRuns, kRuns},
       {30},
       "",
       kStopped,
       ""},
      {"a stop budget spent before kCanceled is success, with a warning",
       JobSeed(Runs("kRunning"), 10, "kSuccess", 10),
       Config("stop", 1),
       {},
       "",
       {kJobs, kRuns, kCancel, kRuns, kRuns},
       {30, 30},
       "",
       "",
       kStopped,
       absl::StrCat(kGaveUpStop, " (after 1 minute)")},
      {"state Start does nothing",
       JobSeed(Runs("kRunning")),
       Config("Start"),
       {},
       "",
       {kJobs, kRuns},
       {},
       "",
       "",
       "[INFO] Start the protection job Web servers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(c.seed);
    for (const std::string& f : c.faults) sim.Fault(f);
    tfplugin::FakeClock& clock = NewClock();
    log_.Clear();

    auto applied = host.Create(kType, c.config);
    auto sent = [&](std::string_view call) {
      return std::find(c.calls.begin(), c.calls.end(), call) != c.calls.end();
    };
    if (c.error.empty()) {
      EXPECT_THAT(Summaries(applied.diags, kError), IsEmpty());
      EXPECT_EQ(applied.new_state.GetAttr("id").AsString(), "12");
    } else {
      EXPECT_THAT(Summaries(applied.diags, kError), ElementsAre(c.error));
      // A run this create started exists on the cluster whatever became of
      // it: the resource is stored beside the error (Terraform taints it).
      if (sent(kStart)) {
        EXPECT_EQ(applied.new_state.GetAttr("id").AsString(), "12");
      } else {
        EXPECT_TRUE(applied.new_state.IsNull());
      }
    }
    if (c.warning.empty()) {
      EXPECT_THAT(Summaries(applied.diags, kWarning), IsEmpty());
    } else {
      EXPECT_THAT(Summaries(applied.diags, kWarning), ElementsAre(c.warning));
      EXPECT_TRUE(Logged(absl::StrCat("[WARN] ", c.warning, "; it may still be going on")));
    }
    EXPECT_THAT(sim.Calls(), ElementsAreArray(c.calls));
    EXPECT_THAT(Slept(clock), ElementsAreArray(c.sleeps));
    if (sent(kStart)) {
      EXPECT_EQ(BodyOf(sim, kStart), c.body);
    }
    // The run to cancel is the latest one: any other id is refused.
    if (sent(kCancel)) {
      EXPECT_THAT(BodyOf(sim, kCancel), MatchesRegex(R"(\{"jobRunId":[0-9]+\})"));
    }
    EXPECT_EQ(log_.lines().front(), kAnnounce);
    if (!c.logged.empty()) {
      EXPECT_TRUE(Logged(c.logged)) << c.logged;
    }
    if (!c.unlogged.empty()) {
      EXPECT_FALSE(Logged(c.unlogged)) << c.unlogged;
    }
  }
}

// After a start request the listing may still lead with the run before it
// for a while: that run's outcome says nothing about the new one, so the wait
// goes on until another run leads the listing, and judges that one.
TEST_F(JobRunTest, AStartedRunIsTheRunThatIsJudged) {
  SimCluster sim("127.0.12.26");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  // Expected once for each check that still finds the earlier run on top, and counted exactly
  // below.
  constexpr char kNotYet[] =
      "[INFO] The protection job (Web servers) run has not started yet: the latest run listed is "
      "still the one before the start request";
  // The expected calls and sleeps are not written out here but worked out below from whether a run
  // is started and how many checks still see the earlier one.
  struct Case {
    std::string name;
    std::string seed;
    std::vector<std::string> faults;
    bool starts;
    int not_yet;        // checks that still see the run before the start
    std::string error;  // "" for success
  };
  // The loops give 3 earlier outcomes, 3 delays and 2 new outcomes, 18 cases in all, and two
  // special ones are added after them.
  std::vector<Case> cases;
  // The previous run on top for one, two and three checks, ended in each
  // way; the new run then succeeds or fails.
  for (const char* previous : {"kSuccess", "kFailure", "kCanceled"}) {
    // The delay is used twice, as the simulator's setting and as the number of checks expected to
    // be inconclusive. With 2, the first two checks after the start list the earlier run and the
    // third lists the new one. That run has already ended, because the seed lets it run for 0
    // listings.
    for (int late : {1, 2, 3}) {
      for (const char* outcome : {"kSuccess", "kFailure"}) {
        cases.push_back(
            {absl::StrFormat("previous %s, listed %d checks late, then %s", previous, late,
                             outcome),
             JobSeed(Runs(previous), 0, outcome, 1, late),
             {},
             true,
             late,
             std::string_view(outcome) == "kSuccess" ? "" : "The protection job run failed"});
      }
    }
  }
  // Without ids the start time tells the runs apart.
  const std::string before_start =
      R"([{"backupRun":{"status":"kSuccess","stats":{"startTimeUsecs":100}}}])";
  // The first rule answers two listings, the one before the start and the first check, both led by
  // start time 100, so the wait goes on. The second rule then puts a run with start time 200 on
  // top. It failed while the older one below it succeeded, so the expected error proves that the
  // leading run is judged.
  cases.push_back(
      {"a run without jobRunId: the start time tells",
       JobSeed(),
       {RunsAnswer(before_start, 0, 2),
        RunsAnswer(R"([{"backupRun":{"status":"kFailure","stats":{"startTimeUsecs":200}}},)"
                   R"({"backupRun":{"status":"kSuccess","stats":{"startTimeUsecs":100}}}])",
                   0)},
       true,
       1,
       "The protection job run failed"});
  // A run in progress that the step waits for is judged at once.
  cases.push_back({"a run in progress, waited for, is judged as it is listed",
                   JobSeed(Runs("kRunning"), 1, "kFailure", 1, 2),
                   {},
                   false,
                   0,
                   "The protection job run failed"});
  // Each case has the same configuration, so the differences come from the seed and the faults
  // alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(c.seed);
    for (const std::string& f : c.faults) sim.Fault(f);
    tfplugin::FakeClock& clock = NewClock();
    log_.Clear();

    auto applied = host.Create(kType, Config());
    if (c.error.empty()) {
      // Warnings count here as well: a wait that merely gave up would pass for a success if errors
      // alone were compared.
      EXPECT_THAT(Summaries(applied.diags), IsEmpty());
      EXPECT_EQ(applied.new_state.GetAttr("id").AsString(), "12");
    } else {
      EXPECT_THAT(Summaries(applied.diags), ElementsAre(c.error));
    }
    std::vector<std::string> calls = {kJobs, kRuns};
    if (c.starts) calls.push_back(kStart);
    // One check more than the inconclusive ones, for the check that finds the run to be judged.
    // With a delay of 3 that makes four listings after the start request.
    calls.insert(calls.end(), c.not_yet + 1, kRuns);
    EXPECT_THAT(sim.Calls(), ElementsAreArray(calls));
    // An inconclusive check is followed by a sleep and the last check by none. For a delay of 3
    // with a start, the list becomes 5, 30, 30, 30.
    std::vector<int64_t> sleeps(c.not_yet, 30);
    if (c.starts) sleeps.insert(sleeps.begin(), 5);
    EXPECT_THAT(Slept(clock), ElementsAreArray(sleeps));
    EXPECT_EQ(std::count(log_.lines().begin(), log_.lines().end(), kNotYet), c.not_yet);
  }
}

// Compares the complete log, so an added, missing or reordered line fails here even if the other
// tests still pass. The wait line appears once per check: twice for the start, where the run is
// still in progress at the first check.
TEST_F(JobRunTest, LogLinesOfAStartAndAStop) {
  SimCluster sim("127.0.12.21");
  ASSERT_TRUE(sim.Start(JobSeed("[]", 1)));
  Host host(sim.ip());

  ASSERT_THAT(Summaries(host.Create(kType, Config()).diags), IsEmpty());
  EXPECT_THAT(
      log_.lines(),
      ElementsAre(kAnnounce, "[INFO] Get the protection job (Web servers) details",
                  "[INFO] Get the protection job runs for Web servers",
                  "[INFO] Start the protection job Web servers",
                  "[INFO] Wait for protection job (Web servers) run completion",
                  "[INFO] Wait for protection job (Web servers) run completion", kSucceeded));

  // With 0 further listings after the cancel request, the first check already finds the run
  // cancelled, so a single wait line is expected.
  sim.Reset(JobSeed(Runs("kRunning"), 10, "kSuccess", 0));
  log_.Clear();
  ASSERT_THAT(Summaries(host.Create(kType, Config("stop")).diags), IsEmpty());
  EXPECT_THAT(
      log_.lines(),
      ElementsAre(kAnnounce, "[INFO] Get the protection job (Web servers) details",
                  "[INFO] Get the protection job runs for Web servers",
                  "[INFO] Stop the protection job run (Web servers)",
                  "[INFO] Wait for the protection job (Web servers) run to be stopped", kStopped));
}

// Long by its table alone: a case per failure, with the cause it logs and
// the detail it returns.
TEST_F(JobRunTest, FailuresLogTheCauseAndSayItInTheDetail) {
  SimCluster sim("127.0.12.22");
  ASSERT_TRUE(sim.Start(JobSeed()));

  struct Case {
    std::string name;
    std::string seed;
    std::string password;
    Value::Attributes config;
    std::vector<std::string> faults;
    std::string error;
    std::vector<int64_t> sleeps;
    std::string cause;   // part of the logged cause; "" when nothing is logged
    std::string detail;  // part of the error's detail
  };
  Value::Attributes other_job = Config();
  other_job["name"] = Value::String("No such job");
  const std::string echo = absl::StrFormat(
      R"({"method": "GET", "path": "%s", "status": 500, "body": {"message": "bad password %s"}})",
      kRunsPath, kPassword);
  const std::vector<Case> cases = {
      {"token refused",
       JobSeed(),
       "wrong",
       Config(),
       {},
       "Failed to authenticate with Trelvane",
       {},
       "Response status code: 401",
       ""},
      {"job lookup refused",
       JobSeed(),
       kPassword,
       Config(),
       {Refused("GET", "/public/protectionJobs")},
       "Failed to find the protection job",
       {},
       R"(Response status code: 500, Response: {"message":"no"})",
       "the cluster at 127.0.12.22 answered 500: no"},
      {"no job of that name",
       JobSeed(),
       kPassword,
       other_job,
       {},
       "Failed to find the protection job",
       {},
       "",
       "No protection job on the cluster is named \"No such job\": the cluster answered none."},
      {"a job answer without an id",
       JobSeed(),
       kPassword,
       Config(),
       {R"({"method": "GET", "path": "/public/protectionJobs", "status": 200, "body": "[{\"name\":\"Web servers\"}]"})"},
       "Failed to find the protection job",
       {},
       "",
       "The protection job \"Web servers\" that the cluster answered carries no identifier."},
      {"run listing refused",
       JobSeed(),
       kPassword,
       Config(),
       {Refused("GET", kRunsPath)},
       "Failed to get the protection job runs",
       {},
       "Response status code: 500",
       "the cluster at 127.0.12.22 answered 500: no"},
      {"run listing refused, echoing the password",
       JobSeed(),
       kPassword,
       Config(),
       {echo},
       "Failed to get the protection job runs",
       {},
       "Response status code: 500",
       "the cluster at 127.0.12.22 answered 500: bad password ********"},
      {"run listing cut off",
       JobSeed(),
       kPassword,
       Config(),
       {simulator::bjson::serialize(testkit::Closed("GET", kRunsPath))},
       "Failed to get the protection job runs",
       {},
       "",
       ""},
      {"start refused, after the pause",
       JobSeed(),
       kPassword,
       Config(),
       {Refused("POST", "/public/protectionJobs/run/12")},
       "Failed to run the protection job",
       {5},
       "Response status code: 500",
       "the cluster at 127.0.12.22 answered 500: no"},
      {"cancel refused",
       JobSeed(Runs("kRunning"), 10),
       kPassword,
       Config("stop"),
       {Refused("POST", "/public/protectionRuns/cancel/12")},
       "Failed to stop the protection job run",
       {},
       "Response status code: 500",
       "the cluster at 127.0.12.22 answered 500: no"},
      {"the run fails: the detail says what the cluster reports",
       JobSeed("[]", 0, "kFailure"),
       kPassword,
       Config(),
       {},
       "The protection job run failed",
       {5},
       "",
       R"(as kFailure: Simulated backup failure.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(c.seed);
    for (const std::string& f : c.faults) sim.Fault(f);
    tfplugin::FakeClock& clock = NewClock();
    log_.Clear();
    Host host(sim.ip(), c.password);

    auto applied = host.Create(kType, c.config);
    ASSERT_THAT(Summaries(applied.diags), ElementsAre(c.error));
    EXPECT_THAT(applied.diags[0].detail, HasSubstr(c.detail));
    EXPECT_THAT(applied.diags[0].detail, Not(HasSubstr(kPassword)));
    // Only a run that was started is stored beside its error.
    EXPECT_EQ(applied.new_state.IsNull(), c.error != "The protection job run failed");
    EXPECT_THAT(Slept(clock), ElementsAreArray(c.sleeps));
    ASSERT_FALSE(log_.lines().empty());
    EXPECT_EQ(log_.lines().front(), kAnnounce);
    if (c.cause.empty()) {
      EXPECT_THAT(log_.lines(), Not(Contains(HasSubstr("Response status code"))));
    } else {
      EXPECT_THAT(log_.lines(), Contains(HasSubstr(c.cause)));
    }
    EXPECT_THAT(log_.lines(), Not(Contains(HasSubstr(kPassword))));
  }
}

// The job started is the one of the name asked for, whatever else the
// cluster answers: exactly that name first, else that name in another letter
// case; none at all takes the not-found path and starts nothing.
TEST_F(JobRunTest, TheJobStartedHasTheNameAskedFor) {
  SimCluster sim("127.0.12.25");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());
  struct Case {
    std::string name;
    std::string answer;  // the job listing, "" for the cluster's own
    std::string wanted = "Web servers";
    std::string started = "";  // the job whose run is requested; "" for none
    std::string detail = "";   // of the not-found error
  };
  const std::vector<Case> cases = {
      {"another name only", R"([{"id": 12, "name": "Some other job"}])", "Web servers", "",
       "No protection job on the cluster is named \"Web servers\", in any letter case: the "
       "cluster answered \"Some other job\"."},
      {"the wanted name second",
       R"([{"id": 99, "name": "Some other job"}, {"id": 12, "name": "Web servers"}])",
       "Web servers", "12"},
      {"two of the wanted name: the first",
       R"([{"id": 12, "name": "Web servers"}, {"id": 13, "name": "Web servers"}])", "Web servers",
       "12"},
      {"exactly the name before the name in another case",
       R"([{"id": 99, "name": "WEB SERVERS"}, {"id": 12, "name": "Web servers"}])", "Web servers",
       "12"},
      {"the name in another case only", R"([{"id": 12, "name": "web servers"}])", "Web servers",
       "12"},
      {"an empty name selects nothing", "", "", "",
       "The name given is empty, and an empty name names no protection job."},
      {"an empty name, whatever the cluster answers", R"([{"id": 12, "name": ""}])", "", "",
       "The name given is empty, and an empty name names no protection job."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(JobSeed("[]", 0));
    if (!c.answer.empty()) {
      sim.Fault(testkit::Answer("GET", "/public/protectionJobs", 200, c.answer));
    }
    log_.Clear();
    Value::Attributes config = Config();
    config["name"] = Value::String(c.wanted);
    auto applied = host.Create(kType, config);
    if (c.started.empty()) {
      ASSERT_THAT(Summaries(applied.diags), ElementsAre("Failed to find the protection job"));
      EXPECT_EQ(applied.diags[0].detail, c.detail);
      EXPECT_TRUE(Logged("[INFO] " + c.detail));
      EXPECT_THAT(sim.Calls(), ElementsAre(kJobs));
      continue;
    }
    EXPECT_THAT(Summaries(applied.diags), IsEmpty());
    EXPECT_EQ(applied.new_state.GetAttr("id").AsString(), c.started);
    EXPECT_EQ(sim.Count("POST", "/public/protectionJobs/run/" + c.started), 1);
  }
}

TEST_F(JobRunTest, StopEndsEachWait) {
  SimCluster sim("127.0.12.23");
  ASSERT_TRUE(sim.Start(JobSeed()));
  Host host(sim.ip());

  struct Case {
    std::string name;
    std::string seed;
    std::string state;
    int stop_at_sleep;  // the sleep during which Stop arrives
    std::vector<std::string> calls;
    std::vector<int64_t> sleeps;
  };
  const std::vector<Case> cases = {
      {"during the pause after the start: no request after it, no sleep",
       JobSeed("[]", 100),
       "start",
       1,
       {kJobs, kRuns, kStart},
       {5, 30}},
      {"during the completion wait",
       JobSeed("[]", 100),
       "start",
       3,
       {kJobs, kRuns, kStart, kRuns, kRuns},
       {5, 30, 30}},
      {"during the stop wait",
       JobSeed(Runs("kRunning"), 100, "kSuccess", 100),
       "stop",
       2,
       {kJobs, kRuns, kCancel, kRuns, kRuns},
       {30, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(c.seed);
    tfplugin::FakeClock& clock = NewClock();
    clock.StopAfterSleeps(c.stop_at_sleep);

    // Ends as a spent budget does: the step succeeds, with a warning that
    // says the wait was interrupted, and the state holds the job.
    auto applied = host.Create(kType, Config(c.state));
    EXPECT_THAT(Summaries(applied.diags, kError), IsEmpty());
    EXPECT_THAT(Summaries(applied.diags, kWarning),
                ElementsAre(absl::StrCat(c.state == "stop" ? kGaveUpStop : kGaveUpFinish,
                                         " (interrupted by Terraform)")));
    EXPECT_EQ(applied.new_state.GetAttr("id").AsString(), "12");
    EXPECT_THAT(sim.Calls(), ElementsAreArray(c.calls));
    EXPECT_THAT(Slept(clock), ElementsAreArray(c.sleeps));
  }
}

TEST_F(JobRunTest, UpdateRunsTheStepAgainReadAndDeleteDoNothing) {
  SimCluster sim("127.0.12.24");
  ASSERT_TRUE(sim.Start(JobSeed("[]", 0)));
  Host host(sim.ip());

  auto created = host.Create(kType, Config());
  ASSERT_THAT(Summaries(created.diags), IsEmpty());
  // The baseline for the count after the update. The simulator is not reset in between, so the
  // counts add up.
  ASSERT_EQ(sim.Count("POST", "/public/protectionJobs/run/12"), 1);

  // A new timestamp asks for another run.
  Value::Attributes again = Config();
  // Nothing but the timestamp differs from the created resource, and that alone must lead to a
  // second start request.
  again["timestamp"] = Value::String("2026-01-02T00:00:00Z");
  auto updated = host.Update(kType, created.new_state, again);
  EXPECT_THAT(Summaries(updated.diags), IsEmpty());
  EXPECT_EQ(updated.new_state.GetAttr("id").AsString(), "12");
  EXPECT_EQ(sim.Count("POST", "/public/protectionJobs/run/12"), 2);

  // An update that fails reports the step's error and keeps the prior
  // state, so that the next apply asks for the run again.
  sim.Fault(Refused("GET", "/public/protectionJobs"));
  again["timestamp"] = Value::String("2026-01-03T00:00:00Z");
  auto refused = host.Update(kType, updated.new_state, again);
  EXPECT_THAT(Summaries(refused.diags), ElementsAre("Failed to find the protection job"));
  // The whole state is compared, so the refused timestamp must not have been stored either.
  EXPECT_EQ(refused.new_state, updated.new_state);

  // Empties the list of requests, so that the check at the end covers read and delete alone. The
  // seeded run is in progress, which gives a delete something it could have cancelled.
  sim.Reset(JobSeed(Runs("kRunning")));
  auto read = host.Read(kType, updated.new_state);
  EXPECT_THAT(Summaries(read.diags), IsEmpty());
  // The identifier comes back from the prior state, as no request is made to confirm it.
  EXPECT_EQ(read.new_state.GetAttr("id").AsString(), "12");
  auto destroyed = host.Destroy(kType, updated.new_state);
  EXPECT_THAT(Summaries(destroyed.diags), IsEmpty());
  EXPECT_TRUE(sim.Requests().empty()) << "read and delete never contact the cluster";
}

// The schema part settles how a change is applied: a new name replaces the resource, while a new
// timestamp is an update in place and so runs the step again under the same identifier.
TEST(JobRunSchemaTest, AttributesAndWarnings) {
  tfplugin::ProviderDef def = Provider();
  ASSERT_TRUE(def.resources.contains(kType));
  const tfplugin::Resource& r = def.resources.at(kType);
  EXPECT_TRUE(r.schema.at("name").required);
  EXPECT_TRUE(r.schema.at("name").force_new);
  EXPECT_TRUE(r.schema.at("timestamp").required);
  EXPECT_FALSE(r.schema.at("timestamp").force_new);
  // Compared character for character, with the line break and the tabs inside the description.
  EXPECT_EQ(r.schema.at("operation_timeout").description,
            "Specifies the time to wait in minutes for the protection job run\n\t\t\t\t to "
            "complete the run or stop "
            "the run");
  // No attribute is filled in by the provider or hidden from output, so each value in the state
  // besides the identifier comes from the configuration or a default.
  for (const auto& [name, attr] : r.schema) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(attr.computed);
    EXPECT_FALSE(attr.sensitive);
  }

  tfplugin::ProviderCore core(Provider(), [](std::string_view) { return std::nullopt; });
  const auto* rt = core.Find(kType);
  ASSERT_NE(rt, nullptr);
  struct Case {
    std::string name;
    Value::Attributes attrs;
    std::vector<std::string> warned;  // attributes warned about
  };
  // Letter case counts: "regular" and "Start" are warned about although they differ from accepted
  // texts in one letter. Omitted values give no warning, and neither do unknown ones, as there is
  // no text to judge yet.
  const std::vector<Case> cases = {
      {"defaults", {}, {}},
      {"every accepted text",
       {{"run_type", Value::String("System")}, {"state", Value::String("stop")}},
       {}},
      {"run type in lower case", {{"run_type", Value::String("regular")}}, {"run_type"}},
      {"state with a capital letter", {{"state", Value::String("Start")}}, {"state"}},
      {"both",
       {{"run_type", Value::String("Incremental")}, {"state", Value::String("pause")}},
       {"run_type", "state"}},
      {"texts not known before apply",
       {{"run_type", Value::Unknown(tfplugin::Type::String())},
        {"state", Value::Unknown(tfplugin::Type::String())}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The required attributes are filled in for each case, so that a missing value can't add
    // diagnostics to the ones under test.
    Value::Attributes attrs = {{"name", Value::String("Web servers")},
                               {"timestamp", Value::String("t")}};
    for (const auto& [k, v] : c.attrs) attrs[k] = v;
    tfplugin::Diagnostics diags = core.Validate(*rt, Value::ObjectOf(rt->type, attrs));
    std::vector<std::string> warned;
    for (const auto& d : diags) {
      // A text that is not accepted must not block the apply, so an error here would be a change
      // in behaviour.
      EXPECT_EQ(d.severity, tfplugin::Diagnostic::Severity::kWarning);
      warned.push_back(d.attribute.ToString());
    }
    // The order counts too: when both texts are wrong, the run type is reported before the state.
    EXPECT_THAT(warned, ElementsAreArray(c.warned));
  }
}

}  // namespace
}  // namespace trelvane
