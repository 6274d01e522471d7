# The cluster at the provider's cluster_vip: its name and software version.
data "trelvane_cluster" "this" {}

output "cluster" {
  value = "${data.trelvane_cluster.this.name} runs ${data.trelvane_cluster.this.cluster_software_version}"
}
