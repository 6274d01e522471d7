# Deploys a cloud edition cluster from three nodes. The provider block names
# one of the nodes (cluster_vip); it receives the request and answers while
# the cluster forms. Any later change is refused: replace the resource instead.
resource "trelvane_cloud_edition_cluster" "example" {
  cluster_name = "cloud-cluster-01"
  node_ips     = ["10.10.0.11", "10.10.0.12", "10.10.0.13"]

  cluster_gateway     = "10.10.0.1"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["10.10.0.53"]
  ntp_servers         = ["pool.ntp.org"]
  domain_names        = ["example.com"]

  # Optional, shown with their defaults.
  metadata_fault_tolerance        = 0
  enable_encryption               = true
  enable_fips_mode                = true
  encryption_keys_rotation_period = 0
  operation_timeout               = 120 # minutes to wait for forming or dissolving
}
