// Records and enumerations of protection sources: the registration and update
// bodies, and the nodes of a registered source's object tree.
//
// A tree answer is a list of ProtectionSourceNode whose top level is typed;
// the children below it (`Nodes`) stay untyped JSON held in the answer
// (json::RawJson), read by key with ReadChildNode. The password and the CA
// certificate of a registration travel in request bodies only: never log a
// RegisterProtectionSourceParameters, an UpdateProtectionSourceParameters or
// a RegisteredSourceInfo.
#ifndef TRELVANE_MODELS_PROTECTION_SOURCE_H_
#define TRELVANE_MODELS_PROTECTION_SOURCE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_view.h"
#include "json/raw_json.h"
#include "models/enum.h"
#include "models/record.h"

// Every environment a cluster knows, in wire order.
#define MODELS_ALL_ENVIRONMENTS                                                                   \
  kVMware, kHyperV, kSQL, kView, kPuppeteer, kPhysical, kPure, kAzure, kNetapp, kAgent,           \
      kGenericNas, kAcropolis, kPhysicalFiles, kIsilon, kGPFS, kKVM, kAWS, kExchange, kHyperVVSS, \
      kOracle, kGCP, kFlashBlade, kAWSNative, kVCD, kO365, kO365Outlook, kHyperFlex, kGCPNative,  \
      kAzureNative, kKubernetes
// The environments a source listing can filter on, in wire order.
#define MODELS_SOURCE_LIST_ENVIRONMENTS                                                          \
  kVMware, kSQL, kView, kPuppeteer, kPhysical, kPure, kNetapp, kGenericNas, kHyperV, kAcropolis, \
      kAzure

namespace models {

MODELS_ENUM(EnvironmentRegisterProtectionSourceParametersEnum, MODELS_ALL_ENVIRONMENTS);
MODELS_ENUM(EnvironmentEnum, MODELS_ALL_ENVIRONMENTS);
MODELS_ENUM(EnvironmentConnectorParametersEnum, MODELS_ALL_ENVIRONMENTS);
MODELS_ENUM(EnvironmentRegisteredSourceInfoEnum, MODELS_ALL_ENVIRONMENTS);

MODELS_ENUM(EnvironmentListProtectionSourcesEnum, MODELS_SOURCE_LIST_ENVIRONMENTS);
MODELS_ENUM(EnvironmentListProtectionSourcesRootNodesEnum, MODELS_SOURCE_LIST_ENVIRONMENTS);

// The VMware entity type.
MODELS_ENUM(VmwareTypeEnum, kVCenter, kFolder, kDatacenter, kComputeResource,
            kClusterComputeResource, kResourcePool, kDatastore, kHostSystem, kVirtualMachine,
            kVirtualApp, kStandaloneHost, kStoragePod, kNetwork, kDistributedVirtualPortgroup,
            kTagCategory, kTag, kOpaqueNetwork, kVCloudDirector, kOrganization, kVirtualDatacenter,
            kCatalog, kOrgMetadata, kStoragePolicy);

// VMware entity types a listing can leave out of the tree.
MODELS_ENUM(ExcludeTypeEnum, kVCenter, kFolder, kDatacenter, kComputeResource,
            kClusterComputeResource, kResourcePool, kDatastore, kHostSystem, kVirtualMachine,
            kVirtualApp, kStandaloneHost, kStoragePod, kNetwork, kDistributedVirtualPortgroup,
            kTagCategory, kTag);

MODELS_ENUM(ExcludeOffice365TypeEnum, kDomain, kOutlook, kMailbox);
MODELS_ENUM(Office365TypeEnum, kDomain, kOutlook, kMailbox);

MODELS_ENUM(HostTypeRegisterProtectionSourceParametersEnum, kLinux, kWindows, kAix, kSolaris,
            kSapHana, kOther);
MODELS_ENUM(HostTypeUpdateProtectionSourceParametersEnum, kLinux, kWindows, kAix, kSolaris,
            kSapHana, kOther);

MODELS_ENUM(HypervTypeEnum, kSCVMMServer, kStandaloneHost, kStandaloneCluster, kHostGroup,
            kHypervHost, kHostCluster, kVirtualMachine, kNetwork, kDatastore, kTag,
            kCustomProperty);
MODELS_ENUM(KubernetesTypeEnum, kCluster, kNamespace, kService);
MODELS_ENUM(NetappTypeEnum, kCluster, kVserver, kVolume);
MODELS_ENUM(PhysicalTypeEnum, kGroup, kHost, kWindowsCluster, kOracleRACCluster, kOracleAPCluster);
MODELS_ENUM(PureTypeEnum, kStorageArray, kVolume);

MODELS_ENUM(AuthenticationStatusEnum, kPending, kScheduled, kFinished, kRefreshInProgress);

// Credentials of other kinds of source. The provider never fills them; their
// type members (`AwsType`, `NasProtocol`, …) keep the cluster's wire text.

struct AwsCredentials {
  std::optional<std::string> AccessKey{};
  std::optional<std::string> AmazonResourceName{};
  std::optional<std::string> AwsType{};
  std::optional<std::string> SecretAccessKey{};
};
MODELS_RECORD(AwsCredentials, Optional("accessKey", &R::AccessKey),
              Optional("amazonResourceName", &R::AmazonResourceName),
              Optional("awsType", &R::AwsType), Optional("secretAccessKey", &R::SecretAccessKey));

struct AzureCredentials {
  std::optional<std::string> ApplicationId{};
  std::optional<std::string> ApplicationKey{};
  std::optional<std::string> AzureType{};
  std::optional<std::string> SubscriptionId{};
  std::optional<std::string> SubscriptionType{};
  std::optional<std::string> TenantId{};
};
MODELS_RECORD(AzureCredentials, Optional("applicationId", &R::ApplicationId),
              Optional("applicationKey", &R::ApplicationKey), Optional("azureType", &R::AzureType),
              Optional("subscriptionId", &R::SubscriptionId),
              Optional("subscriptionType", &R::SubscriptionType),
              Optional("tenantId", &R::TenantId));

struct GcpCredentials {
  std::optional<std::string> ClientEmailAddress{};
  std::optional<std::string> ClientPrivateKey{};
  std::optional<std::string> GcpType{};
  std::optional<std::string> ProjectId{};
  std::optional<std::string> VpcNetwork{};
  std::optional<std::string> VpcSubnetwork{};
};
MODELS_RECORD(GcpCredentials, Optional("clientEmailAddress", &R::ClientEmailAddress),
              Optional("clientPrivateKey", &R::ClientPrivateKey), Optional("gcpType", &R::GcpType),
              Optional("projectId", &R::ProjectId), Optional("vpcNetwork", &R::VpcNetwork),
              Optional("vpcSubnetwork", &R::VpcSubnetwork));

struct KubernetesCredentials {
  std::optional<std::string> ClientPrivateKey{};
};
MODELS_RECORD(KubernetesCredentials, Optional("clientPrivateKey", &R::ClientPrivateKey));

struct NasMountCredentialParams {
  std::optional<std::string> Domain{};
  std::optional<std::string> NasProtocol{};
  std::optional<std::string> NasType{};
  std::optional<std::string> Password{};
  std::optional<bool> SkipValidation{};
  std::optional<std::string> Username{};
};
MODELS_RECORD(NasMountCredentialParams, Optional("domain", &R::Domain),
              Optional("nasProtocol", &R::NasProtocol), Optional("nasType", &R::NasType),
              Optional("password", &R::Password), Optional("skipValidation", &R::SkipValidation),
              Optional("username", &R::Username));

struct Office365Credentials {
  std::optional<std::string> ClientId{};
  std::optional<std::string> ClientSecret{};
  std::optional<std::string> GrantType{};
  std::optional<std::string> Scope{};
};
MODELS_RECORD(Office365Credentials, Optional("clientId", &R::ClientId),
              Optional("clientSecret", &R::ClientSecret), Optional("grantType", &R::GrantType),
              Optional("scope", &R::Scope));

// Whether the cluster verifies the source's TLS certificate. `CaCertificate`
// is a secret of the configuration: never log it.
struct SslVerification {
  std::optional<std::string> CaCertificate{};
  std::optional<bool> IsEnabled{};
};
MODELS_RECORD(SslVerification, Optional("caCertificate", &R::CaCertificate),
              Optional("isEnabled", &R::IsEnabled));

// Datastore latencies, in milliseconds, above which backup tasks are held back.
struct LatencyThresholds {
  std::optional<int64_t> ActiveTaskMsecs{};  // running tasks are throttled
  std::optional<int64_t> NewTaskMsecs{};     // new tasks are not started
};
MODELS_RECORD(LatencyThresholds, Optional("activeTaskMsecs", &R::ActiveTaskMsecs),
              Optional("newTaskMsecs", &R::NewTaskMsecs));

// Limits on the cluster's load on the source's datastores.
struct ThrottlingPolicyParameters {
  std::optional<bool> EnforceMaxStreams{};  // cap the concurrent streams per datastore
  std::optional<bool> IsEnabled{};          // latency throttling
  std::optional<models::LatencyThresholds> LatencyThresholds{};
  std::optional<int64_t> MaxConcurrentStreams{};  // the cap, used when EnforceMaxStreams
};
MODELS_RECORD(ThrottlingPolicyParameters, Optional("enforceMaxStreams", &R::EnforceMaxStreams),
              Optional("isEnabled", &R::IsEnabled),
              Optional("latencyThresholds", &R::LatencyThresholds),
              Optional("maxConcurrentStreams", &R::MaxConcurrentStreams));

// A throttling policy for one datastore, replacing the source-wide one.
struct ThrottlingPolicyOverride {
  std::optional<int64_t> DatastoreId{};
  std::optional<std::string> DatastoreName{};
  std::optional<ThrottlingPolicyParameters> ThrottlingPolicy{};
};
MODELS_RECORD(ThrottlingPolicyOverride, Optional("datastoreId", &R::DatastoreId),
              Optional("datastoreName", &R::DatastoreName),
              Optional("throttlingPolicy", &R::ThrottlingPolicy));

// Body of the registration. `Password` and the certificate inside
// `SslVerification` are secrets.
struct RegisterProtectionSourceParameters {
  std::optional<std::string> AgentEndpoint{};
  std::optional<models::AwsCredentials> AwsCredentials{};
  std::optional<models::AzureCredentials> AzureCredentials{};
  std::optional<std::string> Endpoint{};
  EnvironmentRegisterProtectionSourceParametersEnum Environment =
      EnvironmentRegisterProtectionSourceParametersEnum_Unset;
  std::optional<bool> ForceRegister{};
  std::optional<models::GcpCredentials> GcpCredentials{};
  HostTypeRegisterProtectionSourceParametersEnum HostType =
      HostTypeRegisterProtectionSourceParametersEnum_Unset;
  HypervTypeEnum HyperVType = HypervTypeEnum_Unset;
  std::optional<models::KubernetesCredentials> KubernetesCredentials{};
  KubernetesTypeEnum KubernetesType = KubernetesTypeEnum_Unset;
  std::optional<NasMountCredentialParams> NasMountCredentials{};
  NetappTypeEnum NetappType = NetappTypeEnum_Unset;
  std::optional<models::Office365Credentials> Office365Credentials{};
  Office365TypeEnum Office365Type = Office365TypeEnum_Unset;
  std::optional<std::string> Password{};
  PhysicalTypeEnum PhysicalType = PhysicalTypeEnum_Unset;
  PureTypeEnum PureType = PureTypeEnum_Unset;
  std::optional<bool> SourceSideDedupEnabled{};
  std::optional<models::SslVerification> SslVerification{};
  std::optional<ThrottlingPolicyParameters> ThrottlingPolicy{};
  std::vector<ThrottlingPolicyOverride> ThrottlingPolicyOverrides{};
  std::optional<std::string> Username{};
  VmwareTypeEnum VmwareType = VmwareTypeEnum_Unset;
};
MODELS_RECORD(RegisterProtectionSourceParameters, Optional("agentEndpoint", &R::AgentEndpoint),
              Optional("awsCredentials", &R::AwsCredentials),
              Optional("azureCredentials", &R::AzureCredentials),
              Optional("endpoint", &R::Endpoint), OmitEmpty("environment", &R::Environment),
              Optional("forceRegister", &R::ForceRegister),
              Optional("gcpCredentials", &R::GcpCredentials), OmitEmpty("hostType", &R::HostType),
              OmitEmpty("hyperVType", &R::HyperVType),
              Optional("kubernetesCredentials", &R::KubernetesCredentials),
              OmitEmpty("kubernetesType", &R::KubernetesType),
              Optional("nasMountCredentials", &R::NasMountCredentials),
              OmitEmpty("netappType", &R::NetappType),
              Optional("office365Credentials", &R::Office365Credentials),
              OmitEmpty("office365Type", &R::Office365Type), Optional("password", &R::Password),
              OmitEmpty("physicalType", &R::PhysicalType), OmitEmpty("pureType", &R::PureType),
              Optional("sourceSideDedupEnabled", &R::SourceSideDedupEnabled),
              Optional("sslVerification", &R::SslVerification),
              Optional("throttlingPolicy", &R::ThrottlingPolicy),
              OmitEmpty("throttlingPolicyOverrides", &R::ThrottlingPolicyOverrides),
              Optional("username", &R::Username), OmitEmpty("vmwareType", &R::VmwareType));

// Body of the update of a registration. It has no environment and no entity
// type: those of a registration cannot change.
struct UpdateProtectionSourceParameters {
  std::optional<std::string> AgentEndpoint{};
  std::optional<models::AwsCredentials> AwsCredentials{};
  std::optional<models::AzureCredentials> AzureCredentials{};
  std::optional<std::string> Endpoint{};
  std::optional<bool> ForceRegister{};
  std::optional<models::GcpCredentials> GcpCredentials{};
  HostTypeUpdateProtectionSourceParametersEnum HostType =
      HostTypeUpdateProtectionSourceParametersEnum_Unset;
  std::optional<models::KubernetesCredentials> KubernetesCredentials{};
  std::optional<int64_t> MinimumFreeSpaceGB{};
  std::optional<NasMountCredentialParams> NasMountCredentials{};
  std::optional<models::Office365Credentials> Office365Credentials{};
  std::optional<std::string> Password{};
  std::optional<bool> SourceSideDedupEnabled{};
  std::optional<models::SslVerification> SslVerification{};
  std::optional<ThrottlingPolicyParameters> ThrottlingPolicy{};
  std::vector<ThrottlingPolicyOverride> ThrottlingPolicyOverrides{};
  std::optional<std::string> Username{};
};
MODELS_RECORD(UpdateProtectionSourceParameters, Optional("agentEndpoint", &R::AgentEndpoint),
              Optional("awsCredentials", &R::AwsCredentials),
              Optional("azureCredentials", &R::AzureCredentials),
              Optional("endpoint", &R::Endpoint), Optional("forceRegister", &R::ForceRegister),
              Optional("gcpCredentials", &R::GcpCredentials), OmitEmpty("hostType", &R::HostType),
              Optional("kubernetesCredentials", &R::KubernetesCredentials),
              Optional("minimumFreeSpaceGB", &R::MinimumFreeSpaceGB),
              Optional("nasMountCredentials", &R::NasMountCredentials),
              Optional("office365Credentials", &R::Office365Credentials),
              Optional("password", &R::Password),
              Optional("sourceSideDedupEnabled", &R::SourceSideDedupEnabled),
              Optional("sslVerification", &R::SslVerification),
              Optional("throttlingPolicy", &R::ThrottlingPolicy),
              OmitEmpty("throttlingPolicyOverrides", &R::ThrottlingPolicyOverrides),
              Optional("username", &R::Username));

// Capacity and free space of a VMware datastore, in bytes.
struct DatastoreInfo {
  std::optional<int64_t> Capacity{};
  std::optional<int64_t> FreeSpace{};
};
MODELS_RECORD(DatastoreInfo, Optional("capacity", &R::Capacity),
              Optional("freeSpace", &R::FreeSpace));

// How vCenter itself names a VMware object.
struct VmwareObjectId {
  std::optional<std::string> MorItem{};
  std::optional<std::string> MorType{};
  std::optional<std::string> Uuid{};
};
MODELS_RECORD(VmwareObjectId, Optional("morItem", &R::MorItem), Optional("morType", &R::MorType),
              Optional("uuid", &R::Uuid));

// VMware details of an object. The members whose records and enumerations
// are left to the cluster stay untyped JSON or keep their wire text.
struct VmwareProtectionSource {
  std::optional<int64_t> AgentId{};
  std::optional<json::RawJson> Agents{};
  std::optional<std::string> ConnectionState{};
  std::optional<models::DatastoreInfo> DatastoreInfo{};
  std::optional<std::string> FolderType{};
  std::optional<bool> HasPersistentAgent{};
  std::optional<std::string> HostType{};
  std::optional<VmwareObjectId> Id{};
  std::optional<bool> IsVmTemplate{};
  std::optional<std::string> Name{};
  std::optional<json::RawJson> TagAttributes{};
  std::optional<std::string> ToolsRunningStatus{};
  VmwareTypeEnum Type = VmwareTypeEnum_Unset;
  std::optional<json::RawJson> VCloudDirectorInfo{};
  std::optional<json::RawJson> VirtualDisks{};
};
MODELS_RECORD(VmwareProtectionSource, Optional("agentId", &R::AgentId),
              Optional("agents", &R::Agents), Optional("connectionState", &R::ConnectionState),
              Optional("datastoreInfo", &R::DatastoreInfo), Optional("folderType", &R::FolderType),
              Optional("hasPersistentAgent", &R::HasPersistentAgent),
              Optional("hostType", &R::HostType), Optional("id", &R::Id),
              Optional("isVmTemplate", &R::IsVmTemplate), Optional("name", &R::Name),
              Optional("tagAttributes", &R::TagAttributes),
              Optional("toolsRunningStatus", &R::ToolsRunningStatus), OmitEmpty("type", &R::Type),
              Optional("vCloudDirectorInfo", &R::VCloudDirectorInfo),
              Optional("virtualDisks", &R::VirtualDisks));

// The object a node stands for. Only the member of the object's own
// environment is present; the records of the other environments stay untyped.
struct ProtectionSource {
  std::optional<json::RawJson> AcropolisProtectionSource{};
  std::optional<json::RawJson> AdProtectionSource{};
  std::optional<json::RawJson> AwsProtectionSource{};
  std::optional<json::RawJson> AzureProtectionSource{};
  EnvironmentEnum Environment = EnvironmentEnum_Unset;
  std::optional<json::RawJson> FlashBladeProtectionSource{};
  std::optional<json::RawJson> GcpProtectionSource{};
  std::optional<json::RawJson> GpfsProtectionSource{};
  std::optional<json::RawJson> HyperFlexProtectionSource{};
  std::optional<json::RawJson> HypervProtectionSource{};
  std::optional<int64_t> Id{};
  std::optional<json::RawJson> IsilonProtectionSource{};
  std::optional<json::RawJson> KubernetesProtectionSource{};
  std::optional<json::RawJson> KvmProtectionSource{};
  std::optional<std::string> Name{};
  std::optional<json::RawJson> NasProtectionSource{};
  std::optional<json::RawJson> NetappProtectionSource{};
  std::optional<json::RawJson> Office365ProtectionSource{};
  std::optional<json::RawJson> OracleProtectionSource{};
  std::optional<int64_t> ParentId{};
  std::optional<json::RawJson> PhysicalProtectionSource{};
  std::optional<json::RawJson> PureProtectionSource{};
  std::optional<json::RawJson> SqlProtectionSource{};
  std::optional<json::RawJson> ViewProtectionSource{};
  std::optional<VmwareProtectionSource> VmWareProtectionSource{};
};
MODELS_RECORD(ProtectionSource,
              Optional("acropolisProtectionSource", &R::AcropolisProtectionSource),
              Optional("adProtectionSource", &R::AdProtectionSource),
              Optional("awsProtectionSource", &R::AwsProtectionSource),
              Optional("azureProtectionSource", &R::AzureProtectionSource),
              OmitEmpty("environment", &R::Environment),
              Optional("flashBladeProtectionSource", &R::FlashBladeProtectionSource),
              Optional("gcpProtectionSource", &R::GcpProtectionSource),
              Optional("gpfsProtectionSource", &R::GpfsProtectionSource),
              Optional("hyperFlexProtectionSource", &R::HyperFlexProtectionSource),
              Optional("hypervProtectionSource", &R::HypervProtectionSource),
              Optional("id", &R::Id),
              Optional("isilonProtectionSource", &R::IsilonProtectionSource),
              Optional("kubernetesProtectionSource", &R::KubernetesProtectionSource),
              Optional("kvmProtectionSource", &R::KvmProtectionSource), Optional("name", &R::Name),
              Optional("nasProtectionSource", &R::NasProtectionSource),
              Optional("netappProtectionSource", &R::NetappProtectionSource),
              Optional("office365ProtectionSource", &R::Office365ProtectionSource),
              Optional("oracleProtectionSource", &R::OracleProtectionSource),
              Optional("parentId", &R::ParentId),
              Optional("physicalProtectionSource", &R::PhysicalProtectionSource),
              Optional("pureProtectionSource", &R::PureProtectionSource),
              Optional("sqlProtectionSource", &R::SqlProtectionSource),
              Optional("viewProtectionSource", &R::ViewProtectionSource),
              Optional("vmWareProtectionSource", &R::VmWareProtectionSource));

// How the cluster reaches a registered source.
struct ConnectorParameters {
  std::optional<std::string> Endpoint{};  // as given at registration
  EnvironmentConnectorParametersEnum Environment = EnvironmentConnectorParametersEnum_Unset;
  std::optional<int64_t> Id{};
  std::optional<int64_t> Version{};
};
MODELS_RECORD(ConnectorParameters, Optional("endpoint", &R::Endpoint),
              OmitEmpty("environment", &R::Environment), Optional("id", &R::Id),
              Optional("version", &R::Version));

// Registration details of a registered root source. `Password` is a secret.
struct RegisteredSourceInfo {
  std::optional<ConnectorParameters> AccessInfo{};
  std::optional<std::string> AuthenticationErrorMessage{};
  AuthenticationStatusEnum AuthenticationStatus = AuthenticationStatusEnum_Unset;
  std::optional<std::vector<EnvironmentRegisteredSourceInfoEnum>> Environments{};
  std::optional<bool> IsDbAuthenticated{};
  std::optional<int64_t> MinimumFreeSpaceGB{};
  std::optional<NasMountCredentialParams> NasMountCredentials{};
  std::optional<std::string> Password{};
  std::optional<std::string> RefreshErrorMessage{};
  std::optional<int64_t> RefreshTimeUsecs{};
  std::optional<int64_t> RegistrationTimeUsecs{};
  std::optional<ThrottlingPolicyParameters> ThrottlingPolicy{};
  std::vector<ThrottlingPolicyOverride> ThrottlingPolicyOverrides{};
  std::optional<bool> UseVmBiosUuid{};
  std::optional<std::string> Username{};
  std::optional<std::vector<std::string>> WarningMessages{};
};
MODELS_RECORD(RegisteredSourceInfo, Optional("accessInfo", &R::AccessInfo),
              Optional("authenticationErrorMessage", &R::AuthenticationErrorMessage),
              OmitEmpty("authenticationStatus", &R::AuthenticationStatus),
              Optional("environments", &R::Environments),
              Optional("isDbAuthenticated", &R::IsDbAuthenticated),
              Optional("minimumFreeSpaceGB", &R::MinimumFreeSpaceGB),
              Optional("nasMountCredentials", &R::NasMountCredentials),
              Optional("password", &R::Password),
              Optional("refreshErrorMessage", &R::RefreshErrorMessage),
              Optional("refreshTimeUsecs", &R::RefreshTimeUsecs),
              Optional("registrationTimeUsecs", &R::RegistrationTimeUsecs),
              Optional("throttlingPolicy", &R::ThrottlingPolicy),
              OmitEmpty("throttlingPolicyOverrides", &R::ThrottlingPolicyOverrides),
              Optional("useVmBiosUuid", &R::UseVmBiosUuid), Optional("username", &R::Username),
              Optional("warningMessages", &R::WarningMessages));

// Who may see an object. The member records are left to the cluster.
struct EntityPermissionInformation {
  std::optional<int64_t> EntityId{};
  std::optional<json::RawJson> Groups{};
  std::optional<json::RawJson> Tenant{};
  std::optional<json::RawJson> Users{};
};
MODELS_RECORD(EntityPermissionInformation, Optional("entityId", &R::EntityId),
              Optional("groups", &R::Groups), Optional("tenant", &R::Tenant),
              Optional("users", &R::Users));

// Counts and sizes of the protected or unprotected objects below a node.
struct AggregatedSubtreeInfo {
  std::optional<std::string> Environment{};  // wire text, e.g. "kVMware"
  std::optional<int64_t> LeavesCount{};
  std::optional<int64_t> TotalLogicalSize{};
};
MODELS_RECORD(AggregatedSubtreeInfo, Optional("environment", &R::Environment),
              Optional("leavesCount", &R::LeavesCount),
              Optional("totalLogicalSize", &R::TotalLogicalSize));

// One node of a source tree. `Nodes` holds the children, untyped objects of
// the same shape, inside the answer; read them with ReadChildNode.
struct ProtectionSourceNode {
  std::optional<std::vector<json::RawJson>> ApplicationNodes{};
  std::optional<EntityPermissionInformation> EntityPermissionInfo{};
  std::optional<int64_t> LogicalSize{};  // bytes
  std::optional<std::vector<json::RawJson>> Nodes{};
  std::vector<AggregatedSubtreeInfo> ProtectedSourcesSummary{};
  std::optional<models::ProtectionSource> ProtectionSource{};
  std::optional<RegisteredSourceInfo> RegistrationInfo{};  // on registered root sources
  std::vector<AggregatedSubtreeInfo> UnprotectedSourcesSummary{};
};
MODELS_RECORD(ProtectionSourceNode, Optional("applicationNodes", &R::ApplicationNodes),
              Optional("entityPermissionInfo", &R::EntityPermissionInfo),
              Optional("logicalSize", &R::LogicalSize), Optional("nodes", &R::Nodes),
              OmitEmpty("protectedSourcesSummary", &R::ProtectedSourcesSummary),
              Optional("protectionSource", &R::ProtectionSource),
              Optional("registrationInfo", &R::RegistrationInfo),
              OmitEmpty("unprotectedSourcesSummary", &R::UnprotectedSourcesSummary));

// What a reader takes out of an untyped child node: its object's `name` and
// `id` and its own children. Every part is looked up by exact key and is
// absent when missing or of another JSON kind.
struct ChildNode {
  // Points into the answer, or into the reader's scratch text when the name
  // is written with escapes.
  std::optional<std::string_view> Name;
  // An integer literal reads exactly (all 64 bits); a number with a fraction
  // or an exponent (1234.0, 1.2e3) is truncated toward zero. A number outside
  // the 64-bit range is absent.
  std::optional<int64_t> Id;
  std::optional<json::JsonView> Nodes;  // the children (an array), in the same answer
};

// Reads `node` (an element of a `nodes` list) without parsing it; `scratch`
// must outlive the use of Name. The first member with each key counts. A
// value that is not an object gives an empty ChildNode. Never fails and never
// throws.
ChildNode ReadChildNode(json::JsonView node, std::string& scratch);
inline ChildNode ReadChildNode(const json::RawJson& node, std::string& scratch) {
  return ReadChildNode(node.view(), scratch);
}

// Reads the elements of a `nodes` list one after another, as ReadChildNode
// reads each. For a list held as text each element is scanned once: where it
// ends is found as it is read. Valid while the list's json::RawJson lives.
class ChildNodeReader {
 public:
  explicit ChildNodeReader(json::JsonView list);

  // Reads the next element into `out` (Name may point into `scratch`);
  // false after the last one.
  bool Next(ChildNode& out, std::string& scratch);

 private:
  json::JsonView list_;
  const char* next_ = nullptr;  // text: where the next element begins
  simdjson::dom::array::iterator it_{};
  simdjson::dom::array::iterator end_{};
};

// Whether a root node is the source known as `name_or_endpoint`: the name of
// its object, or else the endpoint of its registration, equals the text
// (whole text, with case). A node without registration details can match by
// name only.
bool SourceMatches(const ProtectionSourceNode& node, std::string_view name_or_endpoint);

}  // namespace models

#endif  // TRELVANE_MODELS_PROTECTION_SOURCE_H_
