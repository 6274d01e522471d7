// Test support: a canonical text of a value read through JsonView, so that
// reading text and reading the parsed value can be compared.
#ifndef TRELVANE_JSON_TESTKIT_JSON_VIEW_DUMP_H_
#define TRELVANE_JSON_TESTKIT_JSON_VIEW_DUMP_H_

#include <string>

#include "absl/strings/str_format.h"
#include "apihelper/json_writer.h"
#include "json/json_view.h"

namespace json::testkit {

// Every member (duplicates included) in order, strings unescaped and
// re-escaped, numbers as integer and as double.
inline std::string Dump(const JsonView& v) {
  std::string out;
  std::string scratch;
  switch (v.kind()) {
    case JsonView::Kind::kNull:
      return "null";
    case JsonView::Kind::kBool:
      return *v.Bool() ? "true" : "false";
    case JsonView::Kind::kNumber: {
      const auto i = v.Int64();
      const auto d = v.Double();
      return absl::StrFormat("(%s|%s)", i ? std::to_string(*i) : "-",
                             d ? absl::StrFormat("%.17g", *d) : "-");
    }
    case JsonView::Kind::kString:
      apihelper::AppendJsonString(&out, *v.String(scratch), apihelper::JsonEscaping::kStandard);
      return out;
    case JsonView::Kind::kArray:
      out = "[";
      v.ForEachElement([&](JsonView e) {
        out += Dump(e) + ",";
        return true;
      });
      return out + "]";
    case JsonView::Kind::kObject:
      out = "{";
      v.ForEachMember([&](std::string_view key, JsonView value) {
        apihelper::AppendJsonString(&out, key, apihelper::JsonEscaping::kStandard);
        out += ":" + Dump(value) + ",";
        return true;
      });
      return out + "}";
  }
  return out;
}

}  // namespace json::testkit

#endif  // TRELVANE_JSON_TESTKIT_JSON_VIEW_DUMP_H_
