/*
 * Builds the text of a decode error from what was found, where it belonged and what was wanted,
 * and keeps it in the decode state.
 */
#include "models/codec.h"

#include <string>
#include <utility>

namespace models::codec {

bool DecodeState::Mismatch(element found, const Where& where, std::string_view want) {
  std::string text = "json: cannot decode " + json::DescribeJsonElement(found) + " into ";
  if (where.element) text += "an element of ";
  if (!where.member.empty()) {
    text.append("member ").append(where.member).append(" of ");
  }
  text.append(where.record).append(" (want ").append(want).append(")");
  error = std::move(text);
  // Being false, the result lets decoders end with `e.is_null() || s.Mismatch(...)`, which accepts
  // null and fails otherwise.
  return false;
}

}  // namespace models::codec
