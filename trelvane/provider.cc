/*
 * Builds the definition that the plug-in framework serves: the settings of the provider block, the
 * tables of resource and data source types, and the callbacks that check and read the block.
 * Building it also installs the cancel check of the HTTP client, so that a Stop from the host
 * reaches requests made later by the resource callbacks. When the host configures the provider,
 * the checks run first and providerConfigure then copies the settings into a Config. That Config
 * travels as the meta value to the callbacks in the tables; nothing here contacts a cluster.
 */
#include "trelvane/provider.h"

#include "tfplugin/clock.h"
#include "trelvane/data_sources.h"
#include "trelvane/resource_trelvane_cloud_edition_cluster.h"
#include "trelvane/resource_trelvane_job_run.h"
#include "trelvane/resource_trelvane_job_vmware.h"
#include "trelvane/resource_trelvane_physical_edition_cluster.h"
#include "trelvane/resource_trelvane_restore_vmware_vm.h"
#include "trelvane/resource_trelvane_source_vmware.h"
#include "trelvane/resource_trelvane_virtual_edition_cluster.h"
#include "trelvane/settings.h"
#include "unirest/unirest.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;

// The host's Stop ends the requests in flight, as it ends the waits: a
// cluster that answers slowly or not at all must not hold the host after
// Ctrl-C. Requests made after the Stop fail before anything is sent.
bool StopRequested() { return tfplugin::GetClock().Stopped(); }

}  // namespace

tfplugin::ProviderDef Provider() {
  // StopRequested asks for the clock anew at each call, so the check follows whatever clock is
  // current when a request runs. Calling Provider again, as the tests do, installs the same
  // function once more and changes nothing.
  unirest::SetCancelCheck(&StopRequested);
  tfplugin::ProviderDef def;
  // Required together with EnvDefault does not force the setting into the block: the host sees it
  // as optional, and a missing value comes from the variable or else is "". An address given
  // nowhere therefore passes the schema and is reported by ValidateProviderSettings as empty. The
  // domain has a fixed default and no variable.
  def.schema = {
      {"cluster_vip", Attribute::String()
                          .Required()
                          .EnvDefault({kClusterVipVariable}, std::string())
                          .Description("IP or hostname of Trelvane cluster node")},
      {"cluster_username", Attribute::String()
                               .Required()
                               .EnvDefault({kClusterUsernameVariable}, std::string())
                               .Description("Trelvane cluster username")},
      {"cluster_password", Attribute::String()
                               .Required()
                               .Sensitive()
                               .EnvDefault({kClusterPasswordVariable}, std::string())
                               .Description("Trelvane cluster password")},
      {"cluster_domain", Attribute::String()
                             .Optional()
                             .Default(std::string("LOCAL"))
                             .Description("The domain name of trelvane user")},
  };

  // Resource types, one line each: {"<type name>", <builder>()}.
  def.resources = {
      {"trelvane_cloud_edition_cluster", resourceTrelvaneCloudEditionCluster()},
      {"trelvane_virtual_edition_cluster", resourceTrelvaneVirtualEditionCluster()},
      {"trelvane_physical_edition_cluster", resourceTrelvanePhysicalEditionCluster()},
      {"trelvane_source_vmware", resourceTrelvaneSourceVMware()},
      {"trelvane_job_run",
       tfplugin::Resource{
           .schema =
               {
                   {kJobRunName, Attribute::String().Required().ForceNew().Description(
                                     "Specifies the name of the Protection Job")},
                   {kJobRunRunType, Attribute::String()
                                        .Optional()
                                        .Default(std::string("Regular"))
                                        .Description("Specifies the type of backup")},
                   {kJobRunState,
                    Attribute::String()
                        .Optional()
                        .Default(std::string("start"))
                        .Description("Specifies whether to start or stop a protection job run")},
                   {kJobRunOperationTimeout,
                    Attribute::Int()
                        .Optional()
                        .Default(int64_t{120})
                        .Description("Specifies the time to wait in minutes for the protection job "
                                     "run\n\t\t\t\t to complete "
                                     "the run or stop the run")},
                   {kJobRunTimestamp, Attribute::String().Required().Description(
                                          "Specifies the current timestamp to trigger starting or "
                                          "stopping a job run")},
               },
           .create = resourceTrelvaneJobRunCreate,
           .read = resourceTrelvaneJobRunRead,
           .update = resourceTrelvaneJobRunUpdate,
           .del = resourceTrelvaneJobRunDelete,
           .validate = validateTrelvaneJobRun,
           .no_import = kJobRunNoImport,
       }},
      {"trelvane_restore_vmware_vm", resourceTrelvaneRestoreVMwareVM()},
      {"trelvane_job_vmware", resourceTrelvaneJobVMware()},
  };

  // Data sources, one line each: {"<type name>", <builder>()}.
  def.data_sources = {
      {"trelvane_protection_policy", dataSourceTrelvaneProtectionPolicy()},
      {"trelvane_storage_domain", dataSourceTrelvaneStorageDomain()},
      {"trelvane_source_vmware", dataSourceTrelvaneSourceVMware()},
      {"trelvane_job_vmware", dataSourceTrelvaneJobVMware()},
      {"trelvane_job_runs", dataSourceTrelvaneJobRuns()},
      {"trelvane_vmware_vm_snapshots", dataSourceTrelvaneVMwareVMSnapshots()},
      {"trelvane_cluster", dataSourceTrelvaneCluster()},
  };

  def.configure = providerConfigure;
  // Called for the block as written when the host validates, and again before configure with the
  // values of the environment filled in. A bad TRELVANE_IP is thus reported at the second call.
  def.validate = ValidateProviderSettings;
  return def;
}

std::pair<tfplugin::Meta, tfplugin::CallbackResult> providerConfigure(tfplugin::ResourceData& d) {
  // Designated initializers have to follow the order in which Config declares its fields;
  // reordering the struct means reordering these lines too.
  Config config{
      .clusterVip = d.GetString("cluster_vip"),
      .clusterUsername = d.GetString("cluster_username"),
      .clusterPassword = d.GetString("cluster_password"),
      .clusterDomain = d.GetString("cluster_domain"),
  };
  // The meta value has to hold a Config itself, not a pointer or a wrapper: readers take it out
  // with std::any_cast<Config>, which throws on any other type.
  return {tfplugin::Meta(std::move(config)), tfplugin::Ok()};
}

}  // namespace trelvane
