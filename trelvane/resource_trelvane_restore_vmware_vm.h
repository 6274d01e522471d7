// The trelvane_restore_vmware_vm resource: a trigger that starts a task
// restoring VMware virtual machines of a protection job and waits for it, or
// cancels such a task and waits until it is cancelled. All the work happens
// in create; read, update and delete do nothing (the task stays on the
// cluster). Every attribute but operation_timeout forces replacement, so a
// changed configuration is carried out by a new create.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_RESTORE_VMWARE_VM_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_RESTORE_VMWARE_VM_H_

#include <cstdint>

#include "tfplugin/resource.h"

namespace trelvane {

tfplugin::Resource resourceTrelvaneRestoreVMwareVM();

// Runs restoreStartStopUtil; on success, and on a failure after it created
// the task (so that Terraform records the resource, tainted), the identifier
// is the task's id in decimal; on any other failure nothing is set.
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMCreate(tfplugin::ResourceData& d,
                                                               const tfplugin::Meta& meta);
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMRead(tfplugin::ResourceData& d,
                                                             const tfplugin::Meta& meta);
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMUpdate(tfplugin::ResourceData& d,
                                                               const tfplugin::Meta& meta);
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMDelete(tfplugin::ResourceData& d,
                                                               const tfplugin::Meta& meta);

// What the start-or-stop step ended with.
struct RestoreOutcome {
  // Success or the error, either way with the warnings for the host (a wait
  // that gave up).
  tfplugin::CallbackResult result = {};
  // The task's identifier, on success, and on a failure after the task was
  // created.
  int64_t task_id = 0;
  // The task was created: it exists on the cluster whatever became of it.
  bool created = false;
};

// Lists the VM restore tasks first; a listing that fails fails the step
// before anything is created or cancelled. With state "start": refuses a
// name a listed restore task already has, finds the job (the first listed
// under exactly `job_name`, else the first whose name equals it ignoring
// letter case), chooses what to restore, creates the task and waits until it
// has finished or been cancelled. With "stop": cancels the listed task of
// that name and waits until it is cancelled. A created task whose answer
// names no id is found in the listing by its name. Either wait ends, successfully
// but with a warning that says so, when operation_timeout is spent or Stop
// is requested. Returns the task's identifier, or the error for the user
// (the underlying error text logged as "[ERROR] <text>" and, masked, given
// as the error's detail).
RestoreOutcome restoreStartStopUtil(tfplugin::ResourceData& d, const tfplugin::Meta& meta);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_RESTORE_VMWARE_VM_H_
