// A plug-in built only for the conformance tests: resource types that use
// every attribute kind and setting and check their configuration (one of
// them importable), one whose create waits on the clock until Stop, and a
// data source, to drive the server the way the host does.
#include <chrono>
#include <string>
#include <vector>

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
  // "thing-<name>" adopts the thing <name> with what a create would have
  // left; any other text names none.
  r.import = [](ResourceData& d, const Meta&) -> CallbackResult {
    const std::string id = d.Id();
    if (id.rfind("thing-", 0) != 0) return tfplugin::Fail("No such thing", id + " names none");
    d.Set("name", tfplugin::Value::String(id.substr(6)));
    d.Set("note", tfplugin::Value::String("default-note"));
    d.Set("serial", tfplugin::Value::String("serial-1"));
    return tfplugin::Ok();
  };
  return r;
}

// Looks a thing up by name: its size and the ports of its rules, in order;
// "gone" finds none.
tfplugin::DataSource Lookup() {
  tfplugin::DataSource ds;
  ds.schema = {
      {"name", Attribute::String().Required()},
      {"limit", Attribute::Int().Optional().Default(int64_t{2})},
      {"size", Attribute::Int().Computed()},
      {"ports", Attribute::BlockList({{"port", Attribute::Int()}, {"proto", Attribute::String()}})},
  };
  ds.read = [](ResourceData& d, const Meta&) -> CallbackResult {
    const std::string name = d.GetString("name");
    if (name == "gone") return tfplugin::Fail("No such thing", "nothing is named gone");
    std::vector<tfplugin::Value> ports;
    for (int64_t i = 0; i < d.GetInt("limit"); ++i) {
      ports.push_back(tfplugin::Value::Object({{"port", tfplugin::Value::Int(443 - i)}}));
    }
    d.Set("size", tfplugin::Value::Int(static_cast<int64_t>(name.size())));
    d.Set("ports", tfplugin::Value::Tuple(std::move(ports)));
    d.SetId("lookup-" + name);
    return tfplugin::Ok();
  };
  return ds;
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
  def.data_sources = {{"tvtest_lookup", Lookup()}};
  return def;
}

}  // namespace

int main(int argc, char** argv) { return tfplugin::Serve(TestProvider, argc, argv); }
