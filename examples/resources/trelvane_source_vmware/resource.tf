# Registers the vCenter vc02.sim.local as a protection source (trelvane-sim's
# default seed has it ready to register) and unregisters it on destroy.
# The vCenter password comes from TRELVANE_SOURCE_VMWARE_PASSWORD; never
# write it into a file.
resource "trelvane_source_vmware" "example" {
  endpoint = "vc02.sim.local"
  username = "administrator@vsphere.local"

  # Optional, shown with their defaults.
  vmware_type               = "VCenter"
  enable_ssl_verification   = false
  cap_streams_per_datastore = false
  number_of_streams         = 1
  enable_latency_throttling = false
  new_task_latency          = 30
  active_task_latency       = 30
}
