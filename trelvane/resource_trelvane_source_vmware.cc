/*
 * Registers, reads, updates, unregisters and imports VMware protection sources on a Trelvane
 * cluster as one Terraform resource. The schema function ties the attributes to the validation and
 * to the callbacks, and each callback signs in to the cluster before it does anything there.
 * Create sends the registration, stores the numeric id the cluster gives and ends in the same
 * check that read uses. That check finds a source by its endpoint in the cluster's listing, while
 * update and delete address it by the stored id, so both have to be right in the state. Import
 * fills the state from a source that is already registered and stores its id in the same numeric
 * form.
 */
#include "trelvane/resource_trelvane_source_vmware.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "models/protection_source.h"
#include "tfplugin/log.h"
#include "tfplugin/str.h"
#include "trelvane/callback.h"
#include "trelvane/cause.h"
#include "trelvane/lookup.h"
#include "trelvane/read_back.h"
#include "trelvane/validate.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;
using tfplugin::CallbackResult;

// These texts are the attribute names that configurations and saved states use. The schema, the
// validation and the callbacks all go through the constants, so changing a text here renames the
// attribute for users too.
constexpr char kEndpoint[] = "endpoint";
constexpr char kVmwareType[] = "vmware_type";
constexpr char kUsername[] = "username";
constexpr char kPassword[] = "password";
constexpr char kPasswordWo[] = "password_wo";
constexpr char kPasswordWoVersion[] = "password_wo_version";
constexpr char kEnableSslVerification[] = "enable_ssl_verification";
constexpr char kCaCertificate[] = "ca_certificate";
constexpr char kCapStreams[] = "cap_streams_per_datastore";
constexpr char kNumberOfStreams[] = "number_of_streams";
constexpr char kEnableLatencyThrottling[] = "enable_latency_throttling";
constexpr char kNewTaskLatency[] = "new_task_latency";
constexpr char kActiveTaskLatency[] = "active_task_latency";

// The summary shared by a refused registration and by an accepted one whose id cannot be found, so
// both appear under the same heading and differ in their detail.
constexpr char kRegisterFailed[] = "Failed to register Trelvane protection source";

// The vmware_type texts and the entity type each one sends.
struct VmwareTypeText {
  std::string_view text;
  models::VmwareTypeEnum type;
};
// ValidateSourceVMware lists the texts of these rows by index, 0 to 2. A row added here must be
// added there as well, or its text would be mapped to a type but missing from the list of accepted
// texts.
constexpr VmwareTypeText kVmwareTypes[] = {
    {"VCenter", models::VmwareTypeEnum_kVCenter},
    {"HostSystem", models::VmwareTypeEnum_kHostSystem},
    {"VCloudDirector", models::VmwareTypeEnum_kVCloudDirector},
};

// The entity type for a vmware_type text, compared exactly; any other text
// sends none and leaves the choice to the cluster.
models::VmwareTypeEnum VmwareTypeFor(std::string_view text) {
  // "VCenter" matches the first row and gives VmwareTypeEnum_kVCenter. "vcenter" differs in case,
  // matches no row and falls through to Unset.
  for (const VmwareTypeText& t : kVmwareTypes) {
    if (t.text == text) return t.type;
  }
  return models::VmwareTypeEnum_Unset;
}

// Works on the configuration alone, with no client, and reports only through diags. The rows below
// have to stay in step with what the update callback does.
void ValidateSourceVMware(const tfplugin::Value& config, tfplugin::Diagnostics& diags) {
  WarnUnlessOneOf(
      config, kVmwareType, {kVmwareTypes[0].text, kVmwareTypes[1].text, kVmwareTypes[2].text},
      "the request carries no vmwareType member, so the cluster decides the entity type", diags);
  // Settings of a switch that is off: the update writes fixed values into
  // them, which a configuration that gives others never converges with.
  const std::string streams = absl::StrCat(kSourceDefaultStreams);
  // Both default texts are named variables rather than temporaries, so they are still alive when
  // the loop reads the table, whether its rows copy the text or refer to it.
  const std::string latency = absl::StrCat(kSourceDefaultLatencyMsecs);
  // Each row holds a setting, the switch that governs it, the value the update writes while that
  // switch is off, and that value as text. For example, number_of_streams depends on
  // cap_streams_per_datastore and goes back to kSourceDefaultStreams. If a reset value in the
  // update changes, its row must change too. The certificate row is marked sensitive, as the
  // attribute is in the schema.
  const SwitchedSetting switched[] = {
      {kNumberOfStreams, kCapStreams, tfplugin::Value::Int(kSourceDefaultStreams), streams},
      {kNewTaskLatency, kEnableLatencyThrottling, tfplugin::Value::Int(kSourceDefaultLatencyMsecs),
       latency},
      {kActiveTaskLatency, kEnableLatencyThrottling,
       tfplugin::Value::Int(kSourceDefaultLatencyMsecs), latency},
      {kCaCertificate, kEnableSslVerification, tfplugin::Value::String(""), "an empty text",
       /*sensitive=*/true},
  };
  for (const SwitchedSetting& s : switched) WarnIgnoredWhileOff(config, s, diags);
  // A changed password_wo_version plans an update even without password_wo, but PasswordOf then
  // falls back to password, so the number has no write-only password to go with it.
  WarnVersionWithoutWriteOnly(config, kPasswordWoVersion, kPasswordWo, diags);
}

// The vCenter password to send: password_wo when the configuration gives
// one, else password.
std::string PasswordOf(const tfplugin::ResourceData& d) {
  // An empty password_wo counts as not given, so the choice rests on the text alone. Create and
  // update both ask here, which keeps the order of preference the same for both requests.
  std::string wo = d.GetString(kPasswordWo);
  return wo.empty() ? d.GetString(kPassword) : wo;
}

// The identifier as a source id: base 10, and 0 for a text that is no number.
int64_t SourceId(const tfplugin::ResourceData& d) {
  int64_t id = 0;
  // absl::SimpleAtoi leaves its output unspecified when it fails, so this path returns a literal 0
  // and not id. "812" gives 812, while an empty text, "12a" or a number too large for int64_t
  // gives 0.
  if (!absl::SimpleAtoi(d.Id(), &id)) return 0;
  return id;
}

// The registered VMware sources, with datastores, networks and VM folders in
// their trees.
apihelper::Result<std::vector<models::ProtectionSourceNode>> ListVmwareSources(Client& client) {
  // Both the read check and the search for a missing registration id use this one request, so they
  // look at the same kind of listing. The environment filter asks for VMware sources only.
  return client->ProtectionSources()->ListProtectionSources(
      {.IncludeDatastores = true,
       .IncludeNetworks = true,
       .IncludeVMFolders = true,
       .Environments = {models::EnvironmentListProtectionSourcesEnum_kVMware}});
}

// The first root node known as `endpoint`, or nullptr.
const models::ProtectionSourceNode* FindSource(
    const std::vector<models::ProtectionSourceNode>& nodes, std::string_view endpoint) {
  // The result points into the caller's vector, so that vector must outlive it; the callers keep
  // the listing in a local variable for this reason. If several roots match, the first in the
  // cluster's order wins.
  for (const models::ProtectionSourceNode& node : nodes) {
    if (models::SourceMatches(node, endpoint)) return &node;
  }
  return nullptr;
}

// The identifier of a source whose registration the cluster accepted
// without naming one (`why`: "named no id", or why its answer could not be
// read): the id of the registered source that the listing shows under
// `endpoint`. A failed listing is logged, and so is a listing without the
// source; either is the registration's error, whose detail says what went
// wrong and that the source may be registered.
std::expected<int64_t, tfplugin::CallbackError> RegisteredIdFromListing(
    Client& client, std::string_view endpoint, std::string_view why,
    const tfplugin::ResourceData& d, const tfplugin::Meta& meta) {
  // This text stops in mid-sentence, and each error below finishes it. With "named no id" as
  // `why`, the second one reads: The cluster accepted the registration but named no id, and its
  // listing of VMware sources shows none with an id under "vc1".
  const std::string accepted =
      absl::StrCat("The cluster accepted the registration but ", tfplugin::Sv(why),
                   ", and its listing of VMware sources");
  const std::string may_exist = absl::StrCat(
      " The source may be registered on the cluster without being in Terraform's state: check "
      "the cluster for \"",
      tfplugin::Sv(endpoint), "\", as the next apply cannot register it again while it is.");
  auto nodes = ListVmwareSources(client);
  if (!nodes) {
    // The log gets the error's own text, while the diagnostic gets the description that
    // DescribeCause builds from it.
    LogCallbackError(nodes.error().text(), d, meta);
    return std::unexpected(
        NotFound(kRegisterFailed,
                 absl::StrCat(accepted, " failed (",
                              DescribeCause(nodes.error(), ConfigFromMeta(meta).clusterVip), ").",
                              may_exist),
                 d, meta));
  }
  const models::ProtectionSourceNode* node = FindSource(*nodes, endpoint);
  // No matching root, a root without a ProtectionSource and one without an Id all end the same
  // way, because the state needs an id to hold the source. The order matters: each test makes the
  // next one possible, and together they allow the dereference in the return below.
  if (node == nullptr || !node->ProtectionSource || !node->ProtectionSource->Id) {
    return std::unexpected(NotFound(kRegisterFailed,
                                    absl::StrCat(accepted, " shows none with an id under \"",
                                                 tfplugin::Sv(endpoint), "\".", may_exist),
                                    d, meta));
  }
  return *node->ProtectionSource->Id;
}

// The read callback, and the read that closes a registration
// (`just_registered`): the cluster has just accepted the source, so a
// listing without it keeps it, with a warning.
CallbackResult CheckSource(tfplugin::ResourceData& d, const tfplugin::Meta& meta,
                           bool just_registered) {
  // When create calls this, the id is already set, so a sign-in error here is returned with the id
  // still in d.
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();

  const std::string endpoint = d.GetString(kEndpoint);
  tfplugin::Logf("[INFO] Read Trelvane VMware protection source %s", endpoint);
  const std::string what = "VMware protection source \"" + endpoint + "\"";
  auto nodes = ListVmwareSources(*client);
  if (!nodes) {
    // A failed listing says nothing about the source: forgetting it here
    // would make the next apply register it a second time.
    LogCallbackError(nodes.error().text(), d, meta);
    // This returns before the code that clears the id, so the source stays in the state although
    // it could not be checked.
    return RefreshNotChecked(what, nodes.error(), d, meta);
  }
  // A match on the endpoint is enough. Nothing from the node is copied into d, so a read confirms
  // that the source exists and leaves the attributes as the state has them.
  if (const models::ProtectionSourceNode* node = FindSource(*nodes, endpoint)) {
    // A node may have no ProtectionSource, or one with no name; the log line then shows an empty
    // name.
    tfplugin::Logf("[INFO] Found the VMware protection source %s on trelvane cluster",
                   node->ProtectionSource ? node->ProtectionSource->Name.value_or("") : "");
    return tfplugin::Ok();
  }
  tfplugin::Logf("[INFO] Couldn't find the VMware protection source %s", endpoint);
  // This must come before the id is cleared. Otherwise a source registered a moment ago and not
  // yet listed would drop out of the state, and the next apply would try to register it again.
  if (just_registered) return CreatedButNotListed(what, d.Id());
  // An empty id tells Terraform that the resource is gone, so the next plan proposes to create it.
  d.SetId("");
  return tfplugin::Ok();
}

// The throttling policy of the two switches: a switch that is on sends its
// settings, one that is off sends nothing of its own.
models::ThrottlingPolicyParameters ThrottlingFrom(const tfplugin::ResourceData& d, bool cap_streams,
                                                  bool latency_throttling) {
  // The policy starts with its members unset, and this function only ever sets the two flags to
  // true. With cap_streams on and latency_throttling off, the result has EnforceMaxStreams and
  // MaxConcurrentStreams, while LatencyThresholds and IsEnabled stay unset. A caller that needs an
  // explicit false must write it itself, as the update does.
  models::ThrottlingPolicyParameters policy;
  if (cap_streams) {
    policy.EnforceMaxStreams = true;
    policy.MaxConcurrentStreams = d.GetInt(kNumberOfStreams);
  }
  if (latency_throttling) {
    policy.LatencyThresholds = models::LatencyThresholds{
        .ActiveTaskMsecs = d.GetInt(kActiveTaskLatency), .NewTaskMsecs = d.GetInt(kNewTaskLatency)};
    // IsEnabled belongs to the latency thresholds alone; a policy that only caps streams leaves it
    // unset.
    policy.IsEnabled = true;
  }
  return policy;
}

}  // namespace

// The defaults for the stream and latency settings are the constants that the validation compares
// with and the update writes back, so a configuration that leaves those settings out agrees with
// the state after a switch is turned off. Nothing in the schema marks vmware_type as fixed after
// creation; the update callback enforces that by refusing the change.
tfplugin::Resource resourceTrelvaneSourceVMware() {
  return tfplugin::Resource{
      .schema =
          {
              {kEndpoint,
               Attribute::String().Required().Description(
                   "Specifies the network endpoint of the Protection\n"
                   "\t\t\t\tSource where it is reachable. It could be an URL or hostname or\n"
                   "\t\t\t\tan IP address of the Protection Source\n"
                   "\t\t\t\t\t\t\t  ")},
              {kVmwareType, Attribute::String()
                                .Optional()
                                .Default(std::string(kSourceDefaultVmwareType))
                                .Description("Specifies the VMware entity type")},
              {kUsername, Attribute::String().Required().Description(
                              "Specifies username to access the target source")},
              {kPassword,
               Attribute::String()
                   .Required()
                   .Sensitive()
                   .EnvDefault({"TRELVANE_SOURCE_VMWARE_PASSWORD"}, std::string())
                   .ConflictsWith({kPasswordWo})
                   .Description("Specifies password of the username to access the target source")},
              {kPasswordWo,
               Attribute::String().Optional().Sensitive().WriteOnly().Description(
                   "Specifies password of the username to access the target source, "
                   "write-only: sent to the cluster and never kept in the plan or the state "
                   "(Terraform 1.11 and later). Change password_wo_version to send a new one")},
              {kPasswordWoVersion,
               Attribute::Int().Optional().Description(
                   "A number to change whenever password_wo changes: the change plans an "
                   "update, which sends the new password_wo")},
              {kEnableSslVerification,
               Attribute::Bool().Optional().Default(false).Description(
                   "Specifies whether SSL verification should be performed.")},
              {kCaCertificate, Attribute::String()
                                   .Optional()
                                   .Sensitive()
                                   .Default(std::string())
                                   .Description("The contents of CA certificate")},
              {kCapStreams,
               Attribute::Bool().Optional().Default(false).Description(
                   "Specifies whether datastore streams are configured\n"
                   "\t\t\t\tfor all datastores that are part of the registered entity. If set\n"
                   "\t\t\t\tto true, number of streams from Trelvane cluster to the registered\n"
                   "\t\t\t\tentity will be limited to the value set for number_of_streams. If\n"
                   "\t\t\t\tnot set or set to false, there is no max limit for the number of \n"
                   "\t\t\t\tconcurrent streams.")},
              {kNumberOfStreams,
               Attribute::Int()
                   .Optional()
                   .Default(kSourceDefaultStreams)
                   .Description(
                       "Specifies the limit on the number of streams\n"
                       "\t\t\t\tTrelvane cluster will make concurrently to the datastores\n"
                       "\t\t\t\tof the registered entity. This limit is enforced only when the\n"
                       "\t\t\t\tcap_streams_per_datastore is set to true")},
              {kEnableLatencyThrottling,
               Attribute::Bool().Optional().Default(false).Description(
                   "Indicates whether read operations to the datastores,\n"
                   "\t\t\t\twhich are part of the registered Protection Source, are "
                   "throttled.")},
              {kNewTaskLatency,
               Attribute::Int()
                   .Optional()
                   .Default(kSourceDefaultLatencyMsecs)
                   .Description(
                       "If the latency of a datastore is above this value,\n"
                       "\t\t\t\tthen new backup tasks using the datastore will not be started.")},
              {kActiveTaskLatency,
               Attribute::Int()
                   .Optional()
                   .Default(kSourceDefaultLatencyMsecs)
                   .Description(
                       "If the latency of a datastore is above this value,\n"
                       "\t\t\t\texisting backup tasks using the datastore are throttled.")},
          },
      .create = resourceTrelvaneSourceVMwareCreate,
      .read = resourceTrelvaneSourceVMwareRead,
      .update = resourceTrelvaneSourceVMwareUpdate,
      .del = resourceTrelvaneSourceVMwareDelete,
      .validate = ValidateSourceVMware,
      .import = resourceTrelvaneSourceVMwareImport,
  };
}

// Sets the id only once the cluster has taken the registration and the id is known, so an error
// before that point leaves d without one. After that it hands over to CheckSource, whose result
// becomes the result of create.
CallbackResult resourceTrelvaneSourceVMwareCreate(tfplugin::ResourceData& d,
                                                  const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();

  const std::string endpoint = d.GetString(kEndpoint);
  models::RegisterProtectionSourceParameters body;
  body.Endpoint = endpoint;
  body.Username = d.GetString(kUsername);
  body.Password = PasswordOf(d);
  // With verification off, the member is left out of the registration altogether, and a configured
  // ca_certificate is not sent.
  if (d.GetBool(kEnableSslVerification)) {
    body.SslVerification =
        models::SslVerification{.CaCertificate = d.GetString(kCaCertificate), .IsEnabled = true};
  }
  // With both switches off, the request carries no throttling policy at all, unlike the update,
  // which sends one with both flags false.
  const bool cap_streams = d.GetBool(kCapStreams);
  const bool latency_throttling = d.GetBool(kEnableLatencyThrottling);
  if (cap_streams || latency_throttling)
    body.ThrottlingPolicy = ThrottlingFrom(d, cap_streams, latency_throttling);
  body.VmwareType = VmwareTypeFor(d.GetString(kVmwareType));
  body.Environment = models::EnvironmentRegisterProtectionSourceParametersEnum_kVMware;

  tfplugin::Logf("[INFO] Register VMware protection source %s", endpoint);
  auto registered = (*client)->ProtectionSources()->CreateRegisterProtectionSource(&body);
  // Only an error that the cluster did not accept ends the registration here. An error with
  // accepted() set means the source was registered although the answer is unusable, so the code
  // goes on to look for its id.
  if (!registered && !registered.error().accepted()) {
    return FailedCall(kRegisterFailed, registered.error(), d, meta);
  }

  std::optional<int64_t> id;
  // The answer may be an error, a null pointer or an object without an Id. The tests run in that
  // order before the dereference, and in all three cases id stays empty and the listing is asked.
  if (registered && *registered != nullptr) id = (*registered)->Id;
  if (!id) {
    // The cluster accepted the registration but named no id, or its answer
    // could not be read: take the id from the listing, so that the
    // registered source is not lost to the state.
    std::string why = "named no id";
    // An answer that arrived without an id keeps the wording "named no id". One that could not be
    // read takes its wording from AcceptedButUnreadable, and either text ends up in the detail if
    // the listing does not help.
    if (registered) {
      tfplugin::Logf("[WARN] Registration answer for VMware protection source %s carries no id",
                     endpoint);
    } else {
      why = AcceptedButUnreadable(
          registered.error(),
          absl::StrCat("[WARN] Registration answer for VMware protection source ", endpoint,
                       " could not be read; its id is taken from the listing"),
          d, meta);
    }
    auto listed = RegisteredIdFromListing(*client, endpoint, why, d, meta);
    // The id is still unset here, so the error detail is what tells the user that the source may
    // exist on the cluster.
    if (!listed) return listed.error();
    id = *listed;
  }
  // The id has to be set before the closing check, which passes d.Id() on when the listing does
  // not show the source yet. An id of 812 is stored as "812", which SourceId later turns back into
  // 812.
  d.SetId(std::to_string(*id));
  tfplugin::Logf("[INFO] Successfully registered VMware protection source %s", endpoint);
  return CheckSource(d, meta, /*just_registered=*/true);
}

// Passing false means that a source missing from a successful listing is dropped from the state
// and not kept with a warning.
CallbackResult resourceTrelvaneSourceVMwareRead(tfplugin::ResourceData& d,
                                                const tfplugin::Meta& meta) {
  return CheckSource(d, meta, /*just_registered=*/false);
}

// Sends the connection settings and both switches on every update, not only the attributes that
// changed. The resets written into d along the way come before the request, and partial mode is
// lifted only after the cluster has accepted it.
CallbackResult resourceTrelvaneSourceVMwareUpdate(tfplugin::ResourceData& d,
                                                  const tfplugin::Meta& meta) {
  // Nothing is marked saved: on any error the prior state stays whole.
  d.Partial(true);
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();
  // Refused before anything is sent, so a plan that changes vmware_type together with other
  // attributes applies none of them.
  if (d.HasChange(kVmwareType))
    return tfplugin::Fail("Can't update vmware type of the protection source");

  const std::string endpoint = d.GetString(kEndpoint);
  models::UpdateProtectionSourceParameters body;
  body.Endpoint = endpoint;
  body.Username = d.GetString(kUsername);
  body.Password = PasswordOf(d);

  const bool ssl_verification = d.GetBool(kEnableSslVerification);
  // The flag is sent even when it is false, so that turning verification off reaches the cluster.
  // Create can leave it out because there is no earlier setting to undo.
  body.SslVerification = models::SslVerification{.IsEnabled = ssl_verification};
  if (ssl_verification) {
    body.SslVerification->CaCertificate = d.GetString(kCaCertificate);
  } else {
    // The certificate is not sent while verification is off, and the state gets the empty text
    // that is also the schema default. A configuration without ca_certificate therefore shows no
    // difference afterwards.
    d.Set(kCaCertificate, tfplugin::Value::String(""));
  }

  const bool cap_streams = d.GetBool(kCapStreams);
  const bool latency_throttling = d.GetBool(kEnableLatencyThrottling);
  body.ThrottlingPolicy = ThrottlingFrom(d, cap_streams, latency_throttling);
  // ThrottlingFrom leaves the flag of a switch that is off unset, so both flags are written here
  // with their real values. With cap_streams_per_datastore changed from true to false, the request
  // carries EnforceMaxStreams = false and no stream limit.
  body.ThrottlingPolicy->EnforceMaxStreams = cap_streams;
  body.ThrottlingPolicy->IsEnabled = latency_throttling;
  // A limit that was not sent must not stay in the state as if it applied, so it goes back to the
  // default. The two latency values below are treated the same way under their own switch.
  if (!cap_streams) d.Set(kNumberOfStreams, tfplugin::Value::Int(kSourceDefaultStreams));
  if (!latency_throttling) {
    d.Set(kNewTaskLatency, tfplugin::Value::Int(kSourceDefaultLatencyMsecs));
    d.Set(kActiveTaskLatency, tfplugin::Value::Int(kSourceDefaultLatencyMsecs));
  }

  tfplugin::Logf("[INFO] Update VMware protection source %s", endpoint);
  // The stored id selects the source and the endpoint travels in the body, so a changed endpoint
  // is sent for the same registration.
  auto updated = (*client)->ProtectionSources()->UpdateProtectionSource(SourceId(d), &body);
  if (!updated) {
    return FailedCall("Failed to update VMware protection source", updated.error(), d, meta);
  }
  // Reached only after the cluster accepted the update. The error returns above leave partial mode
  // on, so the resets made through d.Set are not saved for a failed update.
  d.Partial(false);
  return tfplugin::Ok();
}

// Unregisters by the stored id; the endpoint is used only in the log lines. The id in d is not
// cleared here, since Terraform removes a resource from the state once its delete succeeds.
CallbackResult resourceTrelvaneSourceVMwareDelete(tfplugin::ResourceData& d,
                                                  const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();

  const int64_t id = SourceId(d);
  const std::string endpoint = d.GetString(kEndpoint);
  tfplugin::Logf("[INFO] Unregistering the VMware protection source %s", endpoint);
  apihelper::Status unregistered =
      (*client)->ProtectionSources()->DeleteUnregisterProtectionSource(id);
  // A failed status is not reported directly: DeleteOutcome gets it together with the id and
  // decides the result of the callback.
  if (!unregistered) {
    return DeleteOutcome(unregistered, "VMware protection source", id,
                         "Failed to unregister VMware protection source", d, meta);
  }
  tfplugin::Logf("[INFO] Successfully unregistered the VMware protection source %s", endpoint);
  return tfplugin::Ok();
}

// Builds the state from one registered source. Every attribute set here comes from the node that
// was found, so no closing check against the listing follows.
CallbackResult resourceTrelvaneSourceVMwareImport(tfplugin::ResourceData& d,
                                                  const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();
  // For an import, the id holds the text the user gave. It is copied because SetId replaces it at
  // the end.
  const std::string text = d.Id();
  tfplugin::Logf("[INFO] Import VMware protection source %s", text);
  auto node = FindRegisteredSource(*client, text, d, meta);
  if (!node) return node.error();
  const SourceReadBack source = ReadBackSource(*node);
  // The endpoint has to be filled in because later reads look the source up by it and not by the
  // id.
  d.Set(kEndpoint, tfplugin::Value::String(source.endpoint));
  d.Set(kVmwareType, tfplugin::Value::String(source.vmware_type));
  d.Set(kUsername, tfplugin::Value::String(source.username));
  d.Set(kCapStreams, tfplugin::Value::Bool(source.cap_streams_per_datastore));
  d.Set(kNumberOfStreams, tfplugin::Value::Int(source.number_of_streams));
  d.Set(kEnableLatencyThrottling, tfplugin::Value::Bool(source.enable_latency_throttling));
  d.Set(kNewTaskLatency, tfplugin::Value::Int(source.new_task_latency));
  d.Set(kActiveTaskLatency, tfplugin::Value::Int(source.active_task_latency));
  // The password, the certificate check and the certificate are not given
  // back: they stay null, and the first apply takes them from the
  // configuration.
  d.SetId(std::to_string(source.id));
  tfplugin::Logf("[INFO] Imported the VMware protection source %s (id %d)", source.endpoint,
                 source.id);
  return tfplugin::Ok();
}

}  // namespace trelvane
