# The smallest configuration that loads the provider. The connection settings
# may also come from TRELVANE_IP, TRELVANE_USERNAME and TRELVANE_PASSWORD.
terraform {
  required_providers {
    trelvane = {
      source  = "trelvane/trelvane"
      version = "0.1.0"
    }
  }
}

provider "trelvane" {
  cluster_vip      = "127.0.0.10"
  cluster_username = "admin"
  # cluster_password comes from TRELVANE_PASSWORD; never write it here.
  cluster_domain = "LOCAL"
}
