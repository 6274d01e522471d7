# The storage domain "DefaultStorageDomain" of trelvane-sim's built-in seed.
data "trelvane_storage_domain" "default" {
  name = "DefaultStorageDomain"
}

output "storage_domain_id" {
  value = data.trelvane_storage_domain.default.id
}
