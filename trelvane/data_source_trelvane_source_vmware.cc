#include <string>

#include "tfplugin/log.h"
#include "trelvane/callback.h"
#include "trelvane/data_sources.h"
#include "trelvane/read_back.h"

namespace trelvane {

using tfplugin::Attribute;
using tfplugin::Value;

tfplugin::DataSource dataSourceTrelvaneSourceVMware() {
  return tfplugin::DataSource{
      .schema =
          {
              {"endpoint", Attribute::String().Required().Description(
                               "The source's name or the endpoint it was registered with (or "
                               "its id), as the protection_source of a job names it")},
              {"name", Attribute::String().Computed().Description("The name of the source")},
              {"registered_endpoint", Attribute::String().Computed().Description(
                                          "The endpoint the source was registered with")},
              {"vmware_type", Attribute::String().Computed().Description(
                                  "The VMware entity type: VCenter, HostSystem or "
                                  "VCloudDirector")},
              {"username", Attribute::String().Computed().Description(
                               "The user name the cluster signs in to the source with")},
              {"cap_streams_per_datastore",
               Attribute::Bool().Computed().Description(
                   "Whether the streams to each datastore are limited to number_of_streams")},
              {"number_of_streams", Attribute::Int().Computed().Description(
                                        "The stream limit (1 when it is not enforced)")},
              {"enable_latency_throttling",
               Attribute::Bool().Computed().Description(
                   "Whether reads from slow datastores are throttled")},
              {"new_task_latency",
               Attribute::Int().Computed().Description(
                   "Datastore latency in milliseconds above which no new backup task starts (30 "
                   "when latency throttling is off)")},
              {"active_task_latency",
               Attribute::Int().Computed().Description(
                   "Datastore latency in milliseconds above which running backup tasks are "
                   "throttled (30 when latency throttling is off)")},
          },
      .read = [](tfplugin::ResourceData& d,
                 const tfplugin::Meta& meta) -> tfplugin::CallbackResult {
        auto client = AuthenticatedClient(meta);
        if (!client) return client.error();
        const std::string endpoint = d.GetString("endpoint");
        tfplugin::Logf("[INFO] Read the VMware protection source %s", endpoint);
        auto node = FindRegisteredSource(*client, endpoint, d, meta);
        if (!node) return node.error();
        const SourceReadBack source = ReadBackSource(*node);
        d.Set("name", Value::String(source.name));
        d.Set("registered_endpoint", Value::String(source.endpoint));
        d.Set("vmware_type", Value::String(source.vmware_type));
        d.Set("username", Value::String(source.username));
        d.Set("cap_streams_per_datastore", Value::Bool(source.cap_streams_per_datastore));
        d.Set("number_of_streams", Value::Int(source.number_of_streams));
        d.Set("enable_latency_throttling", Value::Bool(source.enable_latency_throttling));
        d.Set("new_task_latency", Value::Int(source.new_task_latency));
        d.Set("active_task_latency", Value::Int(source.active_task_latency));
        d.SetId(std::to_string(source.id));
        return tfplugin::Ok();
      },
  };
}

}  // namespace trelvane
