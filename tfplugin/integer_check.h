// The check that integer attributes hold whole numbers a resource can read
// exactly. Values are numbers of any size and precision on the wire, while a
// resource reads an integer attribute as an int64: without this check 2.5
// would silently read as 2 and a value beyond the 64-bit range as 0.
#ifndef TRELVANE_TFPLUGIN_INTEGER_CHECK_H_
#define TRELVANE_TFPLUGIN_INTEGER_CHECK_H_

#include "tfplugin/diagnostics.h"
#include "tfplugin/resource.h"
#include "tfplugin/value.h"

namespace tfplugin {

// Adds an error to `diags` for every known value of an integer attribute in
// `obj` (an object of BlockType(schema), or null) that is not a whole number
// from INT64_MIN to INT64_MAX, inside nested blocks too. Each error points at
// the attribute (a value inside a set of blocks at the set attribute, as an
// element of a set has no address) and says what was given, except for a
// sensitive attribute, and what is allowed. Null and unknown values pass:
// an unknown is checked once it is known.
void CheckIntegers(const Schema& schema, const Value& obj, Diagnostics& diags);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_INTEGER_CHECK_H_
