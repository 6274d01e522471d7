// The trelvane_restore_vmware_vm resource: a trigger that starts a task
// restoring VMware virtual machines of a protection job and waits for it, or
// cancels such a task and waits until it is cancelled. All the work happens
// in create; read, update and delete do nothing (the task stays on the
// cluster). Every attribute but operation_timeout forces replacement, so a
// changed configuration is carried out by a new create.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_RESTORE_VMWARE_VM_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_RESTORE_VMWARE_VM_H_

#include <cstdint>
#include <expected>

#include "tfplugin/resource.h"

namespace trelvane {

tfplugin::Resource resourceTrelvaneRestoreVMwareVM();

// Runs restoreStartStopUtil; on success the identifier is the task's id in
// decimal, on failure nothing is set.
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMCreate(tfplugin::ResourceData& d,
                                                               const tfplugin::Meta& meta);
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMRead(tfplugin::ResourceData& d,
                                                             const tfplugin::Meta& meta);
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMUpdate(tfplugin::ResourceData& d,
                                                               const tfplugin::Meta& meta);
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMDelete(tfplugin::ResourceData& d,
                                                               const tfplugin::Meta& meta);

// With state "start": refuses a name a listed restore task already has,
// finds the job, chooses what to restore, creates the task and waits until it
// has finished or been cancelled. With "stop": cancels the listed task of
// that name and waits until it is cancelled. Either wait ends, successfully,
// when operation_timeout is spent or Stop is requested. Returns the task's
// identifier, or the error for the user (the underlying error text logged as
// "[ERROR] <text>").
std::expected<int64_t, tfplugin::CallbackError> restoreStartStopUtil(tfplugin::ResourceData& d,
                                                                     const tfplugin::Meta& meta);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_RESTORE_VMWARE_VM_H_
