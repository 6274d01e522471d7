# The two latest runs of the job "Web servers" of trelvane-sim's built-in
# seed, the newest first.
data "trelvane_job_runs" "web" {
  job_name = "Web servers"
  limit    = 2
}

output "web_run_statuses" {
  value = [for run in data.trelvane_job_runs.web.runs : "${run.start_time} ${run.status}"]
}
