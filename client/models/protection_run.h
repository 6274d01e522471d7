// Records and enumerations of protection runs: the parameters that start and
// cancel a run, and the runs a job lists (newest first), each with its backup
// run, its statistics and its copies.
//
// Members whose shape the cluster leaves open (vault and target types, copy
// tasks, per-object snapshot details) are held as untyped JSON, so that an
// answer carrying them always decodes.
#ifndef TRELVANE_MODELS_PROTECTION_RUN_H_
#define TRELVANE_MODELS_PROTECTION_RUN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/raw_json.h"
#include "models/enum.h"
#include "models/protection_source.h"
#include "models/record.h"

namespace models {

// Kind of backup a run makes: in a run request, and as reported by a run.
MODELS_ENUM(RunTypeRunProtectionJobParamEnum, kRegular, kFull, kLog, kSystem);
MODELS_ENUM(RunTypeEnum, kRegular, kFull, kLog, kSystem);

// Status of a backup run. kAccepted and kRunning are in progress, kCanceling
// is on its way to kCanceled; kCanceled, kSuccess and kFailure are final. A
// run without a status member keeps StatusBackupRunEnum_Unset, which is none
// of them.
MODELS_ENUM(StatusBackupRunEnum, kAccepted, kRunning, kCanceling, kCanceled, kSuccess, kFailure);

MODELS_ENUM(EnvironmentBackupRunEnum, MODELS_ALL_ENVIRONMENTS);

// A cluster-wide identifier: the cluster, its incarnation and the object.
struct UniversalId {
  std::optional<int64_t> ClusterId{};
  std::optional<int64_t> ClusterIncarnationId{};
  std::optional<int64_t> Id{};
};
MODELS_RECORD(UniversalId, Optional("clusterId", &R::ClusterId),
              Optional("clusterIncarnationId", &R::ClusterIncarnationId), Optional("id", &R::Id));

// An archive (vault) to copy a run's snapshots to.
struct ArchivalTarget {
  std::optional<int64_t> VaultId{};
  std::optional<std::string> VaultName{};
  std::optional<json::RawJson> VaultType{};
};
MODELS_RECORD(ArchivalTarget, Optional("vaultId", &R::VaultId),
              Optional("vaultName", &R::VaultName), Optional("vaultType", &R::VaultType));

// A remote cluster to replicate a run's snapshots to.
struct ReplicationTarget {
  std::optional<int64_t> ClusterId{};
  std::optional<std::string> ClusterName{};
};
MODELS_RECORD(ReplicationTarget, Optional("clusterId", &R::ClusterId),
              Optional("clusterName", &R::ClusterName));

// An extra copy target of one run.
struct RunJobSnapshotTarget {
  std::optional<models::ArchivalTarget> ArchivalTarget{};
  std::optional<int64_t> DaysToKeep{};
  std::optional<bool> HoldForLegalPurpose{};
  std::optional<models::ReplicationTarget> ReplicationTarget{};
  std::optional<json::RawJson> Type{};
};
MODELS_RECORD(RunJobSnapshotTarget, Optional("archivalTarget", &R::ArchivalTarget),
              Optional("daysToKeep", &R::DaysToKeep),
              Optional("holdForLegalPurpose", &R::HoldForLegalPurpose),
              Optional("replicationTarget", &R::ReplicationTarget), Optional("type", &R::Type));

// An object to back up in one run (with its databases, for database sources).
struct RunNowParameters {
  std::optional<std::vector<int64_t>> DatabaseIds{};
  std::optional<int64_t> SourceId{};
};
MODELS_RECORD(RunNowParameters, Optional("databaseIds", &R::DatabaseIds),
              Optional("sourceId", &R::SourceId));

// Body of a run request. With nothing set it is the empty object: a run of
// the whole job, of the job's default type.
struct RunProtectionJobParam {
  std::vector<RunJobSnapshotTarget> CopyRunTargets{};
  std::vector<models::RunNowParameters> RunNowParameters{};
  RunTypeRunProtectionJobParamEnum RunType = RunTypeRunProtectionJobParamEnum_Unset;
  std::optional<std::vector<int64_t>> SourceIds{};
};
MODELS_RECORD(RunProtectionJobParam, OmitEmpty("copyRunTargets", &R::CopyRunTargets),
              OmitEmpty("runNowParameters", &R::RunNowParameters),
              OmitEmpty("runType", &R::RunType), Optional("sourceIds", &R::SourceIds));

// Body of a cancel request: the run of the job (named in the path) to
// cancel, or one of its copy tasks.
struct CancelProtectionJobRunParam {
  std::optional<UniversalId> CopyTaskUid{};
  std::optional<int64_t> JobRunId{};
};
MODELS_RECORD(CancelProtectionJobRunParam, Optional("copyTaskUid", &R::CopyTaskUid),
              Optional("jobRunId", &R::JobRunId));

// Counts, sizes and times of one backup run; times in microseconds.
struct ProtectionJobRunStats {
  std::optional<int64_t> AdmittedTimeUsecs{};
  std::optional<int64_t> EndTimeUsecs{};
  std::optional<int64_t> NumAppInstances{};
  std::optional<int64_t> NumCanceledTasks{};
  std::optional<int64_t> NumFailedAppObjects{};
  std::optional<int64_t> NumFailedTasks{};
  std::optional<int64_t> NumSuccessfulAppObjects{};
  std::optional<int64_t> NumSuccessfulTasks{};
  std::optional<int64_t> StartTimeUsecs{};  // when the run started
  std::optional<int64_t> TimeTakenUsecs{};
  std::optional<int64_t> TotalBytesReadFromSource{};
  std::optional<int64_t> TotalBytesToReadFromSource{};
  std::optional<int64_t> TotalLogicalBackupSizeBytes{};
  std::optional<int64_t> TotalPhysicalBackupSizeBytes{};
  std::optional<int64_t> TotalSourceSizeBytes{};
};
MODELS_RECORD(ProtectionJobRunStats, Optional("admittedTimeUsecs", &R::AdmittedTimeUsecs),
              Optional("endTimeUsecs", &R::EndTimeUsecs),
              Optional("numAppInstances", &R::NumAppInstances),
              Optional("numCanceledTasks", &R::NumCanceledTasks),
              Optional("numFailedAppObjects", &R::NumFailedAppObjects),
              Optional("numFailedTasks", &R::NumFailedTasks),
              Optional("numSuccessfulAppObjects", &R::NumSuccessfulAppObjects),
              Optional("numSuccessfulTasks", &R::NumSuccessfulTasks),
              Optional("startTimeUsecs", &R::StartTimeUsecs),
              Optional("timeTakenUsecs", &R::TimeTakenUsecs),
              Optional("totalBytesReadFromSource", &R::TotalBytesReadFromSource),
              Optional("totalBytesToReadFromSource", &R::TotalBytesToReadFromSource),
              Optional("totalLogicalBackupSizeBytes", &R::TotalLogicalBackupSizeBytes),
              Optional("totalPhysicalBackupSizeBytes", &R::TotalPhysicalBackupSizeBytes),
              Optional("totalSourceSizeBytes", &R::TotalSourceSizeBytes));

// How the backup of one protected object went within a run.
struct SourceBackupStatus {
  std::optional<json::RawJson> CurrentSnapshotInfo{};
  std::optional<std::string> Error{};
  std::optional<bool> IsFullBackup{};
  std::optional<int64_t> NumRestarts{};
  std::optional<int64_t> ParentSourceId{};
  std::optional<std::string> ProgressMonitorTaskPath{};
  std::optional<bool> Quiesced{};
  std::optional<bool> SlaViolated{};
  std::optional<ProtectionSource> Source{};
  std::optional<json::RawJson> Stats{};
  std::optional<json::RawJson> Status{};
  std::optional<std::vector<std::string>> Warnings{};
};
MODELS_RECORD(SourceBackupStatus, Optional("currentSnapshotInfo", &R::CurrentSnapshotInfo),
              Optional("error", &R::Error), Optional("isFullBackup", &R::IsFullBackup),
              Optional("numRestarts", &R::NumRestarts),
              Optional("parentSourceId", &R::ParentSourceId),
              Optional("progressMonitorTaskPath", &R::ProgressMonitorTaskPath),
              Optional("quiesced", &R::Quiesced), Optional("slaViolated", &R::SlaViolated),
              Optional("source", &R::Source), Optional("stats", &R::Stats),
              Optional("status", &R::Status), Optional("warnings", &R::Warnings));

// The backup part of a run.
struct BackupRun {
  EnvironmentBackupRunEnum Environment = EnvironmentBackupRunEnum_Unset;
  std::optional<std::string> Error{};
  std::optional<int64_t> JobRunId{};  // the run's identifier
  std::optional<std::string> Message{};
  std::optional<bool> MetadataDeleted{};
  std::optional<bool> Quiesced{};
  RunTypeEnum RunType = RunTypeEnum_Unset;
  std::optional<bool> SlaViolated{};
  std::optional<bool> SnapshotsDeleted{};
  std::optional<int64_t> SnapshotsDeletedTimeUsecs{};
  std::vector<models::SourceBackupStatus> SourceBackupStatus{};
  std::optional<ProtectionJobRunStats> Stats{};
  StatusBackupRunEnum Status = StatusBackupRunEnum_Unset;
  std::optional<std::vector<std::string>> Warnings{};
  std::optional<json::RawJson> WormRetentionType{};
};
MODELS_RECORD(BackupRun, OmitEmpty("environment", &R::Environment), Optional("error", &R::Error),
              Optional("jobRunId", &R::JobRunId), Optional("message", &R::Message),
              Optional("metadataDeleted", &R::MetadataDeleted), Optional("quiesced", &R::Quiesced),
              OmitEmpty("runType", &R::RunType), Optional("slaViolated", &R::SlaViolated),
              Optional("snapshotsDeleted", &R::SnapshotsDeleted),
              Optional("snapshotsDeletedTimeUsecs", &R::SnapshotsDeletedTimeUsecs),
              OmitEmpty("sourceBackupStatus", &R::SourceBackupStatus), Optional("stats", &R::Stats),
              OmitEmpty("status", &R::Status), Optional("warnings", &R::Warnings),
              Optional("wormRetentionType", &R::WormRetentionType));

// A replication or archival copy of a run.
struct CopyRun {
  std::optional<json::RawJson> CopySnapshotTasks{};
  std::optional<std::string> Error{};
  std::optional<int64_t> ExpiryTimeUsecs{};
  std::optional<bool> HoldForLegalPurpose{};
  std::optional<json::RawJson> LegalHoldings{};
  std::optional<int64_t> RunStartTimeUsecs{};
  std::optional<json::RawJson> Stats{};
  std::optional<json::RawJson> Status{};
  std::optional<json::RawJson> Target{};
  std::optional<json::RawJson> TaskUid{};
  std::optional<std::string> UserActionMessage{};
};
MODELS_RECORD(CopyRun, Optional("copySnapshotTasks", &R::CopySnapshotTasks),
              Optional("error", &R::Error), Optional("expiryTimeUsecs", &R::ExpiryTimeUsecs),
              Optional("holdForLegalPurpose", &R::HoldForLegalPurpose),
              Optional("legalHoldings", &R::LegalHoldings),
              Optional("runStartTimeUsecs", &R::RunStartTimeUsecs), Optional("stats", &R::Stats),
              Optional("status", &R::Status), Optional("target", &R::Target),
              Optional("taskUid", &R::TaskUid),
              Optional("userActionMessage", &R::UserActionMessage));

// One run of a protection job, as the run listing and a job's lastRun give it.
struct ProtectionRunInstance {
  std::optional<models::BackupRun> BackupRun{};
  std::vector<models::CopyRun> CopyRun{};
  std::optional<int64_t> JobId{};
  std::optional<std::string> JobName{};
  std::optional<UniversalId> JobUid{};
  std::optional<int64_t> ViewBoxId{};  // storage domain
};
MODELS_RECORD(ProtectionRunInstance, Optional("backupRun", &R::BackupRun),
              OmitEmpty("copyRun", &R::CopyRun), Optional("jobId", &R::JobId),
              Optional("jobName", &R::JobName), Optional("jobUid", &R::JobUid),
              Optional("viewBoxId", &R::ViewBoxId));

}  // namespace models

#endif  // TRELVANE_MODELS_PROTECTION_RUN_H_
