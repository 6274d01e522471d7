# The policy "Gold" of trelvane-sim's built-in seed: its id and how long it
# keeps snapshots.
data "trelvane_protection_policy" "gold" {
  name = "Gold"
}

output "gold_days_to_keep" {
  value = data.trelvane_protection_policy.gold.days_to_keep
}
