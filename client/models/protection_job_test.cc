// Wire form of the protection job, policy, storage domain and run records.
#include "models/protection_job.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "models/json.h"
#include "models/protection_run.h"

namespace models {
namespace {

using Ids = std::vector<int64_t>;

// Encodes any record to its JSON text. A function that returns a value cannot use the ASSERT_
// macros, which leave through a plain return, so a failed encoding is recorded with EXPECT_TRUE
// and the helper goes on to return a string.
template <class T>
std::string Encode(const T& value) {
  auto json = EncodeJson(value);
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // result that holds a value.
  EXPECT_TRUE(json.has_value()) << json.error().text();
  // A failed encoding comes back as empty text. No expected body in this document is empty, so the
  // comparison at the caller fails as well.
  return json.value_or("");
}

// Compares whole bodies as text, so member order, spacing and the choice between leaving a member
// out and writing its zero value all count. Reordering the members of a record changes the text
// and fails the case.
TEST(ProtectionJobEncoding, BodiesAsSent) {
  struct Case {
    std::string name;
    // Held as a callable so that encoding happens inside the loop, under the trace of its own
    // case. A failure within Encode is then reported with the case name.
    std::function<std::string()> encode;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"empty job body: name, policyId and viewBoxId are always written",
       [] { return Encode(ProtectionJobRequestBody{}); },
       R"({"name":"","policyId":"","viewBoxId":0})"},
      {"a VMware job body in member order; an empty exclude list is written",
       [] {
         // Designated initializers must follow the order in which the struct declares its members.
         // Members that are set are written even when they hold an empty list or 0. The source id
         // is 2^53 + 1, which a double cannot hold: going through one would give 9007199254740992.
         return Encode(ProtectionJobRequestBody{
             .Environment = EnvironmentProtectionJobRequestBodyEnum_kVMware,
             .ExcludeSourceIds = Ids{},
             .FullProtectionSlaTimeMins = 120,
             .IncrementalProtectionSlaTimeMins = 0,
             .Name = "Web servers",
             .ParentSourceId = 1,
             .PolicyId = "1:1:2",
             .SourceIds = Ids{9007199254740993},
             .Timezone = "America/Los_Angeles",
             .ViewBoxId = 5,
         });
       },
       R"({"environment":"kVMware","excludeSourceIds":[],"fullProtectionSlaTimeMins":120,)"
       R"("incrementalProtectionSlaTimeMins":0,"name":"Web servers","parentSourceId":1,"policyId":"1:1:2",)"
       R"("sourceIds":[9007199254740993],"timezone":"America/Los_Angeles","viewBoxId":5})"},
      {"priority and qosType written when set, by wire string",
       [] {
         return Encode(ProtectionJobRequestBody{.Priority = PriorityEnum_kHigh,
                                                .QosType = QosTypeEnum_kBackupSSD});
       },
       R"({"name":"","policyId":"","priority":"kHigh","qosType":"kBackupSSD","viewBoxId":0})"},
      {"delete with deleteSnapshots false keeps the member",
       [] { return Encode(DeleteProtectionJobParam{.DeleteSnapshots = false}); },
       R"({"deleteSnapshots":false})"},
      {"delete without a choice", [] { return Encode(DeleteProtectionJobParam{}); }, "{}"},
      {"run without a run type is the empty object", [] { return Encode(RunProtectionJobParam{}); },
       "{}"},
      {"run with a run type",
       [] {
         return Encode(RunProtectionJobParam{.RunType = RunTypeRunProtectionJobParamEnum_kLog});
       },
       R"({"runType":"kLog"})"},
      {"run with an out-of-range run type writes the first one",
       [] {
         // The enumeration has four members, so 9 names none of them. It is not the Unset value
         // either, so the member is not omitted as in the empty run body, and the encoder falls
         // back to kRegular.
         return Encode(
             RunProtectionJobParam{.RunType = static_cast<RunTypeRunProtectionJobParamEnum>(9)});
       },
       R"({"runType":"kRegular"})"},
      {"run of some objects with a copy target",
       [] {
         // Both lists are OmitEmpty members and appear here because each has an element. RunType
         // stays Unset and is left out, and the nested target writes only the members that were
         // given, so there is no clusterId.
         return Encode(RunProtectionJobParam{
             .CopyRunTargets = {{.DaysToKeep = 7,
                                 .ReplicationTarget = ReplicationTarget{.ClusterName = "dr"}}},
             .RunNowParameters = {{.SourceId = 12}},
             .SourceIds = Ids{12}});
       },
       R"({"copyRunTargets":[{"daysToKeep":7,"replicationTarget":{"clusterName":"dr"}}],)"
       R"("runNowParameters":[{"sourceId":12}],"sourceIds":[12]})"},
      {"cancel names the run", [] { return Encode(CancelProtectionJobRunParam{.JobRunId = 0}); },
       R"({"jobRunId":0})"},
      {"cancel of a copy task",
       [] {
         // JobRunId is unset here and disappears, whereas the case before sets it to 0 and keeps
         // it. The same rule applies inside the nested identifier, which has no
         // clusterIncarnationId.
         return Encode(
             CancelProtectionJobRunParam{.CopyTaskUid = UniversalId{.ClusterId = 1, .Id = 3}});
       },
       R"({"copyTaskUid":{"clusterId":1,"id":3}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encode(), c.want);
  }
}

// Separates three outcomes for an enumeration member: a known string gives its value, a present
// but unrecognised value gives the first member, and a missing member leaves Unset. Code that must
// detect a missing status has to compare with Unset, not with kAccepted.
TEST(ProtectionRunDecoding, StatusesAndRunTypes) {
  struct Case {
    std::string name;
    // JSON text of one whole object, spliced in below as the value of backupRun.
    std::string backup_run;
    StatusBackupRunEnum status;
    RunTypeEnum run_type;
  };
  const std::vector<Case> cases = {
      {"known status and type", R"({"status":"kCanceling","runType":"kSystem"})",
       StatusBackupRunEnum_kCanceling, RunTypeEnum_kSystem},
      {"final statuses", R"({"status":"kFailure"})", StatusBackupRunEnum_kFailure,
       RunTypeEnum_Unset},
      {"unknown strings read as the first member",
       R"({"status":"kPaused","runType":"kIncremental"})", StatusBackupRunEnum_kAccepted,
       RunTypeEnum_kRegular},
      {"letter case counts", R"({"status":"ksuccess"})", StatusBackupRunEnum_kAccepted,
       RunTypeEnum_Unset},
      {"a status that is no string reads as the first member", R"({"status":5})",
       StatusBackupRunEnum_kAccepted, RunTypeEnum_Unset},
      {"no status member: none of the statuses", R"({"jobRunId":4})", StatusBackupRunEnum_Unset,
       RunTypeEnum_Unset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wraps the object in a one-run list, since runs are decoded as a list; the last case becomes
    // [{"backupRun":{"jobRunId":4}}].
    auto runs = DecodeJsonList<ProtectionRunInstance>(R"([{"backupRun":)" + c.backup_run + "}]");
    // The lines below dereference the result, so this must be an ASSERT. It ends the whole test,
    // and later cases do not run after a failure here.
    ASSERT_TRUE(runs.has_value()) << runs.error().text();
    ASSERT_EQ(runs->size(), 1u);
    ASSERT_TRUE((*runs)[0].BackupRun.has_value());
    EXPECT_EQ((*runs)[0].BackupRun->Status, c.status);
    EXPECT_EQ((*runs)[0].BackupRun->RunType, c.run_type);
  }
}

TEST(ProtectionRunDecoding, ListsAndNesting) {
  // A null body counts as a successful answer with no runs, just like an empty array.
  for (const std::string body : {"[]", "null"}) {
    auto empty = DecodeJsonList<ProtectionRunInstance>(body);
    ASSERT_TRUE(empty.has_value()) << body << ": " << empty.error().text();
    EXPECT_TRUE(empty->empty()) << body;
  }

  // The first run mixes typed members with ones kept as untyped JSON, such as the object's stats
  // and wormRetentionType, and adds futureMember, which no record declares and which must not fail
  // the decoding. The second run carries only jobId.
  auto runs = DecodeJsonList<ProtectionRunInstance>(
      R"([{"backupRun":{"jobRunId":9007199254740993,"status":"kSuccess","environment":"kVMware",)"
      R"("stats":{"startTimeUsecs":1583476200000000,"endTimeUsecs":1583476260000000},)"
      R"("sourceBackupStatus":[{"source":{"id":103,"name":"vm-alpha"},"status":"kSuccess",)"
      R"("stats":{"anything":[1,2]}}],"wormRetentionType":"kNone"},)"
      R"("copyRun":[{"target":{"type":"kArchival"},"status":"kRunning","runStartTimeUsecs":5}],)"
      R"("jobId":12,"jobName":"Web servers","jobUid":{"clusterId":1,"clusterIncarnationId":2,"id":12},)"
      R"("viewBoxId":5,"futureMember":{"x":1}},)"
      R"({"jobId":12}])");
  ASSERT_TRUE(runs.has_value()) << runs.error().text();
  ASSERT_EQ(runs->size(), 2u);
  // Refers into the decoded list, so runs must stay alive and unchanged while latest is used.
  const ProtectionRunInstance& latest = (*runs)[0];
  ASSERT_TRUE(latest.BackupRun.has_value());
  // 2^53 + 1 again: the identifier must be read as an integer, as a detour through double would
  // lose the last unit.
  EXPECT_EQ(latest.BackupRun->JobRunId, int64_t{9007199254740993});
  EXPECT_EQ(latest.BackupRun->Environment, EnvironmentBackupRunEnum_kVMware);
  ASSERT_TRUE(latest.BackupRun->Stats.has_value());
  EXPECT_EQ(latest.BackupRun->Stats->StartTimeUsecs, int64_t{1583476200000000});
  ASSERT_EQ(latest.BackupRun->SourceBackupStatus.size(), 1u);
  ASSERT_TRUE(latest.BackupRun->SourceBackupStatus[0].Source.has_value());
  EXPECT_EQ(latest.BackupRun->SourceBackupStatus[0].Source->Name, "vm-alpha");
  ASSERT_EQ(latest.CopyRun.size(), 1u);
  // Comparing an optional with a plain value is false when the optional is empty, so this one
  // check covers both presence and value.
  EXPECT_EQ(latest.CopyRun[0].RunStartTimeUsecs, 5);
  ASSERT_TRUE(latest.JobUid.has_value());
  EXPECT_EQ(latest.JobUid->ClusterIncarnationId, 2);
  // A missing backupRun leaves the optional empty instead of producing a BackupRun with default
  // members.
  EXPECT_FALSE((*runs)[1].BackupRun.has_value());

  // Integers are strict where enumerations are lenient: a quoted "7" is not converted, and this
  // one nested member makes the whole list fail. The error has to name the member so that the
  // cause can be found.
  auto wrong = DecodeJsonList<ProtectionRunInstance>(R"([{"backupRun":{"jobRunId":"7"}}])");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_NE(wrong.error().text().find("jobRunId"), std::string::npos) << wrong.error().text();
}

TEST(ProtectionJobDecoding, JobsPoliciesAndStorageDomains) {
  // The first job sets many members, including the unknown priority kUrgent; the second has only
  // an id and shows what missing members become.
  auto jobs = DecodeJsonList<ProtectionJob>(
      R"([{"id":9007199254740993,"name":"Web servers","policyId":"1:1:2","viewBoxId":5,)"
      R"("environment":"kVMware","priority":"kUrgent","sourceIds":[103,104],"excludeSourceIds":[],)"
      R"("alertingConfig":{"emailDeliveryTargets":[{"emailAddress":"a@b"}]},"alertingPolicy":["kFailure"],)"
      R"("startTime":{"hour":6,"minute":30},"uid":{"clusterId":1,"id":12},)"
      R"("lastRun":{"backupRun":{"jobRunId":3,"status":"kRunning"}},)"
      R"("summaryStats":{"numSuccessfulRuns":2},"environmentParameters":{"vmwareParameters":{"x":true}}},)"
      R"({"id":7}])");
  ASSERT_TRUE(jobs.has_value()) << jobs.error().text();
  ASSERT_EQ(jobs->size(), 2u);
  const ProtectionJob& job = (*jobs)[0];
  EXPECT_EQ(job.Id, int64_t{9007199254740993});
  EXPECT_EQ(job.Name, "Web servers");
  EXPECT_EQ(job.PolicyId, "1:1:2");
  EXPECT_EQ(job.ViewBoxId, 5);
  EXPECT_EQ(job.Environment, EnvironmentProtectionJobEnum_kVMware);
  EXPECT_EQ(job.Priority, PriorityEnum_kLow) << "an unknown priority reads as the first one";
  // The parentheses around the braces are needed: the preprocessor does not treat braces as
  // grouping, so the comma in a bare Ids{103, 104} would split the macro's arguments.
  EXPECT_EQ(job.SourceIds, Ids({103, 104}));
  EXPECT_EQ(job.ExcludeSourceIds, Ids{});
  ASSERT_TRUE(job.AlertingPolicy.has_value());
  EXPECT_EQ(*job.AlertingPolicy, std::vector<AlertingPolicyEnum>{AlertingPolicyEnum_kFailure});
  // The && stops at an empty LastRun, so BackupRun is looked at only when there is a run to hold
  // it.
  ASSERT_TRUE(job.LastRun.has_value() && job.LastRun->BackupRun.has_value());
  EXPECT_EQ(job.LastRun->BackupRun->Status, StatusBackupRunEnum_kRunning);
  EXPECT_EQ(job.StartTime->Minute, 30);
  EXPECT_EQ(job.Uid->Id, 12);
  EXPECT_EQ(job.SummaryStats->NumSuccessfulRuns, 2);
  // A job without name, policyId or viewBoxId reads them as zero values.
  EXPECT_EQ((*jobs)[1].Name, "");
  EXPECT_EQ((*jobs)[1].PolicyId, "");
  EXPECT_EQ((*jobs)[1].ViewBoxId, 0);
  // A missing list stays unset, unlike the three members above, which fall back to zero values.
  EXPECT_FALSE((*jobs)[1].SourceIds.has_value());

  auto policies = DecodeJsonList<ProtectionPolicy>(
      R"([{"id":"1:1:2","name":"Gold","daysToKeep":30,"type":"kRPO","wormRetentionType":"kCompliance",)"
      R"("blackoutPeriods":[{"day":"kMonday","startTime":{"hour":1,"minute":0}}],)"
      R"("incrementalSchedulingPolicy":{"periodicity":"kDaily"}}])");
  ASSERT_TRUE(policies.has_value()) << policies.error().text();
  ASSERT_EQ(policies->size(), 1u);
  EXPECT_EQ((*policies)[0].Id, "1:1:2");
  EXPECT_EQ((*policies)[0].Type, TypeProtectionPolicyEnum_kRPO);
  // The retention type is an enumeration on a policy, while BackupRun keeps its member of the same
  // wire name as untyped JSON.
  EXPECT_EQ((*policies)[0].WormRetentionType, WormRetentionTypeProtectionPolicyEnum_kCompliance);
  EXPECT_EQ((*policies)[0].BlackoutPeriods.size(), 1u);

  auto boxes = DecodeJsonList<ViewBox>(
      R"([{"id":5,"name":"DefaultStorageDomain","clusterPartitionId":3,"removalState":"kOkToRemove",)"
      R"("stats":{"usagePerfStats":{"physicalCapacityBytes":10995116277760}}},{}])");
  ASSERT_TRUE(boxes.has_value()) << boxes.error().text();
  ASSERT_EQ(boxes->size(), 2u);
  EXPECT_EQ((*boxes)[0].Id, 5);
  EXPECT_EQ((*boxes)[0].RemovalState, RemovalStateViewBoxEnum_kOkToRemove);
  // Encoding the storage domain decoded from {} shows which members are written regardless:
  // clusterPartitionId and name appear with zero values, while the missing id stays out.
  EXPECT_EQ(Encode((*boxes)[1]), R"({"clusterPartitionId":0,"name":""})");

  // A policy's identifier is text; a number there fails the whole answer.
  auto wrong = DecodeJsonList<ProtectionPolicy>(R"([{"id":12}])");
  ASSERT_FALSE(wrong.has_value());
  // Pins part of the message wording: it must give both the member and the record, so rephrasing
  // the decoder's error text breaks this check.
  EXPECT_NE(wrong.error().text().find("member id of ProtectionPolicy"), std::string::npos)
      << wrong.error().text();
}

}  // namespace
}  // namespace models
