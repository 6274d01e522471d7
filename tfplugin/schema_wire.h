// The wire form of schemas for GetSchema.
#ifndef TRELVANE_TFPLUGIN_SCHEMA_WIRE_H_
#define TRELVANE_TFPLUGIN_SCHEMA_WIRE_H_

#include "tfplugin/proto/tfplugin5.pb.h"
#include "tfplugin/resource.h"

namespace tfplugin {

// Fills `out` (version 0) with the block of `schema`: primitive, string-set
// and string-map attributes with their cty type JSON, presented flags,
// sensitivity and verbatim description (plain text); sets of blocks as SET
// nested blocks (at least one element when required) whose block carries the
// attribute's description, or, when computed-only,
// as attributes of type set of objects. Replacement rules are not part of
// the schema.
void ToWireSchema(const Schema& schema, tfplugin5::Schema* out);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_SCHEMA_WIRE_H_
