/*
 * Walks a configuration object along with its schema and reports integer attributes whose value
 * does not fit an int64. CheckIntegers starts CheckBlock with an empty Where; CheckBlock calls
 * itself for nested blocks, handing down the path, block names and sensitivity, and CheckValue
 * turns a bad number into a Diagnostic.
 */
#include "tfplugin/integer_check.h"

#include <algorithm>
#include <string>

#include "absl/strings/str_cat.h"
#include "tfplugin/schema.h"

namespace tfplugin {
namespace {

// Longer renderings (thousands of digits) are not shown in full.
constexpr size_t kMaxShownChars = 64;

constexpr char kAllowed[] = "a whole number from -9223372036854775808 to 9223372036854775807";

std::string Shown(const Number& n) {
  std::string text = n.ToString();
  if (text.size() <= kMaxShownChars) return text;
  return absl::StrCat("a number of ", text.size(), " characters");
}

struct Where {
  AttributePath path;
  // Names of the enclosing blocks, outermost first, joined by dots; empty at
  // the top level.
  std::string blocks;
  bool sensitive = false;
};

void CheckValue(const std::string& name, const Where& where, const Value& v, Diagnostics& diags) {
  if (v.IsNull() || !v.IsKnown() || v.type().kind() != Type::Kind::kNumber) return;
  const Number n = v.AsNumber();
  if (n.IsInt64()) return;
  // Infinity is kept out of the fractional case, so it is reported as out of range.
  const bool fractional = !n.IsInfinite() && !n.IsIntegral();
  std::string subject = where.blocks.empty() ? absl::StrCat("The attribute \"", name, "\"")
                                             : absl::StrCat("The attribute \"", name, "\" of a \"",
                                                            where.blocks, "\" block");
  std::string given = where.sensitive ? "the value given" : Shown(n);
  Diagnostic d =
      Error(fractional ? "Whole number required" : "Number out of range",
            absl::StrCat(subject, " takes ", kAllowed, "; ", given,
                         fractional ? " is not a whole number." : " is outside that range."),
            where.path);
  // Elements of a set share one path, so the same bad value in two of them gives equal errors;
  // only the first is kept. Sensitive values never appear in the text, so even different ones can
  // collapse into one error.
  if (std::find_if(diags.begin(), diags.end(), [&](const Diagnostic& o) {
        return o.summary == d.summary && o.detail == d.detail && o.attribute == d.attribute;
      }) == diags.end()) {
    diags.push_back(std::move(d));
  }
}

void CheckBlock(const Schema& schema, const Value& obj, const Where& where, Diagnostics& diags) {
  if (obj.IsNull() || !obj.IsKnown()) return;
  for (const auto& [name, a] : schema) {
    if (a.kind != Kind::kInt && a.kind != Kind::kSetOfBlock) continue;
    Where inner = where;
    // Sensitivity is inherited: a sensitive block hides the integers inside it as well.
    inner.sensitive = where.sensitive || a.sensitive;
    // Inside a set the path stays at the outermost set attribute.
    if (where.blocks.empty()) inner.path = where.path.Attr(name);
    const Value v = obj.GetAttr(name);
    if (a.kind == Kind::kInt) {
      CheckValue(name, inner, v, diags);
      continue;
    }
    if (!a.elem || v.IsNull() || !v.IsKnown()) continue;
    // A set "inner" within "outer" gives "outer.inner". A non-empty value also tells the nested
    // call that it is inside a set and must leave the path alone.
    inner.blocks = where.blocks.empty() ? name : absl::StrCat(where.blocks, ".", name);
    for (const Value& e : v.AsList()) CheckBlock(*a.elem, e, inner, diags);
  }
}

}  // namespace

void CheckIntegers(const Schema& schema, const Value& obj, Diagnostics& diags) {
  CheckBlock(schema, obj, Where{}, diags);
}

}  // namespace tfplugin
