# Protects two virtual machines of the vCenter vc01.sim.local (registered in
# trelvane-sim's default seed) under the policy "Gold" into the storage
# domain "DefaultStorageDomain". Names are looked up breadth first below the
# vCenter's first child (the data center DC1). Leave `include` out to protect
# the whole vCenter.
resource "trelvane_job_vmware" "example" {
  name              = "Database servers"
  protection_source = "vc01.sim.local"
  policy            = "Gold"
  storage_domain    = "DefaultStorageDomain"
  include           = ["db-01", "app-01"]

  # Optional, shown with their defaults.
  timezone         = "America/Los_Angeles"
  qos_type         = "BackupHDD" # or "BackupSSD"
  priority         = "Medium"    # "Low", "Medium" or "High"
  full_sla         = 120         # minutes
  incremental_sla  = 60          # minutes
  delete_snapshots = false       # also delete the job's snapshots on destroy
}
