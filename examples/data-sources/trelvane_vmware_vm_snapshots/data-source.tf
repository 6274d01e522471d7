# The snapshots of web-01 in the job "Web servers" of trelvane-sim's built-in
# seed, and a restore from the newest one taken before 6 March 2020 (UTC):
# the restore takes the snapshot's backup_timestamp as it stands.
data "trelvane_vmware_vm_snapshots" "web01" {
  job_name = "Web servers"
  vm_name  = "web-01"
  timezone = "UTC" # the job's own time zone when left out
}

locals {
  before_friday = [
    for s in data.trelvane_vmware_vm_snapshots.web01.snapshots : s
    if timecmp(s.started_at, "2020-03-06T00:00:00Z") < 0
  ]
}

resource "trelvane_restore_vmware_vm" "web01" {
  name             = "restore-web-01"
  job_name         = "Web servers"
  vm_names         = ["web-01"]
  backup_timestamp = local.before_friday[0].backup_timestamp
  vmware_parameters = {
    prefix = "restored-"
  }
}
