# The quick start: deploy a cloud edition cluster on trelvane-sim, then destroy
# it. scripts/quickstart starts the simulator on 127.0.0.200 and exports
# TRELVANE_PASSWORD and SSL_CERT_FILE (the simulator's throwaway CA).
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

output "cluster_id" {
  value = trelvane_cloud_edition_cluster.demo.id
}
