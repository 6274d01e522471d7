/*
 * Runs WarnUnlessOneOf over a table of one-attribute configurations, checking when it stays silent
 * and the exact wording of its single warning.
 */
#include "trelvane/validate.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trelvane {
namespace {

using tfplugin::Type;
using tfplugin::Value;

TEST(WarnUnlessOneOfTest, WarnsOnlyForAKnownTextOutsideTheList) {
  const Type type = Type::Object({{"kind", Type::String()}});
  struct Case {
    const char* name;
    Value kind;
    bool warns;
  };
  // Empty text is a known value and so warns, while null and unknown give no text to compare.
  const std::vector<Case> cases = {
      {"accepted", Value::String("VCenter"), false},
      {"another accepted", Value::String("HostSystem"), false},
      {"letter case differs", Value::String("vcenter"), true},
      {"empty text", Value::String(""), true},
      {"left out: the default applies", Value::Null(Type::String()), false},
      {"unknown until apply", Value::Unknown(Type::String()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tfplugin::Diagnostics diags;
    WarnUnlessOneOf(Value::ObjectOf(type, {{"kind", c.kind}}), "kind", {"VCenter", "HostSystem"},
                    "nothing is sent", diags);
    if (!c.warns) {
      EXPECT_TRUE(diags.empty());
      continue;
    }
    // A fatal check, because diags[0] below needs an element; its failure ends the whole test, so
    // later cases do not run.
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0].severity, tfplugin::Diagnostic::Severity::kWarning);
    EXPECT_EQ(diags[0].attribute, "kind");
    EXPECT_EQ(diags[0].summary, "Unrecognised kind");
    // The detail quotes the accepted texts in call order, then adds the outcome and a full stop.
    EXPECT_EQ(diags[0].detail,
              "The value given is none of \"VCenter\", \"HostSystem\" (compared exactly, letter "
              "case included): "
              "nothing is sent.");
  }
}

}  // namespace
}  // namespace trelvane
