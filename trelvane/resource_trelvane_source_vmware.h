// trelvane_source_vmware: registers a VMware vCenter (or an ESXi host system
// or a vCloud Director) with the cluster as a protection source, keeps its
// credentials, certificate check and datastore throttling in step with the
// configuration, and unregisters it.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_SOURCE_VMWARE_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_SOURCE_VMWARE_H_

#include <cstdint>

#include "tfplugin/resource.h"

namespace trelvane {

// Defaults of the resource that an import also reads where the cluster
// names nothing: vmware_type's; and number_of_streams' and the two
// latencies', which every update writes into them while their switch is off.
inline constexpr char kSourceDefaultVmwareType[] = "VCenter";
inline constexpr int64_t kSourceDefaultStreams = 1;
inline constexpr int64_t kSourceDefaultLatencyMsecs = 30;

// The schema, the callbacks below and the validation of vmware_type.
tfplugin::Resource resourceTrelvaneSourceVMware();

// Registers the source, stores its id as the identifier (taken from the
// listing when the answer names none), then reads; that read keeps a source
// the listing does not show yet, with a warning, as the cluster has just
// registered it.
tfplugin::CallbackResult resourceTrelvaneSourceVMwareCreate(tfplugin::ResourceData& d,
                                                            const tfplugin::Meta& meta);
// Looks the source up among the registered VMware sources by its endpoint
// (the source's name or its registered endpoint). Clears the identifier only
// when the listing succeeds without it; a failed listing keeps the resource.
tfplugin::CallbackResult resourceTrelvaneSourceVMwareRead(tfplugin::ResourceData& d,
                                                          const tfplugin::Meta& meta);
// Sends the credentials, certificate check and throttling settings; refuses a
// changed vmware_type. A failure keeps the whole prior state.
tfplugin::CallbackResult resourceTrelvaneSourceVMwareUpdate(tfplugin::ResourceData& d,
                                                            const tfplugin::Meta& meta);
// Imports the registered source that the import text names: its id, or its
// name or registered endpoint (one source only). Writes what the cluster
// gives back (endpoint, entity type, user name, throttling); the password
// and the certificate check stay null.
tfplugin::CallbackResult resourceTrelvaneSourceVMwareImport(tfplugin::ResourceData& d,
                                                            const tfplugin::Meta& meta);
// Unregisters the source by its identifier.
tfplugin::CallbackResult resourceTrelvaneSourceVMwareDelete(tfplugin::ResourceData& d,
                                                            const tfplugin::Meta& meta);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_SOURCE_VMWARE_H_
