// A plug-in built only for the conformance tests: resource types that use
// every attribute kind and setting and check their configuration, and one
// whose create waits on the clock until Stop, to drive the server the way the
// host does.
#include <chrono>
#include <string>

#include "tfplugin/clock.h"
#include "tfplugin/log.h"
#include "tfplugin/resource.h"
#include "tfplugin/server/serve.h"

namespace {

using tfplugin::Attribute;
using tfplugin::CallbackResult;
using tfplugin::Meta;
using tfplugin::ResourceData;

// Two checks of tvtest_thing's configuration: one of a single value (a note
// of "unheard-of") and one that reads two (a size given while `enabled` is
// false or left out).
void CheckThing(const tfplugin::Value& config, tfplugin::Diagnostics& diags) {
  const tfplugin::Value note = config.GetAttr("note");
  if (note.IsKnown() && !note.IsNull() && note.AsString() == "unheard-of") {
    diags.push_back(tfplugin::Warning("Unheard-of note", "No thing knows this note.", "note"));
  }
  const tfplugin::Value size = config.GetAttr("size"), enabled = config.GetAttr("enabled");
  if (size.IsKnown() && !size.IsNull() && enabled.IsKnown() && !enabled.AsBool()) {
    diags.push_back(tfplugin::Warning("size has no effect",
                                      "A thing that is not enabled has no size.", "size"));
  }
}

tfplugin::Resource Thing() {
  tfplugin::Resource r;
  r.schema = {
      {"name", Attribute::String().Required().Description("name of the thing")},
      {"size", Attribute::Int().Optional()},
      {"enabled", Attribute::Bool().Optional()},
      {"tags", Attribute::StringSet().Optional()},
      {"labels", Attribute::StringMap().Optional()},
      {"zone", Attribute::String().Optional().ForceNew()},
      {"note", Attribute::String().Optional().Default(std::string("default-note"))},
      {"secret", Attribute::String().Optional().Sensitive().ConflictsWith({"secret_wo"})},
      {"secret_wo", Attribute::String().Optional().Sensitive().WriteOnly()},
      {"serial", Attribute::String().Computed()},
      {"rule", Attribute::BlockSet({
                                       {"port", Attribute::Int().Required()},
                                       {"proto", Attribute::String().Optional()},
                                   })
                   .Optional()},
  };
  r.create = [](ResourceData& d, const Meta&) -> CallbackResult {
    // A write-only value reaches the create; it says how long it was.
    if (!d.GetString("secret_wo").empty()) {
      tfplugin::LogLine("[INFO] tvtest_thing: write-only secret of " +
                        std::to_string(d.GetString("secret_wo").size()) + " bytes");
    }
    d.SetId("thing-" + d.GetString("name"));
    d.Set("serial", tfplugin::Value::String("serial-1"));
    return tfplugin::Ok();
  };
  r.read = [](ResourceData&, const Meta&) -> CallbackResult { return tfplugin::Ok(); };
  r.update = [](ResourceData&, const Meta&) -> CallbackResult { return tfplugin::Ok(); };
  r.del = [](ResourceData&, const Meta&) -> CallbackResult { return tfplugin::Ok(); };
  r.validate = CheckThing;
  return r;
}

// Create waits, one second per clock sleep, until the host calls Stop.
tfplugin::Resource Waiter() {
  tfplugin::Resource r;
  r.schema = {{"name", Attribute::String().Required()}};
  r.create = [](ResourceData&, const Meta&) -> CallbackResult {
    tfplugin::LogLine("[INFO] tvtest_waiter: waiting");
    while (tfplugin::GetClock().Sleep(std::chrono::seconds(1))) {
    }
    return tfplugin::Fail("wait interrupted by Stop");
  };
  r.read = [](ResourceData&, const Meta&) -> CallbackResult { return tfplugin::Ok(); };
  r.update = [](ResourceData&, const Meta&) -> CallbackResult { return tfplugin::Ok(); };
  r.del = [](ResourceData&, const Meta&) -> CallbackResult { return tfplugin::Ok(); };
  return r;
}

tfplugin::ProviderDef TestProvider() {
  tfplugin::ProviderDef def;
  def.schema = {{"endpoint", Attribute::String().Optional().Description("where things live")}};
  def.resources = {
      {"tvtest_thing", Thing()},
      {"tvtest_waiter", Waiter()},
  };
  def.configure = [](ResourceData& d) -> std::pair<Meta, CallbackResult> {
    return {Meta(d.GetString("endpoint")), tfplugin::Ok()};
  };
  return def;
}

}  // namespace

int main(int argc, char** argv) { return tfplugin::Serve(TestProvider, argc, argv); }
