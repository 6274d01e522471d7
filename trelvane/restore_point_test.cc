// Restore point selection against the in-process simulator (127.0.15.20 and
// 127.0.15.21): snapshots of named machines, whole runs, the minute of a
// timestamp in its zone, and answers that lack what the selection reads.
#include "trelvane/restore_point.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "trelvane/testkit/resource_fixture.h"
#include "trelvane/testkit/restore_fixture.h"

namespace trelvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::StartsWith;
using testkit::Answer;
using testkit::kPassword;
using testkit::kTwinA;
using testkit::kTwinB;
using testkit::kWeb01;
using testkit::kWeb02;
using testkit::kWebJob;
using testkit::kWebJobId;
using testkit::Malformed;
using testkit::RestoreSeed;
using testkit::SeedRun;
using testkit::SimCluster;

// Every instant here is in microseconds since the Unix epoch, the unit of the start times in the
// answers. kMinute is 60,000,000 and kDay 86,400,000,000, which no longer fits 32 bits.
constexpr int64_t kSecond = 1000000;
constexpr int64_t kMinute = 60 * kSecond;
// A day of exactly 24 hours. Added across a summer-time change it would land on another wall-clock
// time in Berlin, so it is used only between two days in March that share one UTC offset.
constexpr int64_t kDay = 24 * 60 * kMinute;
// 2020-03-05 06:30:00 UTC, 07:30 in Berlin.
constexpr int64_t kMarch5 = 1583389800 * kSecond;
// 2020-03-06 06:30 UTC, again 07:30 in Berlin. Two runs at kMarch5 and kMarch6 have the same time
// of day, so a timestamp can tell them apart only by its date.
constexpr int64_t kMarch6 = kMarch5 + kDay;
// 2020-03-29 01:00:00 UTC: Berlin moves from 02:00 CET to 03:00 CEST.
constexpr int64_t kSpringForward = 1585443600 * kSecond;
// 2020-10-25 01:00:00 UTC: Berlin moves from 03:00 CEST back to 02:00 CET.
constexpr int64_t kFallBack = 1603587600 * kSecond;

// A chosen object as (machine, start); the machine is 0 for a whole run.
using Picked = std::pair<int64_t, int64_t>;

// One selection flattened into plain values, so that a table row can be compared with ==. An error
// leaves picked empty, because Select returns before it copies objects.
struct Outcome {
  std::vector<Picked> picked;
  std::string error;                // "" on success
  std::string detail;               // the error's detail
  std::vector<std::string> logged;  // error texts handed to the log
};

// Adds the one helper through which all the tests below run a selection. The log_ that they clear
// before each row is inherited, not declared here.
class RestorePointTest : public testkit::ClockedTest {
 protected:
  // Runs one selection for the fixed job kWebJobId with a client of its own, from signing in to
  // the copied result. Empty `names` ask for a whole run and an empty `timestamp` for the latest
  // backup.
  Outcome Select(const SimCluster& sim, const std::vector<std::string>& names,
                 const std::string& timestamp) {
    // Declared before the callback below, which captures it by reference and fills `logged` while
    // the selection is still running.
    Outcome out;
    auto client = managementsdk::NewTrelvaneSdkClient(sim.ip(), "admin", kPassword, "LOCAL");
    // The streamed text is evaluated only when the expectation fails, so error() is not called on
    // a result that holds a client. The early return after it then keeps the null case from being
    // dereferenced.
    EXPECT_TRUE(client.has_value()) << client.error().text();
    if (!client) return out;
    auto got = selectRestoreObjects(
        **client, kWebJobId, kWebJob, names, timestamp,
        [&](std::string summary, const apihelper::Error& error, bool tagged) {
          // The flag is turned into a text prefix so that a row can pin it. A refused run listing
          // is expected with "[ERROR] " in front, a refused search without it.
          out.logged.push_back(absl::StrCat(tagged ? "[ERROR] " : "", error.text()));
          return tfplugin::CallbackError{std::move(summary), error.text()};
        });
    // The summary and detail come either from the selection itself or from the callback above,
    // whose detail is the bare error text without the tag.
    if (!got) {
      out.error = got.error().summary;
      out.detail = got.error().detail;
      return out;
    }
    // Checks that hold for every chosen object whatever the row: it belongs to the job asked for
    // and names a run.
    for (const models::RestoreObjectDetails& o : *got) {
      EXPECT_EQ(o.JobId, kWebJobId);
      EXPECT_TRUE(o.JobRunId.has_value());
      // None of these four may be set. They share one expectation, so a failure does not tell
      // which of them was.
      EXPECT_FALSE(o.Environment || o.JobUid || o.SourceName || o.ArchivalTarget);
      // A whole-run object has no source id and becomes machine 0. A missing start becomes -1,
      // which equals no start that a row wants, so it shows up as a mismatch.
      out.picked.emplace_back(o.ProtectionSourceId.value_or(0), o.StartedTimeUsecs.value_or(-1));
    }
    return out;
  }
};

// Long by its table alone: a case per seed of runs, machines and minute,
// with the snapshots picked.
TEST_F(RestorePointTest, NamedMachinesComeFromTheFirstSnapshotOrFromTheSnapshotsOfTheMinute) {
  // One simulator serves the whole table. It starts with no runs, and each row replaces its data
  // through Reset instead of starting another server.
  SimCluster sim("127.0.15.20");
  ASSERT_TRUE(sim.Start(RestoreSeed({})));
  // A row seeds `runs`, asks for `vms` at `timestamp`, and expects `want` in exactly that order.
  // Rows that succeed leave `error` at its default.
  struct Case {
    const char* name;
    std::vector<SeedRun> runs;
    std::vector<std::string> vms;
    std::string timestamp;
    std::vector<Picked> want;
    std::string error = "";  // a prefix of the error; "" for success
  };
  // Runs are seeded oldest first, yet the rows without a timestamp expect the newest, so versions
  // are listed newest first. The minute rows work on its edges: kMarch5 + kMinute - 1000 is
  // 06:30:59.999 UTC and still matches 07:30 in Berlin, while one millisecond later is 07:31. In
  // the repeated hour, kFallBack - 30 minutes (00:30 UTC) and kFallBack + 30 minutes (01:30 UTC)
  // both read 02:30 in Berlin, and the later one wins because it is listed first.
  const std::vector<Case> cases = {
      {"only names containing the wanted one",
       {{kMarch5}},
       {"web-03"},
       "",
       {},
       "Failed to find the snapshot for vm web-03"},
      {"the exact name beside a longer one", {{kMarch5}}, {"web-01"}, "", {{kWeb01, kMarch5}}},
      {"two exact results, no timestamp: the first result's first (newest) version",
       {{kMarch5}, {kMarch6}},
       {"twin"},
       "",
       {{kTwinA, kMarch6}}},
      {"two exact results, a timestamp: one object from each",
       {{kMarch5}, {kMarch6}},
       {"twin"},
       "2020-03-05 07:30 Europe/Berlin",
       {{kTwinA, kMarch5}, {kTwinB, kMarch5}}},
      {"07:30:59.999 is within 07:30",
       {{kMarch5 + kMinute - 1000}},
       {"web-01"},
       "2020-03-05 07:30 Europe/Berlin",
       {{kWeb01, kMarch5 + kMinute - 1000}}},
      {"07:31:00 is not",
       {{kMarch5 + kMinute}},
       {"web-01"},
       "2020-03-05 07:30 Europe/Berlin",
       {},
       "Failed to find the snapshot for vm web-01"},
      {"the instant asked for in UTC",
       {{kMarch5}, {kMarch5 + kMinute}},
       {"web-01"},
       "2020-03-05 06:30 UTC",
       {{kWeb01, kMarch5}}},
      {"the same instant asked for in Berlin",
       {{kMarch5}, {kMarch5 + kMinute}},
       {"web-01"},
       "2020-03-05 07:30 Europe/Berlin",
       {{kWeb01, kMarch5}}},
      {"the last winter-time minute",
       {{kSpringForward - kMinute}, {kSpringForward}},
       {"web-01"},
       "2020-03-29 01:59 Europe/Berlin",
       {{kWeb01, kSpringForward - kMinute}}},
      {"the first summer-time minute",
       {{kSpringForward - kMinute}, {kSpringForward}},
       {"web-01"},
       "2020-03-29 03:00 Europe/Berlin",
       {{kWeb01, kSpringForward}}},
      {"a minute the clocks skip",
       {{kSpringForward - kMinute}, {kSpringForward}},
       {"web-01"},
       "2020-03-29 02:30 Europe/Berlin",
       {},
       "Failed to find the snapshot for vm web-01"},
      {"the repeated hour: the first listed version of that minute",
       {{kFallBack - 30 * kMinute}, {kFallBack + 30 * kMinute}},
       {"web-01"},
       "2020-10-25 02:30 Europe/Berlin",
       {{kWeb01, kFallBack + 30 * kMinute}}},
      {"names in the order given",
       {{kMarch5}},
       {"web-02", "web-01"},
       "",
       {{kWeb02, kMarch5}, {kWeb01, kMarch5}}},
      {"a later name without snapshots drops the earlier ones",
       {{kMarch5}},
       {"web-01", "db-01"},
       "",
       {},
       "Failed to find the snapshot for vm db-01"},
      {"no successful run at all",
       {{kMarch5, "kFailure"}},
       {"web-01"},
       "",
       {},
       "Failed to find the snapshot for vm web-01"},
      {"a malformed timestamp is never read while no result has the name",
       {{kMarch5}},
       {"web-03"},
       "yesterday",
       {},
       "Failed to find the snapshot for vm web-03"},
      {"fewer than three fields",
       {{kMarch5}},
       {"web-01"},
       "2020-03-05 07:30",
       {},
       "Invalid backup_timestamp \"2020-03-05 07:30\": expected the form \"YYYY-MM-DD HH:MM "
       "Area/Location\""},
      {"an unknown zone",
       {{kMarch5}},
       {"web-01"},
       "2020-03-05 07:30 Mars/Olympus",
       {},
       "Unknown time zone \"Mars/Olympus\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The data and the log are both renewed before the selection, so a log line left by an earlier
    // row cannot satisfy the expectations of this one.
    sim.Reset(RestoreSeed(c.runs));
    log_.Clear();
    Outcome got = Select(sim, c.vms, c.timestamp);
    // StartsWith("") accepts any text, so in a success row this line proves nothing. An unexpected
    // error is caught by the next one: it leaves picked empty, and each success row wants at least
    // one object.
    EXPECT_THAT(got.error, StartsWith(c.error));
    EXPECT_EQ(got.picked, c.want);
    // Not finding a snapshot or not being able to read the timestamp is no failed request, so
    // nothing reaches the callback even in the rows that end in an error.
    EXPECT_THAT(got.logged, IsEmpty());
    // Expected in the rows with a malformed timestamp too, since the search begins before the
    // timestamp is read.
    EXPECT_TRUE(Logged("[INFO] Start searching for given vm's snapshots"));
    // Checked for success rows only. A name with two results, such as "twin", is still looked for
    // under its one name.
    if (c.error.empty()) {
      for (const std::string& vm : c.vms)
        EXPECT_TRUE(Logged("[INFO] Found the snapshot for vm " + vm)) << vm;
    }
  }
  // A search asks for one name within the job, and for nothing else.
  std::vector<testkit::Sent> sent = sim.Requests();
  // The last request is that of the last row, which asks for web-01. A new last row with another
  // machine changes the search expected below. That row's zone is unknown, and its search was sent
  // all the same.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().path, "/public/restore/objects");
  EXPECT_THAT(sent.back().query, ElementsAre(Pair("jobIds", "12"), Pair("search", "web-01")));
}

TEST_F(RestorePointTest, WithoutNamesTheWholeLatestOrMinuteRunIsRestored) {
  SimCluster sim("127.0.15.21");
  ASSERT_TRUE(sim.Start(RestoreSeed({})));
  constexpr char kLatest[] = "[INFO] Latest successful protection job run is used for restore";
  constexpr char kOfMinute[] = "[INFO] Found a protection job run with given timestamp";
  // The last field has two meanings. With a want_start of 0 it is the complete error text,
  // otherwise it is the log line that tells how the run was chosen.
  struct Case {
    const char* name;
    std::vector<SeedRun> runs;
    std::string timestamp;
    int64_t want_start;  // 0: none
    std::string log_or_error;
  };
  // Two errors are kept apart here. When the listing is empty, because there are no runs or only
  // kFailure ones that it leaves out, the text is "There are no successful job runs...". When it
  // holds runs but none fits, such as a lone kCanceled run or one of another minute, it is "Failed
  // to find job run for restore". An empty listing also ends the selection before the timestamp is
  // read, so "2020-03-05" is reported as malformed only once there is a run.
  const std::vector<Case> cases = {
      {"the newest successful run", {{kMarch5}, {kMarch6}}, "", kMarch6, kLatest},
      {"the newest run failed", {{kMarch5}, {kMarch6, "kFailure"}}, "", kMarch5, kLatest},
      {"the newest run was cancelled", {{kMarch5}, {kMarch6, "kCanceled"}}, "", kMarch5, kLatest},
      {"the run of the minute",
       {{kMarch5}, {kMarch6}},
       "2020-03-05 07:30 Europe/Berlin",
       kMarch5,
       kOfMinute},
      {"the run of the minute, asked for in UTC",
       {{kMarch5}, {kMarch6}},
       "2020-03-06 06:30 UTC",
       kMarch6,
       kOfMinute},
      {"the repeated hour: the newer run",
       {{kFallBack - 30 * kMinute}, {kFallBack + 30 * kMinute}},
       "2020-10-25 02:30 Europe/Berlin",
       kFallBack + 30 * kMinute,
       kOfMinute},
      {"the run of the minute was not successful",
       {{kMarch5, "kCanceled"}, {kMarch6}},
       "2020-03-05 07:30 Europe/Berlin",
       0,
       "Failed to find job run for restore"},
      {"no run of that minute",
       {{kMarch5}},
       "2020-03-05 07:31 Europe/Berlin",
       0,
       "Failed to find job run for restore"},
      {"no successful run", {{kMarch5, "kCanceled"}}, "", 0, "Failed to find job run for restore"},
      {"no runs", {}, "", 0, "There are no successful job runs for protection job Web"},
      {"only failed runs, which the listing leaves out",
       {{kMarch5, "kFailure"}},
       "",
       0,
       "There are no successful job runs for protection job Web"},
      {"no runs: a malformed timestamp is never read",
       {},
       "2020-03-05",
       0,
       "There are no successful job runs for protection job Web"},
      {"a malformed timestamp once there is a run",
       {{kMarch5}},
       "2020-03-05 07:30",
       0,
       "Invalid backup_timestamp \"2020-03-05 07:30\": expected the form \"YYYY-MM-DD HH:MM "
       "Area/Location\", "
       "for example \"2020-03-05 07:30 Europe/Berlin\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(RestoreSeed(c.runs));
    log_.Clear();
    // The empty list of names is what switches the selection from searching for machines to
    // choosing a run.
    Outcome got = Select(sim, {}, c.timestamp);
    EXPECT_TRUE(Logged("[INFO] No VM's are given. All vm's backed by the job run are restored"));
    EXPECT_TRUE(Logged("[INFO] Get the protection job runs"));
    EXPECT_THAT(got.logged, IsEmpty());
    if (c.want_start == 0) {
      // Compared in full, unlike the prefixes of the machine test, so these rows pin the whole
      // error text, including the example in the timestamp error.
      EXPECT_EQ(got.error, c.log_or_error);
      EXPECT_THAT(got.picked, IsEmpty());
      continue;
    }
    EXPECT_EQ(got.error, "");
    // Exactly one object, with machine 0 because Select found no source id in it: the run as a
    // whole is restored and not a list of its machines.
    EXPECT_THAT(got.picked, ElementsAre(Pair(0, c.want_start)));
    EXPECT_TRUE(Logged(c.log_or_error));
    std::vector<testkit::Sent> sent = sim.Requests();
    ASSERT_FALSE(sent.empty());
    // The run listing has to be the last request, so choosing the run asks the cluster for nothing
    // more. The excludeErrorRuns parameter explains why the kFailure rows behave as if those runs
    // did not exist.
    EXPECT_EQ(sent.back().path, "/public/protectionRuns");
    EXPECT_THAT(sent.back().query,
                ElementsAre(Pair("excludeErrorRuns", "true"), Pair("jobId", "12")));
  }
}

// Long by its table alone: a case per fault rule, with what is picked, logged
// and returned.
TEST_F(RestorePointTest, CandidatesLackingWhatIsReadAreSkippedAndFailuresAreLogged) {
  SimCluster sim("127.0.15.22");
  ASSERT_TRUE(sim.Start(RestoreSeed({})));
  constexpr char kObjects[] = "/public/restore/objects";
  constexpr char kRuns[] = "/public/protectionRuns";
  constexpr char kWithTimestamp[] = "2020-03-05 07:30 Europe/Berlin";
  // The start as decimal text, to be pasted into the JSON answers below.
  const std::string march5 = std::to_string(kMarch5);
  // Seven results, of which the first five each lack one thing: the name, the source, the source's
  // id, the versions, and a version's start. Source 6 lacks the run in its first version only, and
  // source 8 is complete but starts on March 6. Without a timestamp the choice therefore falls on
  // 8. For the minute on March 5 it falls on 6, through its second version.
  const std::string incomplete_results = absl::StrCat(
      R"({"objectSnapshotInfo": [)",
      R"({"snapshottedSource": {"id": 1}, "versions": [{"jobRunId": 1, "startedTimeUsecs": )",
      march5, "}]},",
      R"({"objectName": "web-01", "versions": [{"jobRunId": 2, "startedTimeUsecs": )", march5,
      "}]},",
      R"({"objectName": "web-01", "snapshottedSource": {"name": "web-01"}, "versions": [{"jobRunId": 3, "startedTimeUsecs": )",
      march5, "}]},", R"({"objectName": "web-01", "snapshottedSource": {"id": 4}},)",
      R"({"objectName": "web-01", "snapshottedSource": {"id": 5}, "versions": [{"jobRunId": 5}]},)",
      // Without a timestamp its first version counts, and lacks the run.
      R"({"objectName": "web-01", "snapshottedSource": {"id": 6}, "versions": [{"startedTimeUsecs": )",
      march5, R"(}, {"jobRunId": 7, "startedTimeUsecs": )", march5, "}]},",
      R"({"objectName": "web-01", "snapshottedSource": {"id": 8}, "versions": [{"jobRunId": 9, "startedTimeUsecs": )",
      std::to_string(kMarch6), "}]}]}");
  // Six runs, of which only the last is complete. The others lack everything, the stats, the run
  // id, the start and the status, in that order. Two of them carry later starts than run 5, so a
  // selection that looked at the start alone would pick the wrong one.
  const std::string incomplete_runs = absl::StrCat(
      R"([{}, {"backupRun": {"jobRunId": 1, "status": "kSuccess"}},)",
      R"({"backupRun": {"status": "kSuccess", "stats": {"startTimeUsecs": )", kMarch6 + kMinute,
      "}}},", R"({"backupRun": {"jobRunId": 3, "status": "kSuccess", "stats": {}}},)",
      R"({"backupRun": {"jobRunId": 4, "stats": {"startTimeUsecs": )", kMarch6, "}}},",
      R"({"backupRun": {"jobRunId": 5, "status": "kSuccess", "stats": {"startTimeUsecs": )", march5,
      "}}}]");
  // `rule` is the answer the simulator is made to give. `logged` must have as many entries as the
  // callback received, and an entry of "" stands for one error with any text.
  struct Case {
    const char* name;
    simulator::bjson::object rule;
    std::vector<std::string> vms;
    std::string timestamp;
    std::vector<Picked> want;
    std::string error;
    std::vector<std::string> logged;  // prefixes
    std::string detail = "";          // a prefix of the error's detail
  };
  // The null answer counts as a search with 0 results and not as a failed request, so its row
  // expects nothing logged. Refused and malformed answers go through the callback once, and their
  // detail is the text of that error.
  const std::vector<Case> cases = {
      {"search results: only the first complete one, from its first version",
       Answer("GET", kObjects, 200, incomplete_results),
       {"web-01"},
       "",
       {{8, kMarch6}},
       "",
       {}},
      {"search results of the minute: only versions with a run and a start",
       Answer("GET", kObjects, 200, incomplete_results),
       {"web-01"},
       kWithTimestamp,
       {{6, kMarch5}},
       "",
       {}},
      {"a null search answer",
       Answer("GET", kObjects, 200, "null"),
       {"web-01"},
       "",
       {},
       "Failed to find the snapshot for vm web-01",
       {},
       "The search for \"web-01\" in the job's snapshots found 0 objects, none named exactly "
       "\"web-01\" (letter case included)."},
      {"the search is refused",
       Answer("GET", kObjects, 503, R"({"message":"busy"})"),
       {"web-01"},
       "",
       {},
       "Error in getting the snapshot object for vm web-01",
       {"Response status code: 503"},
       R"(Response status code: 503, Response: {"message":"busy"} )"},
      {"the search answer is not JSON",
       Malformed("GET", kObjects),
       {"web-01"},
       "",
       {},
       "Error in getting the snapshot object for vm web-01",
       {""}},
      {"runs: only the first complete, successful one",
       Answer("GET", kRuns, 200, incomplete_runs),
       {},
       "",
       {{0, kMarch5}},
       "",
       {}},
      {"runs of the minute: the same",
       Answer("GET", kRuns, 200, incomplete_runs),
       {},
       kWithTimestamp,
       {{0, kMarch5}},
       "",
       {}},
      {"no complete run",
       Answer("GET", kRuns, 200, R"([{"backupRun": {"jobRunId": 1, "status": "kSuccess"}}])"),
       {},
       "",
       {},
       "Failed to find job run for restore",
       {},
       "None of the 1 runs the cluster lists for the protection job \"Web\" (runs with errors "
       "left out) is a successful run with an id and a start time."},
      {"the run listing is refused",
       Answer("GET", kRuns, 500, R"({"message":"down"})"),
       {},
       "",
       {},
       "Failed to get the protection job runs",
       {"[ERROR] Response status code: 500"},
       R"(Response status code: 500, Response: {"message":"down"} )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The seeded run would be chosen without the fault, as the tests above show, so whatever
    // differs from that comes from the rule.
    sim.Reset(RestoreSeed({{kMarch5}}));
    sim.Fault(c.rule);
    Outcome got = Select(sim, c.vms, c.timestamp);
    EXPECT_EQ(got.error, c.error);
    EXPECT_THAT(got.detail, StartsWith(c.detail));
    // Fatal on purpose: the loop below indexes both lists by the same counter and would read past
    // the shorter one if their sizes differed.
    ASSERT_EQ(got.logged.size(), c.logged.size());
    for (size_t i = 0; i < c.logged.size(); ++i)
      EXPECT_THAT(got.logged[i], StartsWith(c.logged[i]));
    EXPECT_EQ(got.picked, c.want);
  }
}

}  // namespace
}  // namespace trelvane
