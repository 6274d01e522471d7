// The checks a host applies to what a provider answers: schema load rules,
// plan validity, apply-result compatibility, type conformance and
// requires_replace paths. Each returns the list of problems found (empty:
// the host would accept the answer).
#ifndef TRELVANE_TESTS_CONFORMANCE_HOST_CHECK_H_
#define TRELVANE_TESTS_CONFORMANCE_HOST_CHECK_H_

#include <string>
#include <vector>

#include "tests/conformance/host_value.h"
#include "tfplugin/proto/tfplugin5.pb.h"

namespace conformance {

using Problems = std::vector<std::string>;

// The load rules a current host enforces on a provider's schemas.
Problems CheckSchema(const tfplugin5::Schema& schema);

// The object type a block's values must have (attributes and nested blocks).
std::expected<HType, std::string> BlockType(const tfplugin5::Schema::Block& block);

// `v` has type `t`: every object carries exactly its attributes; unknowns are
// allowed unless `allow_unknown` is false.
Problems CheckConforms(const HType& t, const HVal& v, bool allow_unknown);

// What a planned value may differ in from config and prior state.
Problems CheckPlanValid(const tfplugin5::Schema::Block& block, const HVal& prior,
                        const HVal& config, const HVal& planned);

// The value after apply is compatible with the plan: known planned values
// unchanged, nulls stay null, unknowns become any value.
Problems CheckApplyCompatible(const HType& t, const HVal& planned, const HVal& actual);

// Every requires_replace path exists in prior or planned, and the list names
// at least one path whose value changed (or is unknown) when it names any:
// the host keeps only changed paths, so a list of unchanged ones means the
// provider and the host disagree about replacing.
Problems CheckRequiresReplace(const HType& t, const std::vector<tfplugin5::AttributePath>& paths,
                              const HVal& prior, const HVal& planned);

// A planned, applied, refreshed or upgraded value holds null in every
// write-only attribute (a host that takes write-only values refuses any
// other).
Problems CheckWriteOnlyNull(const tfplugin5::Schema::Block& block, const HVal& v);

// The host's proposed new state: config values over the prior state, with
// prior values kept for computed attributes the config leaves null.
HVal ProposedNew(const tfplugin5::Schema::Block& block, const HVal& prior, const HVal& config);

// Equality under a type: sets compare without order, numbers by value,
// unknowns equal only unknowns.
bool Equal(const HType& t, const HVal& a, const HVal& b);

}  // namespace conformance

#endif  // TRELVANE_TESTS_CONFORMANCE_HOST_CHECK_H_
