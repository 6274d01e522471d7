// trelvane_job_vmware: a protection job that backs up named objects of a
// registered VMware source (or the whole source) under a named policy into a
// named storage domain. Names become the cluster's identifiers at create and
// update time; the job is updated in place and deleted with or without its
// snapshots.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_JOB_VMWARE_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_JOB_VMWARE_H_

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/raw_json.h"
#include "models/protection_source.h"
#include "tfplugin/resource.h"

namespace trelvane {

// The schema, the callbacks below and a check of the enumeration texts.
tfplugin::Resource resourceTrelvaneJobVMware();

// Looks up the policy, the storage domain and the source by name, resolves
// `include` and `exclude` in the source's tree, creates the job (its id taken
// from the listing by name when the answer names none), then reads; that
// read keeps a job the listing does not show yet, with a warning, as the
// cluster has just created it.
tfplugin::CallbackResult resourceTrelvaneJobVMwareCreate(tfplugin::ResourceData& d,
                                                         const tfplugin::Meta& meta);
// Clears the identifier when a listing by id answers without the job; keeps
// everything when the listing fails.
tfplugin::CallbackResult resourceTrelvaneJobVMwareRead(tfplugin::ResourceData& d,
                                                       const tfplugin::Meta& meta);
// Sends the whole job again, looking up only what changed; refuses a change
// of protection_source. A failure keeps the prior state.
tfplugin::CallbackResult resourceTrelvaneJobVMwareUpdate(tfplugin::ResourceData& d,
                                                         const tfplugin::Meta& meta);
// Imports the job that the import text names: its id, or its name (one job
// only). Writes every attribute as the cluster holds it, the policy, storage
// domain and source by name and the objects by their names in the source's
// tree; delete_snapshots takes its default.
tfplugin::CallbackResult resourceTrelvaneJobVMwareImport(tfplugin::ResourceData& d,
                                                         const tfplugin::Meta& meta);
// Deletes the job, and its snapshots when delete_snapshots is true.
tfplugin::CallbackResult resourceTrelvaneJobVMwareDelete(tfplugin::ResourceData& d,
                                                         const tfplugin::Meta& meta);

// Object names still to be found.
using NameSet = std::set<std::string, std::less<>>;

// Walks the tree below `nodes` (untyped source nodes) breadth first, earlier
// siblings first, and returns the ids of the nodes whose object name is in
// `names`, in the order found, removing each name found from `names`. A
// matched node's children are not searched, and the walk stops once `names`
// is empty. Nodes that are not objects, have no object or no text name are
// only passed through; a matched node whose object has no numeric id uses up
// its name without giving an id; `nodes` members that are not lists hold no
// children. Reads held-as-text values without parsing them.
std::vector<int64_t> parseGetSourceIDs(NameSet& names, const std::vector<json::RawJson>& nodes);
// The same walk, with the name each id was found by.
std::vector<std::pair<std::string, int64_t>> ResolveNames(NameSet& names,
                                                          const std::vector<json::RawJson>& nodes);

// Where the walk starts in a source's tree answer: the children of the first
// child of its first node. Objects below the source's other children are
// never searched. Empty when the answer has no such list.
std::vector<json::RawJson> WalkStart(const std::vector<models::ProtectionSourceNode>& tree);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_JOB_VMWARE_H_
