/*
 * Translates between the tfplugin5 protobuf messages and the values and diagnostics that
 * ProviderCore works with. A typical RPC runs inside Guard: it looks up the type by name, decodes
 * the request fields against that type, calls the core and encodes the result. Diagnostics are
 * appended as the steps produce them, so their order on the wire is the order of the steps. trace_
 * and schema_ are filled by the constructor and only read afterwards, so concurrent calls share
 * them without a lock.
 */
#include "tfplugin/provider_service.h"

#include <chrono>
#include <exception>
#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "tfplugin/clock.h"
#include "tfplugin/json_value.h"
#include "tfplugin/log.h"
#include "tfplugin/msgpack.h"
#include "tfplugin/schema_wire.h"
#include "tfplugin/str.h"

namespace tfplugin {
namespace {

using Diags = google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>;

// Every diagnostic reaches the host through here. Its texts may quote what
// the cluster answered, in any encoding; the host refuses the whole answer
// when a string holds invalid UTF-8 (and loses what the call did), so each
// is made valid here, where no callback can forget it.
void AddDiag(const Diagnostic& d, Diags* out) {
  auto* w = out->Add();
  // Whatever is not a warning goes out as an error, so the wire severity is never left at its zero
  // value.
  w->set_severity(d.severity == Diagnostic::Severity::kWarning ? tfplugin5::Diagnostic::WARNING
                                                               : tfplugin5::Diagnostic::ERROR);
  w->set_summary(ValidUtf8(d.summary));
  w->set_detail(ValidUtf8(d.detail));
  // Asking for the mutable attribute would mark the field as present even without steps. Returning
  // first keeps a diagnostic about the whole block free of a path.
  if (d.attribute.empty()) return;
  auto* path = w->mutable_attribute();
  for (const AttributePath::Step& s : d.attribute.steps()) {
    auto* step = path->add_steps();
    // A step is an attribute name, a string key or an integer index. The path labels["env"]
    // becomes an attribute name step "labels" followed by an element key step "env".
    if (const auto* name = std::get_if<std::string>(&s)) {
      step->set_attribute_name(ValidUtf8(*name));
    } else if (const auto* key = std::get_if<AttributePath::Key>(&s)) {
      step->set_element_key_string(ValidUtf8(key->key));
    } else {
      // std::get throws when the step holds something else, so a further kind of step needs a
      // branch of its own above.
      step->set_element_key_int(std::get<int64_t>(s));
    }
  }
}

void AddDiags(const Diagnostics& ds, Diags* out) {
  for (const auto& d : ds) AddDiag(d, out);
}

// A request value: msgpack when present, else JSON; absent or empty reads as
// null.
std::expected<Value, std::string> Decode(const tfplugin5::DynamicValue& dv, const Type& type) {
  // msgpack wins when both encodings are set. An encoded null is one byte long and therefore not
  // empty, so it still goes through the decoder; the last return serves a field that carries
  // neither encoding.
  if (!dv.msgpack().empty()) return DecodeMsgpack(dv.msgpack(), type);
  if (!dv.json().empty()) return DecodeJsonValue(dv.json(), type);
  return Value::Null(type);
}

// Decodes a request field; on failure adds an error naming the field.
bool DecodeField(const tfplugin5::DynamicValue& dv, const Type& type, std::string_view field,
                 Value* out, Diags* diags) {
  // The output is written only on success, so a caller that returns on false never works with a
  // partly decoded value.
  auto v = Decode(dv, type);
  if (!v) {
    AddDiag(Error(absl::StrCat("Invalid ", Sv(field), " value"), v.error()), diags);
    return false;
  }
  *out = std::move(*v);
  return true;
}

// Counterpart of DecodeField. Answers are written as msgpack, also when the request came as JSON.
// On failure the output message stays empty and an error joins the diagnostics, so a caller with
// nothing left to do may ignore the result.
bool EncodeField(const Value& v, const Type& type, std::string_view field,
                 tfplugin5::DynamicValue* out, Diags* diags) {
  auto bytes = EncodeMsgpack(v, type);
  if (!bytes) {
    AddDiag(Error(absl::StrCat("Invalid ", Sv(field), " value"), bytes.error()), diags);
    return false;
  }
  out->set_msgpack(std::move(*bytes));
  return true;
}

// The two trace lines of one RPC: the first when it is made, the second when
// it goes out of scope with the time in between.
class RpcTrace {
 public:
  // With tracing off the constructor stops after storing the flag: no string is built and no clock
  // is read.
  RpcTrace(bool on, std::string_view rpc, std::string_view type) : on_(on) {
    if (!on_) return;
    // Kept as a string of its own because the destructor needs the text again and the arguments
    // are only views.
    name_ = absl::StrCat("[TRACE] tfplugin5 ", Sv(rpc), type.empty() ? "" : " ", Sv(type));
    LogLine(absl::StrCat(name_, ": started"));
    // Taken after the first line is written, so the time spent writing it is not counted.
    start_ = std::chrono::steady_clock::now();
  }
  ~RpcTrace() {
    if (!on_) return;
    // A floating-point duration keeps the fraction: 1234567 ns is printed as 1.2 ms. The steady
    // clock does not jump when the system time is set.
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start_;
    LogLine(absl::StrFormat("%s: answered in %.1f ms", name_, took.count()));
  }
  // A copy would write a second closing line when it is destroyed.
  RpcTrace(const RpcTrace&) = delete;
  RpcTrace& operator=(const RpcTrace&) = delete;

 private:
  bool on_;
  // Set only when on_ is true, and read by the destructor under the same condition.
  std::chrono::steady_clock::time_point start_;
  std::string name_;
};

// Runs one RPC body; an exception becomes an error diagnostic and the answer
// stays gRPC OK.
template <typename Response, typename Body>
grpc::Status Guard(bool trace, std::string_view rpc, std::string_view type, Response* resp,
                   Body&& body) {
  // Declared outside the try block so that the closing line comes after an exception has been
  // turned into a diagnostic.
  RpcTrace traced(trace, rpc, type);
  try {
    // What the body wrote into the response before it threw stays there, beside the error added
    // below.
    body();
  } catch (const std::exception& e) {
    AddDiag(Error(absl::StrCat("Internal error in ", Sv(rpc)), e.what()),
            resp->mutable_diagnostics());
  } catch (...) {
    // Reached by thrown objects that do not derive from std::exception and so have no text to pass
    // on.
    AddDiag(Error(absl::StrCat("Internal error in ", Sv(rpc))), resp->mutable_diagnostics());
  }
  return grpc::Status::OK;
}

// A missing lookup counts as no tracing. Unset variables are passed on as empty strings, and
// HostLogsTrace decides how the two combine.
bool TraceWanted(const EnvLookup& env) {
  if (!env) return false;
  return HostLogsTrace(env("TF_LOG_PROVIDER").value_or(""), env("TF_LOG").value_or(""));
}

}  // namespace

// trace_ must be computed while env still holds the lookup, because core_ takes it over by move.
// Members are initialised in the order of their declaration, so trace_ has to stay declared before
// core_. Building the wire schema once here spares each GetSchema call the conversion.
ProviderService::ProviderService(ProviderDef def, EnvLookup env)
    : trace_(TraceWanted(env)), core_(std::move(def), std::move(env)) {
  ToWireSchema(core_.provider_schema(), schema_.mutable_provider());
  for (const auto& [name, rt] : core_.resource_types()) {
    ToWireSchema(rt.schema, &(*schema_.mutable_resource_schemas())[name]);
  }
  for (const auto& [name, dt] : core_.data_source_types()) {
    ToWireSchema(dt.schema, &(*schema_.mutable_data_source_schemas())[name]);
  }
}

// The result may be a view of type_name, so that string has to outlive it; the callers pass the
// request's own field, which lasts for the whole RPC. Both kinds of type are tried because
// resource and data source RPCs share this method.
std::string_view ProviderService::TracedType(const std::string& type_name) const {
  if (!trace_) return "";
  const bool known = core_.Find(type_name) != nullptr || core_.FindDataSource(type_name) != nullptr;
  return known ? std::string_view(type_name) : "(unsupported type)";
}

grpc::Status ProviderService::GetSchema(grpc::ServerContext*,
                                        const tfplugin5::GetProviderSchema::Request*,
                                        tfplugin5::GetProviderSchema::Response* resp) {
  // Copied, because schema_ is shared by all calls and must stay intact.
  return Guard(trace_, "GetSchema", "", resp, [&] { resp->CopyFrom(schema_); });
}

grpc::Status ProviderService::PrepareProviderConfig(
    grpc::ServerContext*, const tfplugin5::PrepareProviderConfig::Request* req,
    tfplugin5::PrepareProviderConfig::Response* resp) {
  return Guard(trace_, "PrepareProviderConfig", "", resp, [&] {
    const auto& config = req->config();
    Value v;
    if (!DecodeField(config, core_.provider_type(), "config", &v, resp->mutable_diagnostics()))
      return;
    // Errors found here do not end the call: the prepared config is still filled in, and the host
    // learns of the problem from the diagnostics.
    AddDiags(core_.ValidateProvider(v), resp->mutable_diagnostics());
    // A msgpack config goes back byte for byte, so no re-encoding can alter it. A JSON config is
    // answered as msgpack from the decoded value, and with neither the field stays unset.
    if (!config.msgpack().empty()) {
      resp->mutable_prepared_config()->set_msgpack(config.msgpack());
    } else if (!config.json().empty()) {
      EncodeField(v, core_.provider_type(), "prepared_config", resp->mutable_prepared_config(),
                  resp->mutable_diagnostics());
    }
  });
}

grpc::Status ProviderService::ValidateResourceTypeConfig(
    grpc::ServerContext*, const tfplugin5::ValidateResourceTypeConfig::Request* req,
    tfplugin5::ValidateResourceTypeConfig::Response* resp) {
  return Guard(trace_, "ValidateResourceTypeConfig", TracedType(req->type_name()), resp, [&] {
    const auto* rt = core_.Find(req->type_name());
    // The name comes from the host, so a miss is an ordinary answer. The check must precede
    // decoding, which needs the type.
    if (!rt) {
      AddDiag(ProviderCore::UnknownResourceType(req->type_name()), resp->mutable_diagnostics());
      return;
    }
    Value config;
    if (!DecodeField(req->config(), rt->type, "config", &config, resp->mutable_diagnostics()))
      return;
    // An absent client_capabilities message reads as its defaults, so a host that does not send it
    // counts as not allowing write-only attributes.
    AddDiags(
        core_.Validate(*rt, config, req->client_capabilities().write_only_attributes_allowed()),
        resp->mutable_diagnostics());
  });
}

grpc::Status ProviderService::ValidateDataSourceConfig(
    grpc::ServerContext*, const tfplugin5::ValidateDataSourceConfig::Request* req,
    tfplugin5::ValidateDataSourceConfig::Response* resp) {
  return Guard(trace_, "ValidateDataSourceConfig", TracedType(req->type_name()), resp, [&] {
    // Data sources have a lookup and an error text of their own.
    const auto* dt = core_.FindDataSource(req->type_name());
    if (!dt) {
      AddDiag(ProviderCore::UnknownDataSourceType(req->type_name()), resp->mutable_diagnostics());
      return;
    }
    Value config;
    if (!DecodeField(req->config(), dt->type, "config", &config, resp->mutable_diagnostics()))
      return;
    AddDiags(core_.ValidateDataSource(*dt, config), resp->mutable_diagnostics());
  });
}

grpc::Status ProviderService::UpgradeResourceState(
    grpc::ServerContext*, const tfplugin5::UpgradeResourceState::Request* req,
    tfplugin5::UpgradeResourceState::Response* resp) {
  return Guard(trace_, "UpgradeResourceState", TracedType(req->type_name()), resp, [&] {
    const auto* rt = core_.Find(req->type_name());
    if (!rt) {
      AddDiag(ProviderCore::UnknownResourceType(req->type_name()), resp->mutable_diagnostics());
      return;
    }
    const auto& raw = req->raw_state();
    // Refused only when flatmap entries come without JSON. If both are present the JSON is used;
    // if both are empty, the core receives an empty text.
    if (raw.json().empty() && !raw.flatmap().empty()) {
      AddDiag(
          Error("Unsupported state format",
                absl::StrCat("The stored state of this ", req->type_name(),
                             " is in the legacy flat format, which this provider cannot read.")),
          resp->mutable_diagnostics());
      return;
    }
    auto v = core_.UpgradeJson(*rt, raw.json());
    // The error side holds complete diagnostics here, not a plain text as with Decode, so they are
    // passed on as they are.
    if (!v) {
      AddDiags(v.error(), resp->mutable_diagnostics());
      return;
    }
    EncodeField(*v, rt->type, "upgraded_state", resp->mutable_upgraded_state(),
                resp->mutable_diagnostics());
  });
}

grpc::Status ProviderService::Configure(grpc::ServerContext*,
                                        const tfplugin5::Configure::Request* req,
                                        tfplugin5::Configure::Response* resp) {
  return Guard(trace_, "Configure", "", resp, [&] {
    Value config;
    if (!DecodeField(req->config(), core_.provider_type(), "config", &config,
                     resp->mutable_diagnostics()))
      return;
    // A new run begins: a Stop of an earlier run (debug mode serves several)
    // must not cut this run's waits short.
    GetClock().ClearStop();
    // The host's version goes along because later calls depend on it: an apply for 0.14.11 repeats
    // configuration warnings, one for 0.15.0 does not.
    AddDiags(core_.Configure(config, req->terraform_version()), resp->mutable_diagnostics());
  });
}

grpc::Status ProviderService::ReadResource(grpc::ServerContext*,
                                           const tfplugin5::ReadResource::Request* req,
                                           tfplugin5::ReadResource::Response* resp) {
  return Guard(trace_, "ReadResource", TracedType(req->type_name()), resp, [&] {
    // The stored private data is kept unless the read replaces it.
    resp->set_private_(req->private_());
    const auto* rt = core_.Find(req->type_name());
    if (!rt) {
      AddDiag(ProviderCore::UnknownResourceType(req->type_name()), resp->mutable_diagnostics());
      return;
    }
    Value current;
    if (!DecodeField(req->current_state(), rt->type, "current_state", &current,
                     resp->mutable_diagnostics())) {
      // The answer then has no new state, but still carries the private data copied at the start.
      return;
    }
    auto r = core_.Read(*rt, current, req->private_());
    // Overwrites the copy made at the start, which therefore matters only when the body ends
    // before this point.
    resp->set_private_(r.private_data);
    AddDiags(r.diags, resp->mutable_diagnostics());
    // Equal values can have different bytes, for example when a number arrived in a wider form
    // than EncodeMsgpack writes. An unchanged state is therefore sent back as received; one that
    // came as JSON has no such bytes and is encoded.
    if (r.unchanged && !req->current_state().msgpack().empty()) {
      resp->mutable_new_state()->set_msgpack(req->current_state().msgpack());
    } else {
      EncodeField(r.new_state, rt->type, "new_state", resp->mutable_new_state(),
                  resp->mutable_diagnostics());
    }
  });
}

grpc::Status ProviderService::PlanResourceChange(grpc::ServerContext*,
                                                 const tfplugin5::PlanResourceChange::Request* req,
                                                 tfplugin5::PlanResourceChange::Response* resp) {
  return Guard(trace_, "PlanResourceChange", TracedType(req->type_name()), resp, [&] {
    // Set before the lookup so that it holds for error answers too. It makes the host tolerate
    // planning differences that it would otherwise report as provider faults.
    resp->set_legacy_type_system(true);
    const auto* rt = core_.Find(req->type_name());
    if (!rt) {
      AddDiag(ProviderCore::UnknownResourceType(req->type_name()), resp->mutable_diagnostics());
      return;
    }
    auto* diags = resp->mutable_diagnostics();
    Value prior, proposed, config;
    // Decoding stops at the first field that fails, so the host gets one error, not up to three.
    if (!DecodeField(req->prior_state(), rt->type, "prior_state", &prior, diags) ||
        !DecodeField(req->proposed_new_state(), rt->type, "proposed_new_state", &proposed, diags) ||
        !DecodeField(req->config(), rt->type, "config", &config, diags)) {
      return;
    }
    Plan plan = core_.PlanChange(*rt, prior, proposed, config,
                                 req->client_capabilities().write_only_attributes_allowed());
    AddDiags(plan.diags, diags);
    if (plan.unchanged && !req->prior_state().msgpack().empty()) {
      // Identical bytes: the host sees no change at all.
      resp->mutable_planned_state()->set_msgpack(req->prior_state().msgpack());
    } else if (!EncodeField(plan.planned, rt->type, "planned_state", resp->mutable_planned_state(),
                            diags)) {
      // Without a planned state the replacement paths and the private data would have nothing to
      // belong to.
      return;
    }
    // Each name becomes a path of one step, so replacement is reported for a whole top-level
    // attribute.
    for (const auto& name : plan.requires_replace) {
      resp->add_requires_replace()->add_steps()->set_attribute_name(name);
    }
    // The private data passes through the plan unchanged and comes back to apply as
    // planned_private.
    resp->set_planned_private(req->prior_private());
  });
}

grpc::Status ProviderService::ApplyResourceChange(
    grpc::ServerContext*, const tfplugin5::ApplyResourceChange::Request* req,
    tfplugin5::ApplyResourceChange::Response* resp) {
  return Guard(trace_, "ApplyResourceChange", TracedType(req->type_name()), resp, [&] {
    const auto* rt = core_.Find(req->type_name());
    if (!rt) {
      AddDiag(ProviderCore::UnknownResourceType(req->type_name()), resp->mutable_diagnostics());
      return;
    }
    auto* diags = resp->mutable_diagnostics();
    Value prior, planned, config;
    // A field that cannot be decoded ends the call before the core is asked to apply anything.
    if (!DecodeField(req->prior_state(), rt->type, "prior_state", &prior, diags) ||
        !DecodeField(req->planned_state(), rt->type, "planned_state", &planned, diags) ||
        !DecodeField(req->config(), rt->type, "config", &config, diags)) {
      return;
    }
    auto r = core_.Apply(*rt, prior, planned, req->planned_private(), config);
    AddDiags(r.diags, diags);
    // Encoded whether or not there were errors: a create that failed late may have made an object,
    // and the host would lose track of it without this state.
    EncodeField(r.new_state, rt->type, "new_state", resp->mutable_new_state(), diags);
    // A null state means that no object remains for the private data to belong to.
    if (!r.new_state.IsNull()) resp->set_private_(r.private_data);
    // Taken from the result, while a plan always sets it.
    resp->set_legacy_type_system(r.legacy_type_system);
  });
}

grpc::Status ProviderService::ImportResourceState(
    grpc::ServerContext*, const tfplugin5::ImportResourceState::Request* req,
    tfplugin5::ImportResourceState::Response* resp) {
  return Guard(trace_, "ImportResourceState", TracedType(req->type_name()), resp, [&] {
    const auto* rt = core_.Find(req->type_name());
    if (!rt) {
      AddDiag(ProviderCore::UnknownResourceType(req->type_name()), resp->mutable_diagnostics());
      return;
    }
    auto r = core_.Import(*rt, req->id());
    AddDiags(r.diags, resp->mutable_diagnostics());
    // No entry is added then, and the diagnostics above are the whole answer.
    if (r.state.IsNull()) return;
    // Encoded first: a state that cannot be encoded imports nothing.
    tfplugin5::DynamicValue state;
    if (!EncodeField(r.state, rt->type, "imported state", &state, resp->mutable_diagnostics()))
      return;
    auto* imported = resp->add_imported_resources();
    imported->set_type_name(req->type_name());
    *imported->mutable_state() = std::move(state);
    imported->set_private_(r.private_data);
  });
}

grpc::Status ProviderService::ReadDataSource(grpc::ServerContext*,
                                             const tfplugin5::ReadDataSource::Request* req,
                                             tfplugin5::ReadDataSource::Response* resp) {
  return Guard(trace_, "ReadDataSource", TracedType(req->type_name()), resp, [&] {
    const auto* dt = core_.FindDataSource(req->type_name());
    if (!dt) {
      AddDiag(ProviderCore::UnknownDataSourceType(req->type_name()), resp->mutable_diagnostics());
      return;
    }
    auto* diags = resp->mutable_diagnostics();
    Value config;
    if (!DecodeField(req->config(), dt->type, "config", &config, diags)) return;
    auto r = core_.ReadDataSource(*dt, config);
    AddDiags(r.diags, diags);
    // Encoded after errors as well, as in ApplyResourceChange.
    EncodeField(r.state, dt->type, "state", resp->mutable_state(), diags);
  });
}

grpc::Status ProviderService::Stop(grpc::ServerContext*, const tfplugin5::Stop::Request*,
                                   tfplugin5::Stop::Response*) {
  // Guard does not fit here, because it writes exceptions to a diagnostics field and the Stop
  // response has none.
  RpcTrace traced(trace_, "Stop", "");
  try {
    // Acts on the clock of the process, so it concerns the waits of all calls. The request stands
    // until Configure clears it.
    GetClock().RequestStop();
  } catch (...) {
    // Stop is advisory; the host ignores its errors too.
  }
  return grpc::Status::OK;
}

}  // namespace tfplugin
