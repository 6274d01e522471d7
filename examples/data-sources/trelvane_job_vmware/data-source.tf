# The job "Web servers" of trelvane-sim's built-in seed, with its latest run;
# a run of it is started only when the latest did not succeed.
data "trelvane_job_vmware" "web" {
  name = "Web servers"
}

resource "trelvane_job_run" "retry" {
  count     = data.trelvane_job_vmware.web.last_run[0].status == "Success" ? 0 : 1
  name      = data.trelvane_job_vmware.web.name
  timestamp = data.trelvane_job_vmware.web.last_run[0].start_time
}

output "web_last_run" {
  value = data.trelvane_job_vmware.web.last_run
}
