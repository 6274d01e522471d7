#include "tfplugin/schema.h"

#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tfplugin {
namespace {

using ::testing::ElementsAreArray;

// Conflicts declared on both sides, on the stored side only and on the
// write-only side only, and a write-only attribute without a twin.
Schema ConflictSchema() {
  return {
      {"a", Attribute::String().Optional().ConflictsWith({"b"})},
      {"b", Attribute::String().Optional().ConflictsWith({"a"})},
      {"c", Attribute::String().Optional().ConflictsWith({"d_wo"})},
      {"d_wo", Attribute::String().Optional().WriteOnly()},
      {"e_wo", Attribute::String().Optional().WriteOnly().ConflictsWith({"f"})},
      {"f", Attribute::String().Optional()},
      {"g_wo", Attribute::String().Optional().WriteOnly()},
  };
}

// Each pair of conflicting attributes set is one error, whichever side
// declares it; a write-only value refused names the twin that takes it the
// usual way, found on either side. Unknown values are judged once known.
TEST(SchemaChecksTest, ConflictsAreReportedOnceAndWriteOnlyNamesItsTwin) {
  const Schema schema = ConflictSchema();
  const Type type = BlockType(schema);
  const Value set = Value::String("x");
  const Value unknown = Value::Unknown(Type::String());
  struct Case {
    const char* name;
    Value::Attributes config;
    std::vector<std::string> want;  // "summary [twin the detail names]"
  };
  const Case cases[] = {
      {"both sides declare it", {{"a", set}, {"b", set}}, {"Conflicting a and b []"}},
      {"one side unknown", {{"a", set}, {"b", unknown}}, {}},
      {"declared by the stored side",
       {{"c", set}, {"d_wo", set}},
       {"Conflicting c and d_wo []", "d_wo needs Terraform 1.11 or later [c]"}},
      {"declared by the write-only side",
       {{"e_wo", set}, {"f", set}},
       {"Conflicting e_wo and f []", "e_wo needs Terraform 1.11 or later [f]"}},
      {"write-only alone, twin on the stored side",
       {{"d_wo", set}},
       {"d_wo needs Terraform 1.11 or later [c]"}},
      {"write-only without a twin", {{"g_wo", set}}, {"g_wo needs Terraform 1.11 or later []"}},
      {"write-only unknown", {{"d_wo", unknown}, {"e_wo", unknown}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value config = Value::ObjectOf(type, c.config);
    Diagnostics diags;
    CheckConflicts(schema, config, diags);
    RefuseWriteOnly(schema, config, diags);
    std::vector<std::string> got;
    for (const Diagnostic& d : diags) {
      EXPECT_EQ(d.severity, Diagnostic::Severity::kError) << d.summary;
      const std::string marker = "give the value as ";
      const size_t at = d.detail.find(marker);
      const std::string twin =
          at == std::string::npos
              ? ""
              : d.detail.substr(at + marker.size(), d.detail.find(',', at) - at - marker.size());
      got.push_back(absl::StrCat(d.summary, " [", twin, "]"));
    }
    EXPECT_THAT(got, ElementsAreArray(c.want));
  }
}

}  // namespace
}  // namespace tfplugin
