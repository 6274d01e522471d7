// Records and enumerations of cluster deployment: the create bodies of the
// three editions, their answer, and the basic cluster information.
#ifndef TRELVANE_MODELS_CLUSTER_H_
#define TRELVANE_MODELS_CLUSTER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/enum.h"
#include "models/record.h"

namespace models {

// Values count from 1 in the order listed, with 0 for Unset, so kCertificateOnly is 2. An unknown
// string, or an answer value that is no string, decodes as the first name. Putting another name in
// front changes that fallback and renumbers the rest.
MODELS_ENUM(AuthenticationTypeEnum, kPasswordOnly, kCertificateOnly, kPasswordAndCertificate);

// Numbered the same way, from kPhysical = 1 to kGoogleCloud = 5. A value outside the list, such as
// 7, is written as "kPhysical".
MODELS_ENUM(ClusterTypeEnum, kPhysical, kVirtualRobo, kMicrosoftCloud, kAmazonCloud, kGoogleCloud);

// An explicit false or 0 is written, while an absent member leaves its key out: EnableEncryption =
// false with RotationPeriod = 90 gives {"enableEncryption":false,"rotationPeriod":90}.
struct EncryptionConfiguration {
  std::optional<bool> EnableEncryption{};
  std::optional<bool> EnableFipsMode{};
  std::optional<int64_t> RotationPeriod{};  // days
};
// Keys are written in the order of this table, not of the struct. The codec sees a record only
// through its table, so a field without an entry here is neither written nor read.
MODELS_RECORD(EncryptionConfiguration, Optional("enableEncryption", &R::EnableEncryption),
              Optional("enableFipsMode", &R::EnableFipsMode),
              Optional("rotationPeriod", &R::RotationPeriod));

struct CloudNetworkConfiguration {
  std::optional<std::string> ClusterGateway{};
  std::optional<std::string> ClusterSubnetMask{};
  // For the lists in this record, absent leaves the key out and an empty list is written as [].
  std::optional<std::vector<std::string>> DnsServers{};
  std::optional<std::vector<std::string>> DomainNames{};
  std::optional<std::vector<std::string>> NtpServers{};
};
MODELS_RECORD(CloudNetworkConfiguration, Optional("clusterGateway", &R::ClusterGateway),
              Optional("clusterSubnetMask", &R::ClusterSubnetMask),
              Optional("dnsServers", &R::DnsServers), Optional("domainNames", &R::DomainNames),
              Optional("ntpServers", &R::NtpServers));

struct CreateCloudClusterParameters {
  std::string ClusterName{};
  // Absent leaves the key out; present with nothing set inside writes "encryptionConfig":{}.
  std::optional<EncryptionConfiguration> EncryptionConfig{};
  std::optional<int64_t> MetadataFaultTolerance{};
  // Held by value and listed as Always, so the key is written as {} even when no setting is filled
  // in.
  CloudNetworkConfiguration NetworkConfig{};
  std::optional<std::vector<std::string>> NodeIps{};  // absent is written as null
};
// Always writes the key whatever the value holds: a default body gives
// {"clusterName":"","networkConfig":{},"nodeIps":null}. A name left unset therefore goes out as ""
// without an error.
MODELS_RECORD(CreateCloudClusterParameters, Always("clusterName", &R::ClusterName),
              Optional("encryptionConfig", &R::EncryptionConfig),
              Optional("metadataFaultTolerance", &R::MetadataFaultTolerance),
              Always("networkConfig", &R::NetworkConfig), Always("nodeIps", &R::NodeIps));

// Network settings of the virtual and the physical edition.
struct NetworkConfiguration {
  std::optional<std::string> ClusterGateway{};
  std::optional<std::string> ClusterSubnetMask{};
  std::optional<std::vector<std::string>> DnsServers{};
  std::optional<std::vector<std::string>> DomainNames{};
  std::optional<std::vector<std::string>> NtpServers{};
  std::optional<std::string> VipHostname{};
  std::optional<std::vector<std::string>> Vips{};
};
// The first five keys repeat those of CloudNetworkConfiguration, but the two tables are separate,
// so a change to a shared key has to be made in both.
MODELS_RECORD(NetworkConfiguration, Optional("clusterGateway", &R::ClusterGateway),
              Optional("clusterSubnetMask", &R::ClusterSubnetMask),
              Optional("dnsServers", &R::DnsServers), Optional("domainNames", &R::DomainNames),
              Optional("ntpServers", &R::NtpServers), Optional("vipHostname", &R::VipHostname),
              Optional("vips", &R::Vips));

// Id 0 is a value of its own: {.NodeId = 0} writes {"nodeId":0}, and an entry with only an address
// writes no nodeId.
struct VirtualNodeConfiguration {
  std::optional<int64_t> NodeId{};
  std::optional<std::string> NodeIp{};
};
MODELS_RECORD(VirtualNodeConfiguration, Optional("nodeId", &R::NodeId),
              Optional("nodeIp", &R::NodeIp));

// Differs from the cloud body in two places: the nodes are records instead of plain address
// strings, and the network settings can also carry VIPs.
struct CreateVirtualClusterParameters {
  std::string ClusterName{};
  std::optional<EncryptionConfiguration> EncryptionConfig{};
  std::optional<int64_t> MetadataFaultTolerance{};
  NetworkConfiguration NetworkConfig{};
  std::optional<std::vector<VirtualNodeConfiguration>> NodeConfigs{};  // absent is written as null
};
MODELS_RECORD(CreateVirtualClusterParameters, Always("clusterName", &R::ClusterName),
              Optional("encryptionConfig", &R::EncryptionConfig),
              Optional("metadataFaultTolerance", &R::MetadataFaultTolerance),
              Always("networkConfig", &R::NetworkConfig), Always("nodeConfigs", &R::NodeConfigs));

// IPMI network settings. `IpmiPassword` is a secret: never log it.
struct IpmiConfiguration {
  std::optional<std::string> IpmiGateway{};
  // Absent and "" differ on the wire: "" is written as "ipmiPassword":"".
  std::optional<std::string> IpmiPassword{};
  std::optional<std::string> IpmiSubnetMask{};
  std::optional<std::string> IpmiUsername{};
};
MODELS_RECORD(IpmiConfiguration, Optional("ipmiGateway", &R::IpmiGateway),
              Optional("ipmiPassword", &R::IpmiPassword),
              Optional("ipmiSubnetMask", &R::IpmiSubnetMask),
              Optional("ipmiUsername", &R::IpmiUsername));

struct PhysicalNodeConfiguration {
  std::optional<int64_t> NodeId{};
  std::optional<std::string> NodeIp{};
  std::optional<std::string> NodeIpmiIp{};
};
MODELS_RECORD(PhysicalNodeConfiguration, Optional("nodeId", &R::NodeId),
              Optional("nodeIp", &R::NodeIp), Optional("nodeIpmiIp", &R::NodeIpmiIp));

struct CreatePhysicalClusterParameters {
  std::string ClusterName{};
  std::optional<EncryptionConfiguration> EncryptionConfig{};
  // Not optional, so a body without IPMI settings still carries "ipmiConfig":{}.
  IpmiConfiguration IpmiConfig{};
  std::optional<int64_t> MetadataFaultTolerance{};
  NetworkConfiguration NetworkConfig{};
  std::optional<std::vector<PhysicalNodeConfiguration>> NodeConfigs{};  // absent is written as null
};
// The place of ipmiConfig, ahead of metadataFaultTolerance, is part of the expected text in
// cluster_test.cc; moving an entry changes the bytes sent.
MODELS_RECORD(CreatePhysicalClusterParameters, Always("clusterName", &R::ClusterName),
              Optional("encryptionConfig", &R::EncryptionConfig),
              Always("ipmiConfig", &R::IpmiConfig),
              Optional("metadataFaultTolerance", &R::MetadataFaultTolerance),
              Always("networkConfig", &R::NetworkConfig), Always("nodeConfigs", &R::NodeConfigs));

// A null in a list of these decodes to a NodeStatus with nothing set, so the other nodes keep
// their positions.
struct NodeStatus {
  std::optional<std::string> ErrorMessage{};
  std::optional<std::string> IpmiIp{};
  std::optional<int64_t> NodeId{};
  std::optional<std::string> NodeIp{};
};
MODELS_RECORD(NodeStatus, Optional("errorMessage", &R::ErrorMessage),
              Optional("ipmiIp", &R::IpmiIp), Optional("nodeId", &R::NodeId),
              Optional("nodeIp", &R::NodeIp));

// Answer of the three create operations.
struct CreateClusterResult {
  // Decoded as a 64-bit integer, so ids above 2^53 stay exact. A quoted, fractional or exponent
  // form such as "12", 1.5 or 1e3 fails the whole decode.
  std::optional<int64_t> ClusterId{};
  std::optional<std::string> ClusterName{};
  std::optional<std::string> ClusterSwVersion{};
  // A plain vector: a key left out, null and [] all read as empty, and the three can't be told
  // apart afterwards.
  std::vector<NodeStatus> HealthyNodes{};
  std::optional<int64_t> IncarnationId{};
  std::optional<std::string> Message{};
  std::vector<NodeStatus> UnhealthyNodes{};
};
MODELS_RECORD(CreateClusterResult, Optional("clusterId", &R::ClusterId),
              Optional("clusterName", &R::ClusterName),
              Optional("clusterSwVersion", &R::ClusterSwVersion),
              OmitEmpty("healthyNodes", &R::HealthyNodes),
              Optional("incarnationId", &R::IncarnationId), Optional("message", &R::Message),
              OmitEmpty("unhealthyNodes", &R::UnhealthyNodes));

// Answer of the basic cluster information query. `Name` is present when the
// answer carries it as a JSON string, even an empty one.
struct BasicClusterInfo {
  // Still Unset after a decode means the key was absent. Null or an unknown name gives 1, so
  // kPasswordOnly alone doesn't prove that the server sent that name.
  AuthenticationTypeEnum AuthenticationType = AuthenticationTypeEnum_Unset;
  std::optional<bool> BannerEnabled{};
  std::optional<std::string> ClusterSoftwareVersion{};
  ClusterTypeEnum ClusterType = ClusterTypeEnum_Unset;
  // Null or no key leaves this absent, while [] gives a present, empty list.
  std::optional<std::vector<std::string>> Domains{};
  std::optional<bool> IdpConfigured{};
  std::optional<bool> IdpTenantExists{};
  std::optional<std::string> LanguageLocale{};
  std::optional<bool> McmMode{};
  std::optional<bool> McmOnPremMode{};
  std::optional<bool> MultiTenancyEnabled{};
  std::optional<std::string> Name{};
};
// The enumerations use OmitEmpty, which drops them at 0, and the other members are optional, so a
// default record encodes to {}.
MODELS_RECORD(BasicClusterInfo, OmitEmpty("authenticationType", &R::AuthenticationType),
              Optional("bannerEnabled", &R::BannerEnabled),
              Optional("clusterSoftwareVersion", &R::ClusterSoftwareVersion),
              OmitEmpty("clusterType", &R::ClusterType), Optional("domains", &R::Domains),
              Optional("idpConfigured", &R::IdpConfigured),
              Optional("idpTenantExists", &R::IdpTenantExists),
              Optional("languageLocale", &R::LanguageLocale), Optional("mcmMode", &R::McmMode),
              Optional("mcmOnPremMode", &R::McmOnPremMode),
              Optional("multiTenancyEnabled", &R::MultiTenancyEnabled), Optional("name", &R::Name));

}  // namespace models

#endif  // TRELVANE_MODELS_CLUSTER_H_
