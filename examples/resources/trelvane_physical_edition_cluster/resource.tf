# Deploys a physical edition cluster from two hardware nodes, each given by
# its node address and its IPMI address. The IPMI credentials are best left
# to the environment:
#   export PHYSICAL_TRELVANE_CLUSTER_IPMI_USERNAME=ADMIN
#   export PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD=...
# Left out of the block, ipmi_username and ipmi_password take those variables
# (or the empty string when they are unset). Any later change is refused.
resource "trelvane_physical_edition_cluster" "example" {
  cluster_name = "physical-cluster-01"

  node_configs {
    node_ip      = "10.30.0.11"
    node_ipmi_ip = "10.31.0.11"
  }
  node_configs {
    node_ip      = "10.30.0.12"
    node_ipmi_ip = "10.31.0.12"
  }

  virtual_ips         = ["10.30.0.100"]
  virtual_ip_hostname = "physical-cluster-01.example.com"

  cluster_gateway     = "10.30.0.1"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["10.30.0.53"]
  ntp_servers         = ["pool.ntp.org"]
  domain_names        = ["example.com"]

  ipmi_gateway     = "10.31.0.1"
  ipmi_subnet_mask = "255.255.255.0"

  # Optional, shown with their defaults.
  metadata_fault_tolerance        = 0
  enable_encryption               = true
  enable_fips_mode                = true
  encryption_keys_rotation_period = 1
  operation_timeout               = 120
}
