# Restores the virtual machine web-01 that the protection job "Web servers"
# backs up, from the backup that started on 5 March 2020 at 07:30 Berlin time
# (06:30 UTC), as a new machine named "restored-web-01", and waits until the
# restore task has finished. Every change but operation_timeout replaces the
# resource, which starts the restore again under the new settings.
resource "trelvane_restore_vmware_vm" "example" {
  name             = "restore-web-01"
  job_name         = "Web servers"
  vm_names         = ["web-01"]
  backup_timestamp = "2020-03-05 07:30 Europe/Berlin"

  vmware_parameters = {
    prefix = "restored-"
  }

  # Optional, shown with their defaults.
  state             = "start" # "stop" cancels the task of this name instead
  operation_timeout = 120     # minutes to wait for the task
}
