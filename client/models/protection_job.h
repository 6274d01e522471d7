// Records and enumerations of protection jobs, protection policies and
// storage domains (view boxes): the job request body and the job as stored,
// the delete parameter, and the policy and storage domain listings.
//
// Members whose shape the cluster leaves open (schedules, retention and copy
// policies, quotas, scripts, environment-specific parameters) are held as
// untyped JSON, so that an answer carrying them always decodes and a job
// read back can be sent again unchanged.
#ifndef TRELVANE_MODELS_PROTECTION_JOB_H_
#define TRELVANE_MODELS_PROTECTION_JOB_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/raw_json.h"
#include "models/enum.h"
#include "models/protection_run.h"
#include "models/protection_source.h"
#include "models/record.h"

namespace models {

// This type and the next take their members from one macro, so a change to that list reaches both.
// They remain distinct types: copying a stored job's environment into a request body needs a
// conversion.
MODELS_ENUM(EnvironmentProtectionJobRequestBodyEnum, MODELS_ALL_ENVIRONMENTS);
MODELS_ENUM(EnvironmentProtectionJobEnum, MODELS_ALL_ENVIRONMENTS);

// Environments a job listing can filter on (no kAgent, no kAzureNative).
MODELS_ENUM(EnvironmentGetProtectionJobsEnum, kVMware, kHyperV, kSQL, kView, kPuppeteer, kPhysical,
            kPure, kAzure, kNetapp, kGenericNas, kAcropolis, kPhysicalFiles, kIsilon, kGPFS, kKVM,
            kAWS, kExchange, kHyperVVSS, kOracle, kGCP, kFlashBlade, kAWSNative, kVCD, kO365,
            kO365Outlook, kHyperFlex, kGCPNative, kKubernetes);

// Environments a policy listing can filter on (no kAzureNative).
MODELS_ENUM(EnvironmentGetProtectionPoliciesEnum, kVMware, kHyperV, kSQL, kView, kPuppeteer,
            kPhysical, kPure, kAzure, kNetapp, kAgent, kGenericNas, kAcropolis, kPhysicalFiles,
            kIsilon, kGPFS, kKVM, kAWS, kExchange, kHyperVVSS, kOracle, kGCP, kFlashBlade,
            kAWSNative, kVCD, kO365, kO365Outlook, kHyperFlex, kGCPNative, kKubernetes);

// An unset value is a state of its own, apart from kLow. The members of this type are declared
// with OmitEmpty, so an unset priority is left out of the JSON instead of being written as kLow.
MODELS_ENUM(PriorityEnum, kLow, kMedium, kHigh);
MODELS_ENUM(QosTypeEnum, kBackupHDD, kBackupSSD);
// Used as list elements, where there is no way to leave one out: unset or unknown elements take
// the first name. For example, ["kFailure","nope"] reads as kFailure, kSuccess, so the position of
// kSuccess matters.
MODELS_ENUM(AlertingPolicyEnum, kSuccess, kFailure, kSlaViolation);
MODELS_ENUM(TypeProtectionPolicyEnum, kRegular, kRPO);
// Used by ProtectionPolicy only. DataMigrationPolicy has a member of the same JSON name but holds
// it untyped.
MODELS_ENUM(WormRetentionTypeProtectionPolicyEnum, kNone, kCompliance, kAdministrative);
// kDontRemove stands first and so is the fallback for a name this list doesn't know. Reordering
// the members would turn an unknown state into one of the removal states.
MODELS_ENUM(RemovalStateViewBoxEnum, kDontRemove, kMarkedForRemoval, kOkToRemove);

// Whom the cluster alerts about a job's runs.
struct AlertingConfig {
  // Held untyped, so the targets come back as they were read, whatever their shape.
  std::optional<json::RawJson> EmailDeliveryTargets{};
  std::optional<bool> RaiseObjectLevelFailureAlert{};
};
// A field takes part in JSON only through its entry here. Adding one to the struct alone compiles
// but is neither read nor written.
MODELS_RECORD(AlertingConfig, Optional("emailDeliveryTargets", &R::EmailDeliveryTargets),
              Optional("raiseObjectLevelFailureAlert", &R::RaiseObjectLevelFailureAlert));

struct CloudParameters {
  // Absent and false differ: false is sent, while an absent value leaves the member out.
  std::optional<bool> FailoverToCloud{};
};
MODELS_RECORD(CloudParameters, Optional("failoverToCloud", &R::FailoverToCloud));

// An empty policy that is present is still written as {}, so leave the enclosing optional empty
// when no policy is meant.
struct DataMigrationPolicy {
  std::optional<int64_t> DaysToKeep{};
  std::optional<json::RawJson> SchedulingPolicy{};
  // Untyped, unlike the enumeration of the same name in ProtectionPolicy. A name unknown to this
  // client is kept and sent back, where the enumeration would replace it with its first member.
  std::optional<json::RawJson> WormRetentionType{};
};
MODELS_RECORD(DataMigrationPolicy, Optional("daysToKeep", &R::DaysToKeep),
              Optional("schedulingPolicy", &R::SchedulingPolicy),
              Optional("wormRetentionType", &R::WormRetentionType));

// One set of job parameters per kind of environment; the job's own is the
// one present.
struct EnvironmentTypeJobParameters {
  // Each set is stored whole and not examined, so callers that need a value inside must decode it
  // themselves, for instance into a record of their own.
  std::optional<json::RawJson> AwsSnapshotParameters{};
  std::optional<json::RawJson> HypervParameters{};
  std::optional<json::RawJson> NasParameters{};
  std::optional<json::RawJson> OutlookParameters{};
  std::optional<json::RawJson> PhysicalParameters{};
  std::optional<json::RawJson> PureParameters{};
  std::optional<json::RawJson> SqlParameters{};
  std::optional<json::RawJson> VmwareParameters{};
};
// Decoding ignores members that aren't listed, so a set for another kind of environment needs both
// a field and an entry here to survive being read and sent again.
MODELS_RECORD(EnvironmentTypeJobParameters,
              Optional("awsSnapshotParameters", &R::AwsSnapshotParameters),
              Optional("hypervParameters", &R::HypervParameters),
              Optional("nasParameters", &R::NasParameters),
              Optional("outlookParameters", &R::OutlookParameters),
              Optional("physicalParameters", &R::PhysicalParameters),
              Optional("pureParameters", &R::PureParameters),
              Optional("sqlParameters", &R::SqlParameters),
              Optional("vmwareParameters", &R::VmwareParameters));

// Both parts are optional so that midnight can be told from no time given: 0 and 0 are written as
// {"hour":0,"minute":0}, while absent parts give {}. A fraction such as 7.5 is not an integer and
// fails the decode.
struct TimeOfDay {
  std::optional<int64_t> Hour{};
  std::optional<int64_t> Minute{};
};
MODELS_RECORD(TimeOfDay, Optional("hour", &R::Hour), Optional("minute", &R::Minute));

// The prefix lists are optional rather than plain vectors, so an empty list can be sent as [] and
// stays distinct from a list that was never set.
struct IndexingPolicy {
  std::optional<std::vector<std::string>> AllowPrefixes{};
  std::optional<std::vector<std::string>> DenyPrefixes{};
  std::optional<bool> DisableIndexing{};
};
MODELS_RECORD(IndexingPolicy, Optional("allowPrefixes", &R::AllowPrefixes),
              Optional("denyPrefixes", &R::DenyPrefixes),
              Optional("disableIndexing", &R::DisableIndexing));

// Scripts run around a job's backups, on the protected host or, with
// `RemoteHost`, elsewhere.
struct BackupScript {
  // The scripts and the remote host are untyped and may have any shape, while the user name must
  // be a string or null, or the decode fails.
  std::optional<json::RawJson> FullBackupScript{};
  std::optional<json::RawJson> IncrementalBackupScript{};
  std::optional<json::RawJson> LogBackupScript{};
  std::optional<json::RawJson> RemoteHost{};
  std::optional<std::string> Username{};
};
MODELS_RECORD(BackupScript, Optional("fullBackupScript", &R::FullBackupScript),
              Optional("incrementalBackupScript", &R::IncrementalBackupScript),
              Optional("logBackupScript", &R::LogBackupScript),
              Optional("remoteHost", &R::RemoteHost), Optional("username", &R::Username));

// A script run on a remote host around a job's backups; the same members.
using RemoteJobScript = BackupScript;

// Settings of one protected object. `VmCredentials` may hold a password:
// never log it.
struct SourceSpecialParameter {
  std::optional<json::RawJson> AdSpecialParameters{};
  std::optional<json::RawJson> OracleSpecialParameters{};
  std::optional<json::RawJson> PhysicalSpecialParameters{};
  // Absent means that nothing was said about indexing this object, which a reader should not take
  // for false.
  std::optional<bool> SkipIndexing{};
  std::optional<int64_t> SourceId{};
  std::optional<json::RawJson> SqlSpecialParameters{};
  std::optional<bool> TruncateExchangeLog{};
  // Encoding this record writes the credentials out with the rest, so the JSON of a job or request
  // body that contains it must stay out of logs as well.
  std::optional<json::RawJson> VmCredentials{};
  std::optional<json::RawJson> VmwareSpecialParameters{};
};
MODELS_RECORD(SourceSpecialParameter, Optional("adSpecialParameters", &R::AdSpecialParameters),
              Optional("oracleSpecialParameters", &R::OracleSpecialParameters),
              Optional("physicalSpecialParameters", &R::PhysicalSpecialParameters),
              Optional("skipIndexing", &R::SkipIndexing), Optional("sourceId", &R::SourceId),
              Optional("sqlSpecialParameters", &R::SqlSpecialParameters),
              Optional("truncateExchangeLog", &R::TruncateExchangeLog),
              Optional("vmCredentials", &R::VmCredentials),
              Optional("vmwareSpecialParameters", &R::VmwareSpecialParameters));

// Run counts, run times (microseconds) and byte totals of a job.
struct ProtectionJobSummaryStats {
  // Times are whole microseconds: a run of 90 seconds is 90000000. A fractional average would fail
  // to decode, and with it the job that holds these statistics.
  std::optional<int64_t> AverageRunTimeUsecs{};
  std::optional<int64_t> FastestRunTimeUsecs{};
  std::optional<int64_t> NumCanceledRuns{};
  std::optional<int64_t> NumFailedRuns{};
  std::optional<int64_t> NumSlaViolations{};
  std::optional<int64_t> NumSuccessfulRuns{};
  std::optional<int64_t> SlowestRunTimeUsecs{};
  // The totals are signed 64-bit, which leaves room for about 9.2 exabytes. Absent means not
  // reported, which is not the same as 0 bytes.
  std::optional<int64_t> TotalBytesReadFromSource{};
  std::optional<int64_t> TotalLogicalBackupSizeBytes{};
  std::optional<int64_t> TotalPhysicalBackupSizeBytes{};
};
// Statistics without any value encode as {}, since each member is optional.
MODELS_RECORD(ProtectionJobSummaryStats, Optional("averageRunTimeUsecs", &R::AverageRunTimeUsecs),
              Optional("fastestRunTimeUsecs", &R::FastestRunTimeUsecs),
              Optional("numCanceledRuns", &R::NumCanceledRuns),
              Optional("numFailedRuns", &R::NumFailedRuns),
              Optional("numSlaViolations", &R::NumSlaViolations),
              Optional("numSuccessfulRuns", &R::NumSuccessfulRuns),
              Optional("slowestRunTimeUsecs", &R::SlowestRunTimeUsecs),
              Optional("totalBytesReadFromSource", &R::TotalBytesReadFromSource),
              Optional("totalLogicalBackupSizeBytes", &R::TotalLogicalBackupSizeBytes),
              Optional("totalPhysicalBackupSizeBytes", &R::TotalPhysicalBackupSizeBytes));

// Body of the create and update requests. `Name`, `PolicyId` and `ViewBoxId`
// are always written, even when empty or 0.
struct ProtectionJobRequestBody {
  std::optional<bool> AbortInBlackoutPeriod{};
  // The models:: prefix is needed because the member has the same name as its type and hides it
  // inside the struct. The same holds for CloudParameters, DataMigrationPolicy,
  // EnvironmentParameters' neighbours of that kind and IndexingPolicy; TimeOfDay members have
  // other names and do without it.
  std::optional<models::AlertingConfig> AlertingConfig{};
  // Don't put an unset value in this list: it would be written as kSuccess and ask for an alert
  // that nobody chose.
  std::optional<std::vector<AlertingPolicyEnum>> AlertingPolicy{};
  std::optional<models::CloudParameters> CloudParameters{};
  std::optional<bool> ContinueOnQuiesceFailure{};
  std::optional<bool> CreateRemoteView{};
  std::optional<models::DataMigrationPolicy> DataMigrationPolicy{};
  std::optional<std::vector<int64_t>> DedupDisabledSourceIds{};
  std::optional<std::string> Description{};
  // Mind the units, which differ between members: this one is in microseconds, while the SLA times
  // below are in minutes.
  std::optional<int64_t> EndTimeUsecs{};
  // Starts unset and is then left out of the request, so a caller that needs an environment must
  // set it; no default is filled in.
  EnvironmentProtectionJobRequestBodyEnum Environment =
      EnvironmentProtectionJobRequestBodyEnum_Unset;
  // Filled with the one set that belongs to the value of `Environment`. Nothing in this record
  // ties the two together, so change them together.
  std::optional<models::EnvironmentTypeJobParameters> EnvironmentParameters{};
  std::optional<std::vector<int64_t>> ExcludeSourceIds{};
  std::optional<std::vector<int64_t>> ExcludeVmTagIds{};
  std::optional<int64_t> FullProtectionSlaTimeMins{};
  // A time of day without a zone; the zone name travels separately in `Timezone`.
  std::optional<TimeOfDay> FullProtectionStartTime{};
  std::optional<int64_t> IncrementalProtectionSlaTimeMins{};
  std::optional<TimeOfDay> IncrementalProtectionStartTime{};
  std::optional<models::IndexingPolicy> IndexingPolicy{};
  std::optional<bool> LeverageStorageSnapshots{};
  std::optional<bool> LeverageStorageSnapshotsForHyperflex{};
  // A plain string has no absent state, so a forgotten name is sent as "name":"" rather than left
  // out.
  std::string Name{};
  std::optional<int64_t> ParentSourceId{};  // the registered source (the vCenter)
  std::optional<bool> PerformSourceSideDedup{};
  // Takes the `Id` of a ProtectionPolicy. That one is optional, so check that it is present before
  // copying it.
  std::string PolicyId{};
  std::optional<BackupScript> PostBackupScript{};
  std::optional<BackupScript> PreBackupScript{};
  // Unset priority and QoS type are left out of the request, so it makes no statement about them.
  // Sending kLow or kBackupHDD requires setting it explicitly.
  PriorityEnum Priority = PriorityEnum_Unset;
  QosTypeEnum QosType = QosTypeEnum_Unset;
  std::optional<bool> Quiesce{};
  // RemoteJobScript is only another name for BackupScript, so a decoding error inside this member
  // names BackupScript as the record.
  std::optional<RemoteJobScript> RemoteScript{};
  std::optional<std::string> RemoteViewName{};
  // Optional, so an empty list that is present is sent as []. Leave the member absent to say
  // nothing about the protected objects.
  std::optional<std::vector<int64_t>> SourceIds{};  // the protected objects
  // A plain vector with OmitEmpty: an empty one is left out, so unlike `SourceIds` this member
  // can't send [] to express an empty list.
  std::vector<SourceSpecialParameter> SourceSpecialParameters{};
  std::optional<TimeOfDay> StartTime{};
  std::optional<std::string> Timezone{};  // IANA zone name
  std::optional<std::vector<std::string>> UserSpecifiedTags{};
  // Takes the `Id` of a ViewBox, which is optional there. If it is never set, 0 is sent as the
  // storage domain.
  int64_t ViewBoxId = 0;  // the storage domain
  std::optional<std::string> ViewName{};
  std::optional<std::vector<int64_t>> VmTagIds{};
};
// A body with nothing set encodes as {"name":"","policyId":"","viewBoxId":0}: the three Always
// members appear, the unset enumerations and the empty vector are dropped, and absent optionals
// are skipped.
MODELS_RECORD(
    ProtectionJobRequestBody, Optional("abortInBlackoutPeriod", &R::AbortInBlackoutPeriod),
    Optional("alertingConfig", &R::AlertingConfig), Optional("alertingPolicy", &R::AlertingPolicy),
    Optional("cloudParameters", &R::CloudParameters),
    Optional("continueOnQuiesceFailure", &R::ContinueOnQuiesceFailure),
    Optional("createRemoteView", &R::CreateRemoteView),
    Optional("dataMigrationPolicy", &R::DataMigrationPolicy),
    Optional("dedupDisabledSourceIds", &R::DedupDisabledSourceIds),
    Optional("description", &R::Description), Optional("endTimeUsecs", &R::EndTimeUsecs),
    OmitEmpty("environment", &R::Environment),
    Optional("environmentParameters", &R::EnvironmentParameters),
    Optional("excludeSourceIds", &R::ExcludeSourceIds),
    Optional("excludeVmTagIds", &R::ExcludeVmTagIds),
    Optional("fullProtectionSlaTimeMins", &R::FullProtectionSlaTimeMins),
    Optional("fullProtectionStartTime", &R::FullProtectionStartTime),
    Optional("incrementalProtectionSlaTimeMins", &R::IncrementalProtectionSlaTimeMins),
    Optional("incrementalProtectionStartTime", &R::IncrementalProtectionStartTime),
    Optional("indexingPolicy", &R::IndexingPolicy),
    Optional("leverageStorageSnapshots", &R::LeverageStorageSnapshots),
    Optional("leverageStorageSnapshotsForHyperflex", &R::LeverageStorageSnapshotsForHyperflex),
    Always("name", &R::Name), Optional("parentSourceId", &R::ParentSourceId),
    Optional("performSourceSideDedup", &R::PerformSourceSideDedup),
    Always("policyId", &R::PolicyId), Optional("postBackupScript", &R::PostBackupScript),
    Optional("preBackupScript", &R::PreBackupScript), OmitEmpty("priority", &R::Priority),
    OmitEmpty("qosType", &R::QosType), Optional("quiesce", &R::Quiesce),
    Optional("remoteScript", &R::RemoteScript), Optional("remoteViewName", &R::RemoteViewName),
    Optional("sourceIds", &R::SourceIds),
    OmitEmpty("sourceSpecialParameters", &R::SourceSpecialParameters),
    Optional("startTime", &R::StartTime), Optional("timezone", &R::Timezone),
    Optional("userSpecifiedTags", &R::UserSpecifiedTags), Always("viewBoxId", &R::ViewBoxId),
    Optional("viewName", &R::ViewName), Optional("vmTagIds", &R::VmTagIds));

// A protection job as the cluster stores it. An answer without `name`,
// `policyId` or `viewBoxId` reads them as "", "" and 0.
struct ProtectionJob {
  // The job repeats every member of ProtectionJobRequestBody and adds what the cluster reports,
  // such as identifiers, states and statistics. A new request setting belongs in both structs and
  // both lists; otherwise reading a job and building an update from it loses the setting.
  std::optional<bool> AbortInBlackoutPeriod{};
  std::optional<models::AlertingConfig> AlertingConfig{};
  std::optional<std::vector<AlertingPolicyEnum>> AlertingPolicy{};
  std::optional<models::CloudParameters> CloudParameters{};
  std::optional<bool> ContinueOnQuiesceFailure{};
  std::optional<bool> CreateRemoteView{};
  // Reported by the cluster and without a counterpart in the request body, so it is dropped when a
  // body is built from the job.
  std::optional<int64_t> CreationTimeUsecs{};
  std::optional<models::DataMigrationPolicy> DataMigrationPolicy{};
  std::optional<std::vector<int64_t>> DedupDisabledSourceIds{};
  std::optional<std::string> Description{};
  std::optional<int64_t> EndTimeUsecs{};
  // A type of its own, not the one used in the request body, and unset if the answer has no
  // environment.
  EnvironmentProtectionJobEnum Environment = EnvironmentProtectionJobEnum_Unset;
  std::optional<models::EnvironmentTypeJobParameters> EnvironmentParameters{};
  std::optional<std::vector<int64_t>> ExcludeSourceIds{};
  std::optional<std::vector<int64_t>> ExcludeVmTagIds{};
  std::optional<int64_t> FullProtectionSlaTimeMins{};
  std::optional<TimeOfDay> FullProtectionStartTime{};
  std::optional<int64_t> Id{};  // the job's identifier
  std::optional<int64_t> IncrementalProtectionSlaTimeMins{};
  std::optional<TimeOfDay> IncrementalProtectionStartTime{};
  std::optional<models::IndexingPolicy> IndexingPolicy{};
  // The three state flags are optional. Test for presence before the value: an absent flag means
  // the answer didn't say, not that the job is inactive, kept or running.
  std::optional<bool> IsActive{};
  std::optional<bool> IsDeleted{};
  std::optional<bool> IsPaused{};
  // Decoded as a typed record along with the job. A member of the wrong kind inside it fails the
  // decoding of the whole job, not just of this run.
  std::optional<ProtectionRunInstance> LastRun{};
  std::optional<bool> LeverageStorageSnapshots{};
  std::optional<bool> LeverageStorageSnapshotsForHyperflex{};
  std::optional<int64_t> ModificationTimeUsecs{};
  std::optional<std::string> ModifiedByUser{};
  // A missing name and an empty one look the same after decoding, and both are written back as "".
  std::string Name{};
  std::optional<int64_t> ParentSourceId{};
  std::optional<bool> PerformSourceSideDedup{};
  // Milliseconds, while the creation and modification times are in microseconds. Multiply by 1000
  // before comparing: 5000 here equals 5000000 there.
  std::optional<int64_t> PolicyAppliedTimeMsecs{};
  std::string PolicyId{};
  std::optional<BackupScript> PostBackupScript{};
  std::optional<BackupScript> PreBackupScript{};
  PriorityEnum Priority = PriorityEnum_Unset;
  QosTypeEnum QosType = QosTypeEnum_Unset;
  std::optional<bool> Quiesce{};
  std::optional<RemoteJobScript> RemoteScript{};
  std::optional<std::string> RemoteViewName{};
  std::optional<std::vector<int64_t>> SourceIds{};
  // A missing, null or empty list all end as an empty vector, and none of them is written back.
  std::vector<SourceSpecialParameter> SourceSpecialParameters{};
  std::optional<TimeOfDay> StartTime{};
  // Absent when the answer has no statistics, so check it before reading the counts, which are
  // optional themselves.
  std::optional<ProtectionJobSummaryStats> SummaryStats{};
  std::optional<std::string> TenantId{};
  std::optional<std::string> Timezone{};
  std::optional<UniversalId> Uid{};
  std::optional<std::vector<std::string>> UserSpecifiedTags{};
  // 0 also stands for a missing value here, so it can't be taken as proof that the cluster
  // reported a domain.
  int64_t ViewBoxId = 0;
  std::optional<std::string> ViewName{};
  std::optional<std::vector<int64_t>> VmTagIds{};
};
// Keep the shared names and their Optional, Always or OmitEmpty kinds in step with the request
// body's list, so that a setting read from a job has the same form when sent. Members are written
// in this order.
MODELS_RECORD(
    ProtectionJob, Optional("abortInBlackoutPeriod", &R::AbortInBlackoutPeriod),
    Optional("alertingConfig", &R::AlertingConfig), Optional("alertingPolicy", &R::AlertingPolicy),
    Optional("cloudParameters", &R::CloudParameters),
    Optional("continueOnQuiesceFailure", &R::ContinueOnQuiesceFailure),
    Optional("createRemoteView", &R::CreateRemoteView),
    Optional("creationTimeUsecs", &R::CreationTimeUsecs),
    Optional("dataMigrationPolicy", &R::DataMigrationPolicy),
    Optional("dedupDisabledSourceIds", &R::DedupDisabledSourceIds),
    Optional("description", &R::Description), Optional("endTimeUsecs", &R::EndTimeUsecs),
    OmitEmpty("environment", &R::Environment),
    Optional("environmentParameters", &R::EnvironmentParameters),
    Optional("excludeSourceIds", &R::ExcludeSourceIds),
    Optional("excludeVmTagIds", &R::ExcludeVmTagIds),
    Optional("fullProtectionSlaTimeMins", &R::FullProtectionSlaTimeMins),
    Optional("fullProtectionStartTime", &R::FullProtectionStartTime), Optional("id", &R::Id),
    Optional("incrementalProtectionSlaTimeMins", &R::IncrementalProtectionSlaTimeMins),
    Optional("incrementalProtectionStartTime", &R::IncrementalProtectionStartTime),
    Optional("indexingPolicy", &R::IndexingPolicy), Optional("isActive", &R::IsActive),
    Optional("isDeleted", &R::IsDeleted), Optional("isPaused", &R::IsPaused),
    Optional("lastRun", &R::LastRun),
    Optional("leverageStorageSnapshots", &R::LeverageStorageSnapshots),
    Optional("leverageStorageSnapshotsForHyperflex", &R::LeverageStorageSnapshotsForHyperflex),
    Optional("modificationTimeUsecs", &R::ModificationTimeUsecs),
    Optional("modifiedByUser", &R::ModifiedByUser), Always("name", &R::Name),
    Optional("parentSourceId", &R::ParentSourceId),
    Optional("performSourceSideDedup", &R::PerformSourceSideDedup),
    Optional("policyAppliedTimeMsecs", &R::PolicyAppliedTimeMsecs),
    Always("policyId", &R::PolicyId), Optional("postBackupScript", &R::PostBackupScript),
    Optional("preBackupScript", &R::PreBackupScript), OmitEmpty("priority", &R::Priority),
    OmitEmpty("qosType", &R::QosType), Optional("quiesce", &R::Quiesce),
    Optional("remoteScript", &R::RemoteScript), Optional("remoteViewName", &R::RemoteViewName),
    Optional("sourceIds", &R::SourceIds),
    OmitEmpty("sourceSpecialParameters", &R::SourceSpecialParameters),
    Optional("startTime", &R::StartTime), Optional("summaryStats", &R::SummaryStats),
    Optional("tenantId", &R::TenantId), Optional("timezone", &R::Timezone),
    Optional("uid", &R::Uid), Optional("userSpecifiedTags", &R::UserSpecifiedTags),
    Always("viewBoxId", &R::ViewBoxId), Optional("viewName", &R::ViewName),
    Optional("vmTagIds", &R::VmTagIds));

// Body of the delete request.
struct DeleteProtectionJobParam {
  // Three states: true and false are both sent, while absent gives the body {} and leaves the
  // choice to the cluster. Set it explicitly when the snapshots matter.
  std::optional<bool> DeleteSnapshots{};  // also delete the job's snapshots
};
MODELS_RECORD(DeleteProtectionJobParam, Optional("deleteSnapshots", &R::DeleteSnapshots));

// A time window in which a policy starts no runs.
struct BlackoutPeriod {
  // The day and both times are untyped, so these times are not the TimeOfDay used by jobs and must
  // be decoded before their hour or minute can be read.
  std::optional<json::RawJson> Day{};
  std::optional<json::RawJson> EndTime{};
  std::optional<json::RawJson> StartTime{};
};
MODELS_RECORD(BlackoutPeriod, Optional("day", &R::Day), Optional("endTime", &R::EndTime),
              Optional("startTime", &R::StartTime));

// A protection policy: when a job's runs happen and how long and where their
// snapshots are kept. `Id` goes into a job's `policyId`.
struct ProtectionPolicy {
  // No blackout periods and an answer that doesn't mention them both read as an empty vector,
  // which is left out again when written.
  std::vector<BlackoutPeriod> BlackoutPeriods{};
  std::optional<json::RawJson> CloudDeployPolicies{};
  // The three retention lengths are independent optionals in days. Absent means that the policy
  // gives no such length, so don't treat it as 0 days.
  std::optional<int64_t> DaysToKeep{};
  std::optional<int64_t> DaysToKeepLog{};
  std::optional<int64_t> DaysToKeepSystem{};
  std::optional<std::string> Description{};
  std::optional<json::RawJson> ExtendedRetentionPolicies{};
  // The schedules are kept as untyped JSON, so a kind of schedule this client doesn't know neither
  // fails the decode nor gets lost when the policy is encoded again.
  std::optional<json::RawJson> FullSchedulingPolicy{};
  // Optional, whereas the job's `PolicyId` is a plain string: copying an absent one as "" would
  // send an empty policy identifier.
  std::optional<std::string> Id{};
  std::optional<json::RawJson> IncrementalSchedulingPolicy{};
  // Milliseconds, as the name says, not the microseconds that a job uses for its own modification
  // time.
  std::optional<int64_t> LastModifiedTimeMsecs{};
  std::optional<json::RawJson> LogSchedulingPolicy{};
  std::optional<std::string> Name{};
  std::optional<int64_t> NumLinkedPolicies{};
  std::optional<int64_t> Retries{};
  // In minutes, like `SkipIntervalMins`; the retry count is held separately in `Retries`.
  std::optional<int64_t> RetryIntervalMins{};
  std::optional<json::RawJson> RpoPolicySettings{};
  std::optional<int64_t> SkipIntervalMins{};
  std::optional<json::RawJson> SnapshotArchivalCopyPolicies{};
  std::optional<json::RawJson> SnapshotReplicationCopyPolicies{};
  std::optional<json::RawJson> SystemSchedulingPolicy{};
  std::optional<std::vector<std::string>> TenantIds{};
  // Stays unset if the answer has no type, so code that branches on it needs a case for unset
  // besides kRegular and kRPO.
  TypeProtectionPolicyEnum Type = TypeProtectionPolicyEnum_Unset;
  WormRetentionTypeProtectionPolicyEnum WormRetentionType =
      WormRetentionTypeProtectionPolicyEnum_Unset;
};
// No member is declared with Always, so a policy with nothing set encodes as {}.
MODELS_RECORD(ProtectionPolicy, OmitEmpty("blackoutPeriods", &R::BlackoutPeriods),
              Optional("cloudDeployPolicies", &R::CloudDeployPolicies),
              Optional("daysToKeep", &R::DaysToKeep), Optional("daysToKeepLog", &R::DaysToKeepLog),
              Optional("daysToKeepSystem", &R::DaysToKeepSystem),
              Optional("description", &R::Description),
              Optional("extendedRetentionPolicies", &R::ExtendedRetentionPolicies),
              Optional("fullSchedulingPolicy", &R::FullSchedulingPolicy), Optional("id", &R::Id),
              Optional("incrementalSchedulingPolicy", &R::IncrementalSchedulingPolicy),
              Optional("lastModifiedTimeMsecs", &R::LastModifiedTimeMsecs),
              Optional("logSchedulingPolicy", &R::LogSchedulingPolicy), Optional("name", &R::Name),
              Optional("numLinkedPolicies", &R::NumLinkedPolicies),
              Optional("retries", &R::Retries),
              Optional("retryIntervalMins", &R::RetryIntervalMins),
              Optional("rpoPolicySettings", &R::RpoPolicySettings),
              Optional("skipIntervalMins", &R::SkipIntervalMins),
              Optional("snapshotArchivalCopyPolicies", &R::SnapshotArchivalCopyPolicies),
              Optional("snapshotReplicationCopyPolicies", &R::SnapshotReplicationCopyPolicies),
              Optional("systemSchedulingPolicy", &R::SystemSchedulingPolicy),
              Optional("tenantIds", &R::TenantIds), OmitEmpty("type", &R::Type),
              OmitEmpty("wormRetentionType", &R::WormRetentionType));

// A storage domain. `Id` goes into a job's `viewBoxId`; `ClusterPartitionId`
// and `Name` are always written.
struct ViewBox {
  std::optional<std::string> AdDomainName{};
  std::optional<json::RawJson> ClientSubnetWhiteList{};
  std::optional<int64_t> CloudDownWaterfallThresholdPct{};
  std::optional<int64_t> CloudDownWaterfallThresholdSecs{};
  // A plain integer that is written even when 0, so a missing partition and partition 0 can't be
  // told apart after decoding.
  int64_t ClusterPartitionId = 0;
  std::optional<std::string> ClusterPartitionName{};
  std::optional<json::RawJson> DefaultUserQuotaPolicy{};
  std::optional<json::RawJson> DefaultViewQuotaPolicy{};
  // Optional because a domain that is being described for the first time has no identifier to
  // give. Check it before copying it into a job's `ViewBoxId`, where a default of 0 would be sent
  // as a real value.
  std::optional<int64_t> Id{};
  std::optional<int64_t> LdapProviderId{};
  std::string Name{};
  std::optional<json::RawJson> PhysicalQuota{};
  // Left out when unset, so encoding a domain that was built locally makes no statement about its
  // removal.
  RemovalStateViewBoxEnum RemovalState = RemovalStateViewBoxEnum_Unset;
  std::optional<bool> S3BucketsAllowed{};
  std::optional<json::RawJson> SchemaInfoList{};
  // Kept untyped like the quotas and the storage policy: it is carried along unexamined, and
  // reading a figure from it takes a separate decoding step.
  std::optional<json::RawJson> Stats{};
  std::optional<json::RawJson> StoragePolicy{};
  std::optional<std::vector<std::string>> TenantIdVec{};
  std::optional<bool> TreatFileSyncAsDataSync{};
};
// A domain with nothing set encodes as {"clusterPartitionId":0,"name":""}. Changing either of
// these two to Optional would not suit their plain field types, which have no absent state.
MODELS_RECORD(ViewBox, Optional("adDomainName", &R::AdDomainName),
              Optional("clientSubnetWhiteList", &R::ClientSubnetWhiteList),
              Optional("cloudDownWaterfallThresholdPct", &R::CloudDownWaterfallThresholdPct),
              Optional("cloudDownWaterfallThresholdSecs", &R::CloudDownWaterfallThresholdSecs),
              Always("clusterPartitionId", &R::ClusterPartitionId),
              Optional("clusterPartitionName", &R::ClusterPartitionName),
              Optional("defaultUserQuotaPolicy", &R::DefaultUserQuotaPolicy),
              Optional("defaultViewQuotaPolicy", &R::DefaultViewQuotaPolicy),
              Optional("id", &R::Id), Optional("ldapProviderId", &R::LdapProviderId),
              Always("name", &R::Name), Optional("physicalQuota", &R::PhysicalQuota),
              OmitEmpty("removalState", &R::RemovalState),
              Optional("s3BucketsAllowed", &R::S3BucketsAllowed),
              Optional("schemaInfoList", &R::SchemaInfoList), Optional("stats", &R::Stats),
              Optional("storagePolicy", &R::StoragePolicy),
              Optional("tenantIdVec", &R::TenantIdVec),
              Optional("treatFileSyncAsDataSync", &R::TreatFileSyncAsDataSync));

}  // namespace models

#endif  // TRELVANE_MODELS_PROTECTION_JOB_H_
