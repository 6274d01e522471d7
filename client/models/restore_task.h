// Records and enumerations of restore tasks: the snapshot search with its
// results, the request that recovers virtual machines, and the task the
// cluster runs for it.
//
// Members whose shape the cluster leaves open (the settings of other
// hypervisors, mounts, views, mailboxes, per-object errors) are held as
// untyped JSON, so that an answer carrying them always decodes.
#ifndef TRELVANE_MODELS_RESTORE_TASK_H_
#define TRELVANE_MODELS_RESTORE_TASK_H_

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

// No record in this header holds this enumeration. It shares its member list with
// EnvironmentRestoreObjectDetailsEnum but is a type of its own, so a change to
// MODELS_ALL_ENVIRONMENTS reaches both while a value of one is not a value of the other.
MODELS_ENUM(EnvironmentGetRestoreTasksEnum, MODELS_ALL_ENVIRONMENTS);
// Held by RestoreObjectDetails::Environment.
MODELS_ENUM(EnvironmentRestoreObjectDetailsEnum, MODELS_ALL_ENVIRONMENTS);
// The object search filters on every environment but kAzureNative.
MODELS_ENUM(EnvironmentSearchObjectsEnum, kVMware, kHyperV, kSQL, kView, kPuppeteer, kPhysical,
            kPure, kAzure, kNetapp, kAgent, kGenericNas, kAcropolis, kPhysicalFiles, kIsilon, kGPFS,
            kKVM, kAWS, kExchange, kHyperVVSS, kOracle, kGCP, kFlashBlade, kAWSNative, kVCD, kO365,
            kO365Outlook, kHyperFlex, kGCPNative, kKubernetes);

// RecoverTaskRequest leaves its key out while the value is GlacierRetrievalTypeEnum_Unset, so a
// caller that sets nothing does not ask for kStandard.
MODELS_ENUM(GlacierRetrievalTypeEnum, kStandard, kBulk, kExpedited);

// Kind of task a recover request asks for.
MODELS_ENUM(TypeRecoverTaskRequestEnum, kRecoverVMs, kMountVolumes);

// Progress of a restore task: kFinished and kCancelled are its end states. A
// task without a status member keeps StatusRestoreTaskEnum_Unset.
MODELS_ENUM(StatusRestoreTaskEnum, kReadyToSchedule, kProgressMonitorCreated, kRetrievedFromArchive,
            kAdmitted, kInProgress, kFinishingProgressMonitor, kFinished, kInternalViewCreated,
            kZipFileRequested, kCancelled);

// Wider than TypeRecoverTaskRequestEnum, whose two members also appear here but not at the same
// places: kMountVolumes is second there and fourth here. Translate between the two by name, not by
// number. The first member matters too, because a JSON null decodes as kRecoverVMs while a missing
// key leaves TypeRestoreTaskEnum_Unset.
MODELS_ENUM(TypeRestoreTaskEnum, kRecoverVMs, kCloneVMs, kCloneView, kMountVolumes, kRestoreFiles,
            kRecoverApp, kCloneApp, kRecoverSanVolume, kConvertAndDeployVMs, kMountFileVolume,
            kSystem, kRecoverVolumes, kDeployVMs, kDownloadFiles, kRecoverEmails, kRecoverDisks);

// One object to restore, with the snapshot to restore it from.
struct RestoreObjectDetails {
  // The type needs its models:: qualifier because the member has the same name; inside the struct
  // the plain name would refer to the member. Other members named after their type do the same.
  std::optional<models::ArchivalTarget> ArchivalTarget{};
  // Untyped, so no member table checks its content; whoever fills or reads it has to know the
  // expected shape.
  std::optional<json::RawJson> CloudDeployTarget{};
  // Needs the explicit Unset initializer: enumerations are held by value, and 0 is what makes the
  // table leave the key out.
  EnvironmentRestoreObjectDetailsEnum Environment = EnvironmentRestoreObjectDetailsEnum_Unset;
  std::optional<int64_t> JobId{};     // the job that took the snapshot
  std::optional<int64_t> JobRunId{};  // the run that took it
  std::optional<UniversalId> JobUid{};
  std::optional<int64_t> ProtectionSourceId{};  // the object; absent restores the whole run
  std::optional<std::string> SourceName{};
  // Held as a plain integer, not as absl::Time, so the number from a search result can be passed
  // on without conversion.
  std::optional<int64_t> StartedTimeUsecs{};  // start of that run or snapshot
};
// Environment is the only OmitEmpty entry, since Optional accepts nothing but std::optional
// members. With nothing set the record encodes as an empty object, so no member is enforced here.
MODELS_RECORD(RestoreObjectDetails, Optional("archivalTarget", &R::ArchivalTarget),
              Optional("cloudDeployTarget", &R::CloudDeployTarget),
              OmitEmpty("environment", &R::Environment), Optional("jobId", &R::JobId),
              Optional("jobRunId", &R::JobRunId), Optional("jobUid", &R::JobUid),
              Optional("protectionSourceId", &R::ProtectionSourceId),
              Optional("sourceName", &R::SourceName),
              Optional("startedTimeUsecs", &R::StartedTimeUsecs));

// One entry of VmwareRestoreParameters::NetworkMappings, pairing a network of the source with one
// of the target by id. Both flags are optional, so an explicit false is written and stays distinct
// from a flag that was not given.
struct NetworkMapping {
  std::optional<bool> DisableNetwork{};
  std::optional<bool> PreserveMacAddress{};
  std::optional<int64_t> SourceNetworkId{};
  std::optional<int64_t> TargetNetworkId{};
};
// Only present members travel: SourceNetworkId 5 and TargetNetworkId 9 with both flags absent
// encode as sourceNetworkId 5 and targetNetworkId 9 and nothing else.
MODELS_RECORD(NetworkMapping, Optional("disableNetwork", &R::DisableNetwork),
              Optional("preserveMacAddress", &R::PreserveMacAddress),
              Optional("sourceNetworkId", &R::SourceNetworkId),
              Optional("targetNetworkId", &R::TargetNetworkId));

// Where and how restored VMware virtual machines come up.
struct VmwareRestoreParameters {
  // The ids in this record are optional, not plain integers with 0 as a marker: an id set to 0 is
  // written as 0, and only an absent one drops its key.
  std::optional<int64_t> DatastoreFolderId{};
  std::optional<int64_t> DatastoreId{};
  std::optional<bool> DetachNetwork{};
  // Each NetworkMapping has a flag with the same key. Both are sent as given; nothing here settles
  // which one prevails.
  std::optional<bool> DisableNetwork{};
  std::optional<int64_t> NetworkId{};
  // An empty list drops the key, so an explicit [] cannot be sent. In the other direction, a
  // missing key and [] both read as an empty list.
  std::vector<NetworkMapping> NetworkMappings{};
  // Three states: true and false are both written, absent sends no key.
  std::optional<bool> PoweredOn{};
  // A present but empty string is still written as ""; reset the optional to leave the key out.
  // The same holds for Suffix.
  std::optional<std::string> Prefix{};  // put in front of the restored machines' names
  std::optional<int64_t> ResourcePoolId{};
  std::optional<std::string> Suffix{};  // put behind them
  std::optional<int64_t> VmFolderId{};
};
// Serves both directions, as RecoverTaskRequest sends this record and RestoreTask reads it back.
// Changing a key or how a member is held alters the request and the decoded answer alike.
MODELS_RECORD(VmwareRestoreParameters, Optional("datastoreFolderId", &R::DatastoreFolderId),
              Optional("datastoreId", &R::DatastoreId),
              Optional("detachNetwork", &R::DetachNetwork),
              Optional("disableNetwork", &R::DisableNetwork), Optional("networkId", &R::NetworkId),
              OmitEmpty("networkMappings", &R::NetworkMappings),
              Optional("poweredOn", &R::PoweredOn), Optional("prefix", &R::Prefix),
              Optional("resourcePoolId", &R::ResourcePoolId), Optional("suffix", &R::Suffix),
              Optional("vmFolderId", &R::VmFolderId));

// Body of CreateRecoverTask. `Name` and `Type` are always written.
struct RecoverTaskRequest {
  std::optional<json::RawJson> AcropolisParameters{};
  std::optional<bool> ContinueOnError{};
  std::optional<json::RawJson> DeployVmsToCloud{};
  // Unset keeps the key out of the request, unlike Type below, which is written even when unset.
  GlacierRetrievalTypeEnum GlacierRetrievalType = GlacierRetrievalTypeEnum_Unset;
  std::optional<json::RawJson> HypervParameters{};
  std::optional<json::RawJson> MountParameters{};
  // Held by value because Always rejects an optional that is not a list. A caller that forgets it
  // sends an empty name, not a request without one.
  std::string Name{};
  std::optional<int64_t> NewParentId{};
  // When empty, the key is left out instead of being written as [].
  std::vector<RestoreObjectDetails> Objects{};
  std::optional<json::RawJson> OutlookParameters{};
  std::optional<json::RawJson> RestoreViewParameters{};
  // Always written, and 0 is written as the first member's wire string. An unset Type therefore
  // asks for kRecoverVMs; a mount task has to set kMountVolumes explicitly.
  TypeRecoverTaskRequestEnum Type = TypeRecoverTaskRequestEnum_Unset;
  std::optional<std::string> ViewName{};
  std::optional<json::RawJson> VirtualDiskRestoreParameters{};
  std::optional<json::RawJson> VlanParameters{};
  std::optional<models::VmwareRestoreParameters> VmwareParameters{};
};
// A default-constructed request encodes to just two keys: name with "" and type with the wire
// string of kRecoverVMs. Moving either to another kind of entry would change what callers that
// leave them out send.
MODELS_RECORD(RecoverTaskRequest, Optional("acropolisParameters", &R::AcropolisParameters),
              Optional("continueOnError", &R::ContinueOnError),
              Optional("deployVmsToCloud", &R::DeployVmsToCloud),
              OmitEmpty("glacierRetrievalType", &R::GlacierRetrievalType),
              Optional("hypervParameters", &R::HypervParameters),
              Optional("mountParameters", &R::MountParameters), Always("name", &R::Name),
              Optional("newParentId", &R::NewParentId), OmitEmpty("objects", &R::Objects),
              Optional("outlookParameters", &R::OutlookParameters),
              Optional("restoreViewParameters", &R::RestoreViewParameters),
              Always("type", &R::Type), Optional("viewName", &R::ViewName),
              Optional("virtualDiskRestoreParameters", &R::VirtualDiskRestoreParameters),
              Optional("vlanParameters", &R::VlanParameters),
              Optional("vmwareParameters", &R::VmwareParameters));

// One snapshot of an object.
struct SnapshotVersion {
  std::optional<int64_t> AttemptNumber{};
  // For the sizes in this record, 0 is a reported size, while absent means that the answer gave
  // none.
  std::optional<int64_t> DeltaSizeBytes{};
  std::optional<bool> IsAppConsistent{};
  std::optional<bool> IsFullBackup{};
  // Together with StartedTimeUsecs this identifies the run; RestoreObjectDetails has members of
  // the same names and types to carry both into a restore request.
  std::optional<int64_t> JobRunId{};  // the run that took it
  std::optional<std::string> LocalMountPath{};
  std::optional<int64_t> LogicalSizeBytes{};
  std::optional<int64_t> PhysicalSizeBytes{};
  std::optional<int64_t> PrimaryPhysicalSizeBytes{};
  std::optional<int64_t> StartedTimeUsecs{};  // when that run started
};
// A missing or null key leaves its member absent, but a value of the wrong kind, such as a string
// for attemptNumber, fails the decode of the whole search answer and not just of this snapshot.
MODELS_RECORD(SnapshotVersion, Optional("attemptNumber", &R::AttemptNumber),
              Optional("deltaSizeBytes", &R::DeltaSizeBytes),
              Optional("isAppConsistent", &R::IsAppConsistent),
              Optional("isFullBackup", &R::IsFullBackup), Optional("jobRunId", &R::JobRunId),
              Optional("localMountPath", &R::LocalMountPath),
              Optional("logicalSizeBytes", &R::LogicalSizeBytes),
              Optional("physicalSizeBytes", &R::PhysicalSizeBytes),
              Optional("primaryPhysicalSizeBytes", &R::PrimaryPhysicalSizeBytes),
              Optional("startedTimeUsecs", &R::StartedTimeUsecs));

// One protected object the search found, with its snapshots.
struct ObjectSnapshotInfo {
  std::optional<int64_t> ClusterPartitionId{};
  // JobId and JobUid have counterparts in RestoreObjectDetails, which combines them with the run
  // members of one chosen entry of Versions.
  std::optional<int64_t> JobId{};
  std::optional<std::string> JobName{};
  std::optional<UniversalId> JobUid{};
  std::optional<std::string> ObjectName{};
  std::optional<std::string> OsType{};
  // Typed, unlike the untyped JSON members elsewhere, so a member of the wrong kind inside either
  // source fails the whole decode.
  std::optional<ProtectionSource> RegisteredSource{};   // the registered source holding the object
  std::optional<ProtectionSource> SnapshottedSource{};  // the object itself
  // Can be empty, whether the key was missing or held [], so check before taking an element. The
  // order is the one in the answer; nothing here sorts it.
  std::vector<SnapshotVersion> Versions{};
  std::optional<int64_t> ViewBoxId{};
  std::optional<std::string> ViewName{};
};
MODELS_RECORD(ObjectSnapshotInfo, Optional("clusterPartitionId", &R::ClusterPartitionId),
              Optional("jobId", &R::JobId), Optional("jobName", &R::JobName),
              Optional("jobUid", &R::JobUid), Optional("objectName", &R::ObjectName),
              Optional("osType", &R::OsType), Optional("registeredSource", &R::RegisteredSource),
              Optional("snapshottedSource", &R::SnapshottedSource),
              OmitEmpty("versions", &R::Versions), Optional("viewBoxId", &R::ViewBoxId),
              Optional("viewName", &R::ViewName));

// Answer of SearchObjects.
struct ObjectSearchResults {
  std::vector<models::ObjectSnapshotInfo> ObjectSnapshotInfo{};
  // Reported by the cluster, not computed from the list, and not compared with its size. Absent is
  // distinct from a count of 0.
  std::optional<int64_t> TotalCount{};
};
// An empty JSON object decodes successfully, as no objects and an absent count.
MODELS_RECORD(ObjectSearchResults, OmitEmpty("objectSnapshotInfo", &R::ObjectSnapshotInfo),
              Optional("totalCount", &R::TotalCount));

// The typed error of a whole task, held by RestoreTask::Error. Both members are optional, so a
// present error may still lack its code or its message.
struct RequestError {
  std::optional<int64_t> ErrorCode{};
  std::optional<std::string> Message{};
};
MODELS_RECORD(RequestError, Optional("errorCode", &R::ErrorCode), Optional("message", &R::Message));

// How one object of a task fared.
struct RestoreObjectState {
  // Untyped, in contrast to RestoreTask::Error, so that an unexpected shape for one object does
  // not make the whole task undecodable.
  std::optional<json::RawJson> Error{};
  std::optional<json::RawJson> ObjectStatus{};
  std::optional<int64_t> ResourcePoolId{};
  // Compare with SourceObjectId: this is the id of the object the restore produced, and it stays
  // absent when the answer gives none.
  std::optional<int64_t> RestoredObjectId{};
  std::optional<int64_t> SourceObjectId{};
};
MODELS_RECORD(RestoreObjectState, Optional("error", &R::Error),
              Optional("objectStatus", &R::ObjectStatus),
              Optional("resourcePoolId", &R::ResourcePoolId),
              Optional("restoredObjectId", &R::RestoredObjectId),
              Optional("sourceObjectId", &R::SourceObjectId));

// A restore task as the cluster reports it. `Name` is "" when the answer
// lacks it; `Error` is present when the task ran into an error.
struct RestoreTask {
  std::optional<json::RawJson> AcropolisParameters{};
  std::optional<json::RawJson> ApplicationParameters{};
  std::optional<UniversalId> ArchiveTaskUid{};
  std::optional<json::RawJson> CloneViewParameters{};
  std::optional<bool> ContinueOnError{};
  std::optional<int64_t> DatastoreId{};
  std::optional<json::RawJson> DeployVmsToCloud{};
  // Absence only says that the answer had no end time; Status tells whether the task has reached
  // an end state.
  std::optional<int64_t> EndTimeUsecs{};
  // Independent of Status, which has no member for failure. A task at kFinished can still carry an
  // error, so read both.
  std::optional<RequestError> Error{};
  std::optional<std::string> FullViewName{};
  std::optional<json::RawJson> HypervParameters{};
  std::optional<int64_t> Id{};  // the task's identifier
  std::optional<json::RawJson> MountVolumesState{};
  std::string Name{};
  std::optional<int64_t> NewParentId{};
  // The same record as in RecoverTaskRequest, so the objects of a task can be compared with those
  // requested member by member.
  std::vector<RestoreObjectDetails> Objects{};
  std::optional<json::RawJson> OutlookParameters{};
  // One entry per reported object; empty when the key is missing, which does not mean that the
  // objects succeeded.
  std::vector<models::RestoreObjectState> RestoreObjectState{};
  std::optional<int64_t> StartTimeUsecs{};
  // A missing key and a null differ here: the first leaves Unset, the second reads as the first
  // member, kReadyToSchedule.
  StatusRestoreTaskEnum Status = StatusRestoreTaskEnum_Unset;
  std::optional<bool> TargetViewCreated{};
  // Left out when unset, whereas the request always writes its type, so encoding a task that lacks
  // one does not invent kRecoverVMs.
  TypeRestoreTaskEnum Type = TypeRestoreTaskEnum_Unset;
  std::optional<std::string> Username{};
  std::optional<int64_t> ViewBoxId{};
  std::optional<json::RawJson> VirtualDiskRestoreState{};
  std::optional<json::RawJson> VlanParameters{};
  std::optional<models::VmwareRestoreParameters> VmwareParameters{};
};
// Name is the only Always entry, so decoding and encoding again is not an exact round trip: an
// answer with just id 7 comes back as id 7 plus an empty name.
MODELS_RECORD(RestoreTask, Optional("acropolisParameters", &R::AcropolisParameters),
              Optional("applicationParameters", &R::ApplicationParameters),
              Optional("archiveTaskUid", &R::ArchiveTaskUid),
              Optional("cloneViewParameters", &R::CloneViewParameters),
              Optional("continueOnError", &R::ContinueOnError),
              Optional("datastoreId", &R::DatastoreId),
              Optional("deployVmsToCloud", &R::DeployVmsToCloud),
              Optional("endTimeUsecs", &R::EndTimeUsecs), Optional("error", &R::Error),
              Optional("fullViewName", &R::FullViewName),
              Optional("hypervParameters", &R::HypervParameters), Optional("id", &R::Id),
              Optional("mountVolumesState", &R::MountVolumesState), Always("name", &R::Name),
              Optional("newParentId", &R::NewParentId), OmitEmpty("objects", &R::Objects),
              Optional("outlookParameters", &R::OutlookParameters),
              OmitEmpty("restoreObjectState", &R::RestoreObjectState),
              Optional("startTimeUsecs", &R::StartTimeUsecs), OmitEmpty("status", &R::Status),
              Optional("targetViewCreated", &R::TargetViewCreated), OmitEmpty("type", &R::Type),
              Optional("username", &R::Username), Optional("viewBoxId", &R::ViewBoxId),
              Optional("virtualDiskRestoreState", &R::VirtualDiskRestoreState),
              Optional("vlanParameters", &R::VlanParameters),
              Optional("vmwareParameters", &R::VmwareParameters));

}  // namespace models

#endif  // TRELVANE_MODELS_RESTORE_TASK_H_
