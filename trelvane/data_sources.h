// The provider's data sources: objects of the cluster that a configuration
// reads without managing them, each looked up with one request or a few.
// Objects named by a name follow the rule of every lookup (exact, else in
// any letter case; see lookup.h), with one object only of that name; a name
// that finds none fails with what the cluster answered instead.
#ifndef TRELVANE_TRELVANE_DATA_SOURCES_H_
#define TRELVANE_TRELVANE_DATA_SOURCES_H_

#include "tfplugin/resource.h"

namespace trelvane {

// trelvane_protection_policy: a protection policy by name, with its id and
// its retention and retry settings.
tfplugin::DataSource dataSourceTrelvaneProtectionPolicy();

// trelvane_storage_domain: a storage domain by name, with its id and
// partition.
tfplugin::DataSource dataSourceTrelvaneStorageDomain();

// trelvane_source_vmware: a registered VMware source by its name or
// registered endpoint (or id), with its entity type, user name and
// throttling settings as trelvane_source_vmware holds them.
tfplugin::DataSource dataSourceTrelvaneSourceVMware();

// trelvane_job_vmware: a protection job by name or by id, with its policy,
// storage domain and source (by name and id), its settings and its latest
// run.
tfplugin::DataSource dataSourceTrelvaneJobVMware();

// trelvane_job_runs: the runs of a protection job, newest first, at most
// `limit` of them.
tfplugin::DataSource dataSourceTrelvaneJobRuns();

// trelvane_vmware_vm_snapshots: the snapshots of a virtual machine in a
// protection job, newest first, each with the backup_timestamp that a
// restore (trelvane_restore_vmware_vm) selects it by.
tfplugin::DataSource dataSourceTrelvaneVMwareVMSnapshots();

// trelvane_cluster: the basic information of the cluster at cluster_vip.
tfplugin::DataSource dataSourceTrelvaneCluster();

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_DATA_SOURCES_H_
