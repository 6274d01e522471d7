# Runs the existing protection job "Web servers" (on trelvane-sim's built-in
# seed) and waits until the run has finished. Terraform asks for another run
# whenever `timestamp` changes: pass a new value from the pipeline, e.g.
#   terraform apply -var "backup_requested=$(date -u +%FT%TZ)"
variable "backup_requested" {
  type        = string
  description = "Any new text starts another run (or stop, with state = \"stop\")"
  default     = "initial"
}

resource "trelvane_job_run" "before_upgrade" {
  name      = "Web servers"
  timestamp = var.backup_requested

  # Optional, shown with their defaults.
  run_type          = "Regular" # or "Full", "Log", "System"
  state             = "start"   # "stop" cancels the run in progress
  operation_timeout = 120       # minutes to wait for the run to finish or stop
}
