# The quick start's whole story on trelvane-sim: deploy a cloud edition
# cluster, register a vCenter, protect one of its virtual machines, back it up
# now, and restore it from that backup; `terraform destroy` unwinds it again.
# scripts/quickstart starts the simulator on 127.0.0.200 and exports
# TRELVANE_PASSWORD, TRELVANE_SOURCE_VMWARE_PASSWORD and SSL_CERT_FILE (the
# simulator's throwaway CA).
terraform {
  required_providers {
    trelvane = {
      source  = "trelvane/trelvane"
      version = "0.1.0"
    }
  }
}

provider "trelvane" {
  cluster_vip      = "127.0.0.200"
  cluster_username = "admin"
}

resource "trelvane_cloud_edition_cluster" "demo" {
  cluster_name        = "demo-cloud"
  node_ips            = ["10.10.0.11", "10.10.0.12", "10.10.0.13"]
  cluster_gateway     = "10.10.0.1"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["10.10.0.53"]
  ntp_servers         = ["pool.ntp.org"]
  domain_names        = ["example.com"]
  operation_timeout   = 5
}

# The vCenter's password comes from TRELVANE_SOURCE_VMWARE_PASSWORD.
resource "trelvane_source_vmware" "vcenter" {
  endpoint   = "vc02.sim.local"
  username   = "administrator@vsphere.local"
  depends_on = [trelvane_cloud_edition_cluster.demo]
}

resource "trelvane_job_vmware" "east" {
  name              = "East applications"
  protection_source = trelvane_source_vmware.vcenter.endpoint
  policy            = "Gold"
  storage_domain    = "DefaultStorageDomain"
  include           = ["app-east-01"]
  delete_snapshots  = true
}

# A trigger: a new `timestamp` asks for another run.
resource "trelvane_job_run" "now" {
  name              = trelvane_job_vmware.east.name
  timestamp         = "first backup"
  operation_timeout = 5
  depends_on        = [trelvane_job_vmware.east]
}

# Restores app-east-01 from its latest backup as "restored-app-east-01".
resource "trelvane_restore_vmware_vm" "app" {
  name              = "restore-app-east-01"
  job_name          = trelvane_job_vmware.east.name
  vm_names          = ["app-east-01"]
  operation_timeout = 5
  vmware_parameters = {
    prefix = "restored-"
  }
  depends_on = [trelvane_job_run.now]
}

output "cluster_id" {
  value = trelvane_cloud_edition_cluster.demo.id
}

output "restore_task_id" {
  value = trelvane_restore_vmware_vm.app.id
}
