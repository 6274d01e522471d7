# Deploys a virtual edition cluster from three virtual nodes, reachable under
# two virtual IPs and a host name for them. Any later change is refused.
resource "trelvane_virtual_edition_cluster" "example" {
  cluster_name = "virtual-cluster-01"
  node_ips     = ["10.20.0.11", "10.20.0.12", "10.20.0.13"]

  virtual_ips         = ["10.20.0.100", "10.20.0.101"]
  virtual_ip_hostname = "virtual-cluster-01.example.com"

  cluster_gateway     = "10.20.0.1"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["10.20.0.53"]
  ntp_servers         = ["pool.ntp.org"]
  domain_names        = ["example.com"]

  # Optional, shown with their defaults.
  metadata_fault_tolerance        = 0
  enable_encryption               = true
  enable_fips_mode                = true
  encryption_keys_rotation_period = 1
  operation_timeout               = 120
}
