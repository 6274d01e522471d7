# The vCenter vc01.sim.local, registered in trelvane-sim's built-in seed
# without Terraform: its id and throttling settings, and a job that protects
# it by the name the data source found.
data "trelvane_source_vmware" "vc01" {
  endpoint = "vc01.sim.local"
}

resource "trelvane_job_vmware" "test" {
  name              = "Test machines"
  protection_source = data.trelvane_source_vmware.vc01.name
  policy            = "Bronze"
  storage_domain    = "DefaultStorageDomain"
  include           = ["test-vm-01"]
}

output "vc01_streams" {
  value = data.trelvane_source_vmware.vc01.number_of_streams
}
