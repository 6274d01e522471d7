/*
 * Plays the host's side of the plugin protocol against a provider over gRPC and turns each broken
 * rule into a test failure. Each step builds a request, sends it with a deadline, decodes the
 * msgpack answer and runs the matching checks on it. LoadSchema has to come first, because the
 * type and block lookups read the schemas it stores. From there a Plan is handed to Apply, and the
 * state and private data that come back can be given to Read or to the next plan. Most checks use
 * EXPECT, so a step goes on after a failure and still returns a result.
 */
#include "tests/conformance/host_driver.h"

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/conformance/host_check.h"

namespace conformance {

using ::testing::IsEmpty;

tfplugin5::DynamicValue Dyn(const HVal& v) {
  tfplugin5::DynamicValue d;
  // Only the msgpack field is filled, the same encoding that DecodeDynamic demands of the answers.
  d.set_msgpack(EncodeMsgpack(v));
  return d;
}

HVal DecodeDynamic(const tfplugin5::DynamicValue& d, const std::string& what) {
  // An empty msgpack field is read as null. If the JSON field is filled instead, the test fails
  // rather than taking the answer for a null.
  if (d.msgpack().empty()) {
    EXPECT_TRUE(d.json().empty()) << what << ": answered JSON instead of msgpack";
    return HVal::Null();
  }
  auto v = DecodeMsgpack(d.msgpack());
  // error() may only be called when there is no value, hence the condition inside the message.
  // After a failed decode the caller goes on with null.
  EXPECT_TRUE(v.has_value()) << what << ": " << (v ? "" : v.error());
  return v.value_or(HVal::Null());
}

Diagnostics WarningsOf(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags) {
  Diagnostics out;
  for (const auto& d : diags) {
    if (d.severity() == tfplugin5::Diagnostic::WARNING) out.push_back(d);
  }
  return out;
}

void ExpectNoErrors(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags,
                    const std::string& what) {
  for (const auto& d : diags) {
    // INVALID is what an unset severity reads as, so this catches a diagnostic whose severity was
    // never filled in. Warnings pass both tests and are collected by WarningsOf.
    EXPECT_NE(d.severity(), tfplugin5::Diagnostic::INVALID)
        << what << ": diagnostic without severity";
    EXPECT_NE(d.severity(), tfplugin5::Diagnostic::ERROR)
        << what << ": " << d.summary() << " " << d.detail();
  }
}

namespace {

// The summaries of the errors among `diags`; a diagnostic without a severity
// fails the test.
std::vector<std::string> ErrorsOf(
    const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags,
    const std::string& what) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    EXPECT_NE(d.severity(), tfplugin5::Diagnostic::INVALID)
        << what << ": diagnostic without severity";
    // Unlike ExpectNoErrors, an error does not fail the test here. Apply, Import and ReadData pass
    // the summaries on, so that a test can expect a failure.
    if (d.severity() == tfplugin5::Diagnostic::ERROR) out.push_back(d.summary());
  }
  return out;
}

}  // namespace

HostDriver::HostDriver(std::shared_ptr<grpc::Channel> channel, CallTimeouts timeouts)
    : stub_(tfplugin5::Provider::NewStub(channel)), timeouts_(timeouts) {}

// A ClientContext serves a single call, so each request gets a new one. The deadline is a point in
// time counted from now, and a provider that hangs ends the call with an error status instead of
// blocking the test.
std::unique_ptr<grpc::ClientContext> HostDriver::Ctx(std::chrono::milliseconds timeout) const {
  auto ctx = std::make_unique<grpc::ClientContext>();
  ctx->set_deadline(std::chrono::system_clock::now() + timeout);
  return ctx;
}

void HostDriver::LoadSchema() {
  tfplugin5::GetProviderSchema::Request req;
  // The temporary context lives until the end of the full expression, so the raw pointer stays
  // valid throughout this blocking call. The other calls rely on the same rule.
  grpc::Status st = stub_->GetSchema(Ctx(timeouts_.call).get(), req, &schema_);
  // ASSERT returns from this function only, not from the test that called it, and it requires a
  // void return type.
  ASSERT_TRUE(st.ok()) << st.error_message();
  ExpectNoErrors(schema_.diagnostics(), "GetSchema");
  ASSERT_TRUE(schema_.has_provider()) << "missing provider schema";
  EXPECT_THAT(CheckSchema(schema_.provider()), IsEmpty()) << "provider schema";
  for (const auto& [name, s] : schema_.resource_schemas()) {
    EXPECT_THAT(CheckSchema(s), IsEmpty()) << "resource " << name;
  }
  for (const auto& [name, s] : schema_.data_source_schemas()) {
    EXPECT_THAT(CheckSchema(s), IsEmpty()) << "data source " << name;
  }
}

// The type must be among the loaded resource schemas. The reference points into schema_ and is
// valid only as long as that is not loaded again.
const tfplugin5::Schema::Block& HostDriver::Block(const std::string& type) const {
  return schema_.resource_schemas().at(type).block();
}

// The result is dereferenced without a test, so the block must have types that parse and valid
// nestings. LoadSchema reports a schema that breaks this.
HType HostDriver::TypeOf(const std::string& type) const { return *BlockType(Block(type)); }

const tfplugin5::Schema::Block& HostDriver::DataBlock(const std::string& type) const {
  return schema_.data_source_schemas().at(type).block();
}

HType HostDriver::DataTypeOf(const std::string& type) const { return *BlockType(DataBlock(type)); }

HVal HostDriver::Shape(const tfplugin5::Schema::Block& block, std::map<std::string, HVal> set) {
  HVal v = HVal::Map({});
  // Every attribute gets a key even when it is not set, because CheckConforms demands exactly the
  // attributes of the type.
  for (const auto& a : block.attributes()) v.map[a.name()] = HVal::Null();
  for (const auto& nb : block.block_types()) {
    // Block collections start empty and not null, since PlanValidBlock reports a null list, map or
    // set.
    v.map[nb.type_name()] =
        nb.nesting() == tfplugin5::Schema::NestedBlock::MAP ? HVal::Map({}) : HVal::Arr({});
  }
  // Applied last, so the caller's values replace the defaults. Names that the block does not have
  // are added as well.
  for (auto& [k, val] : set) v.map[k] = std::move(val);
  return v;
}

void HostDriver::ConfigureProvider(const HVal& config, const std::string& terraform_version) {
  tfplugin5::PrepareProviderConfig::Request preq;
  *preq.mutable_config() = Dyn(config);
  tfplugin5::PrepareProviderConfig::Response presp;
  // A failed call ends the function before Configure is sent. Error diagnostics only mark the test
  // as failed, and Configure still runs.
  ASSERT_TRUE(stub_->PrepareProviderConfig(Ctx(timeouts_.call).get(), preq, &presp).ok());
  ExpectNoErrors(presp.diagnostics(), "PrepareProviderConfig");
  // The prepared config only has to be decodable. It is not used further: Configure below gets the
  // caller's config.
  if (presp.has_prepared_config() && !presp.prepared_config().msgpack().empty()) {
    EXPECT_TRUE(DecodeMsgpack(presp.prepared_config().msgpack()).has_value());
  }
  tfplugin5::Configure::Request creq;
  creq.set_terraform_version(terraform_version);
  *creq.mutable_config() = Dyn(config);
  tfplugin5::Configure::Response cresp;
  ASSERT_TRUE(stub_->Configure(Ctx(timeouts_.call).get(), creq, &cresp).ok());
  ExpectNoErrors(cresp.diagnostics(), "Configure");
}

// Returns the answer without judging its diagnostics, so a test can look at errors it expects.
// Validate is the variant that fails on them.
tfplugin5::ValidateResourceTypeConfig::Response HostDriver::ValidateAnswer(const std::string& type,
                                                                           const HVal& config,
                                                                           HostCapabilities caps) {
  tfplugin5::ValidateResourceTypeConfig::Request req;
  req.set_type_name(type);
  *req.mutable_config() = Dyn(config);
  // The capabilities are sent only if both flags are set. Otherwise the field stays absent, as
  // with a host that does not know it.
  if (caps.client_capabilities && caps.write_only_allowed)
    req.mutable_client_capabilities()->set_write_only_attributes_allowed(true);
  tfplugin5::ValidateResourceTypeConfig::Response resp;
  grpc::Status st = stub_->ValidateResourceTypeConfig(Ctx(timeouts_.call).get(), req, &resp);
  EXPECT_TRUE(st.ok()) << st.error_message();
  return resp;
}

Diagnostics HostDriver::Validate(const std::string& type, const HVal& config,
                                 HostCapabilities caps) {
  auto resp = ValidateAnswer(type, config, caps);
  ExpectNoErrors(resp.diagnostics(), "ValidateResourceTypeConfig");
  return WarningsOf(resp.diagnostics());
}

HVal HostDriver::Upgrade(const std::string& type, const HVal& stored) {
  tfplugin5::UpgradeResourceState::Request req;
  req.set_type_name(type);
  // Sends the current schema version, so this is the case where the stored state needs no change
  // of version. The provider must still turn the JSON into a complete state.
  req.set_version(schema_.resource_schemas().at(type).version());
  req.mutable_raw_state()->set_json(EncodeJson(stored));
  tfplugin5::UpgradeResourceState::Response resp;
  EXPECT_TRUE(stub_->UpgradeResourceState(Ctx(timeouts_.call).get(), req, &resp).ok());
  ExpectNoErrors(resp.diagnostics(), "UpgradeResourceState");
  HVal v = DecodeDynamic(resp.upgraded_state(), "upgraded_state");
  // A stored state is final, so unknown values are not allowed, unlike in a plan.
  EXPECT_THAT(CheckConforms(TypeOf(type), v, false), IsEmpty());
  EXPECT_THAT(CheckWriteOnlyNull(Block(type), v), IsEmpty()) << "upgraded state";
  return v;
}

HostDriver::Plan HostDriver::PlanChange(const std::string& type, const HVal& prior,
                                        const HVal& config, const std::string& prior_private,
                                        HostCapabilities options) {
  Plan out;
  // Validation runs first with the same config and capabilities. Its warnings are kept apart from
  // those of the plan.
  out.validate_warnings = Validate(type, config, options);
  tfplugin5::PlanResourceChange::Request req;
  req.set_type_name(type);
  *req.mutable_prior_state() = Dyn(prior);
  *req.mutable_proposed_new_state() = Dyn(ProposedNew(Block(type), prior, config));
  *req.mutable_config() = Dyn(config);
  req.set_prior_private(prior_private);
  // Unlike in ValidateAnswer, the message is sent whenever the host has capabilities, also when it
  // says that write-only values are not allowed.
  if (options.client_capabilities) {
    req.mutable_client_capabilities()->set_write_only_attributes_allowed(
        options.write_only_allowed);
  }
  tfplugin5::PlanResourceChange::Response resp;
  grpc::Status st = stub_->PlanResourceChange(Ctx(timeouts_.call).get(), req, &resp);
  EXPECT_TRUE(st.ok()) << st.error_message();
  ExpectNoErrors(resp.diagnostics(), "PlanResourceChange");
  out.warnings = WarningsOf(resp.diagnostics());
  out.planned = DecodeDynamic(resp.planned_state(), "planned_state");
  out.priv = resp.planned_private();
  out.requires_replace.assign(resp.requires_replace().begin(), resp.requires_replace().end());
  const HType t = TypeOf(type);
  // Unknowns are accepted here, because computed values may only be settled by the apply.
  EXPECT_THAT(CheckConforms(t, out.planned, true), IsEmpty()) << "planned state type";
  EXPECT_THAT(CheckPlanValid(Block(type), prior, config, out.planned), IsEmpty()) << "invalid plan";
  EXPECT_THAT(CheckWriteOnlyNull(Block(type), out.planned), IsEmpty()) << "invalid plan";
  // On a create there is no earlier object to replace, so the listed paths are not checked.
  if (!prior.IsNull()) {
    EXPECT_THAT(CheckRequiresReplace(t, out.requires_replace, prior, out.planned), IsEmpty());
  }
  return out;
}

HostDriver::Applied HostDriver::Apply(const std::string& type, const HVal& prior, const Plan& plan,
                                      const HVal& config) {
  tfplugin5::ApplyResourceChange::Request req;
  req.set_type_name(type);
  *req.mutable_prior_state() = Dyn(prior);
  *req.mutable_planned_state() = Dyn(plan.planned);
  *req.mutable_config() = Dyn(config);
  // The planned state and the private bytes go back exactly as the plan returned them, so the
  // provider can rely on what it stored there.
  req.set_planned_private(plan.priv);
  tfplugin5::ApplyResourceChange::Response resp;
  grpc::Status st = stub_->ApplyResourceChange(Ctx(timeouts_.apply).get(), req, &resp);
  EXPECT_TRUE(st.ok()) << st.error_message();
  Applied out;
  out.errors = ErrorsOf(resp.diagnostics(), "ApplyResourceChange");
  out.warnings = WarningsOf(resp.diagnostics());
  out.state = DecodeDynamic(resp.new_state(), "new_state");
  out.priv = resp.private_();
  const HType t = TypeOf(type);
  // Checked even when the apply reported errors: whatever state is left must have the right type
  // and no unknowns.
  EXPECT_THAT(CheckConforms(t, out.state, false), IsEmpty()) << "new state type or unknowns left";
  EXPECT_THAT(CheckWriteOnlyNull(Block(type), out.state), IsEmpty()) << "new state";
  // A failed apply hands back whatever state is left, which the host keeps.
  if (out.errors.empty()) {
    // A planned null is a delete, so the only correct result is null. Anything else is compared
    // with the plan, where unknowns may have become any value.
    if (plan.planned.IsNull()) {
      EXPECT_TRUE(out.state.IsNull()) << "not null after delete: " << Describe(out.state);
    } else {
      EXPECT_THAT(CheckApplyCompatible(t, plan.planned, out.state), IsEmpty())
          << "inconsistent result after apply";
    }
  }
  return out;
}

// The result may be null when the object no longer exists; null passes both value checks below.
// Import depends on this to notice an object that is not there.
HVal HostDriver::Read(const std::string& type, const HVal& state, const std::string& priv) {
  tfplugin5::ReadResource::Request req;
  req.set_type_name(type);
  *req.mutable_current_state() = Dyn(state);
  req.set_private_(priv);
  tfplugin5::ReadResource::Response resp;
  EXPECT_TRUE(stub_->ReadResource(Ctx(timeouts_.call).get(), req, &resp).ok());
  ExpectNoErrors(resp.diagnostics(), "ReadResource");
  // The private data has to come back byte for byte, since Import returns the bytes it sent here
  // as the ones that belong to the state.
  EXPECT_EQ(resp.private_(), priv) << "private not echoed";
  HVal v = DecodeDynamic(resp.new_state(), "ReadResource.new_state");
  EXPECT_THAT(CheckConforms(TypeOf(type), v, false), IsEmpty());
  EXPECT_THAT(CheckWriteOnlyNull(Block(type), v), IsEmpty()) << "refreshed state";
  return v;
}

HostDriver::Imported HostDriver::Import(const std::string& type, const std::string& id) {
  tfplugin5::ImportResourceState::Request req;
  req.set_type_name(type);
  req.set_id(id);
  tfplugin5::ImportResourceState::Response resp;
  grpc::Status st = stub_->ImportResourceState(Ctx(timeouts_.apply).get(), req, &resp);
  EXPECT_TRUE(st.ok()) << st.error_message();
  Imported out;
  // Set before any early return, so a failed import always gives a null state.
  out.state = HVal::Null();
  out.errors = ErrorsOf(resp.diagnostics(), "ImportResourceState");
  out.warnings = WarningsOf(resp.diagnostics());
  if (!out.errors.empty()) {
    EXPECT_EQ(resp.imported_resources_size(), 0) << "an import that failed answered objects";
    return out;
  }
  // Terraform 1.5 and later require exactly one object.
  EXPECT_EQ(resp.imported_resources_size(), 1) << "imported objects";
  // EXPECT does not leave the function, so this return is what keeps imported_resources(0) from
  // being read in an empty list.
  if (resp.imported_resources_size() != 1) return out;
  const auto& imported = resp.imported_resources(0);
  EXPECT_EQ(imported.type_name(), type);
  HVal state = DecodeDynamic(imported.state(), "imported state");
  EXPECT_FALSE(state.IsNull()) << "imported a null object";
  EXPECT_THAT(CheckConforms(TypeOf(type), state, false), IsEmpty()) << "imported state";
  // The imported state is refreshed with its private data, and the result of that read is what the
  // caller gets. An import may therefore answer a sparse state as long as the read completes it.
  out.state = Read(type, state, imported.private_());
  EXPECT_FALSE(out.state.IsNull()) << "Cannot import non-existent remote object";
  out.priv = imported.private_();
  return out;
}

HostDriver::DataRead HostDriver::ReadData(const std::string& type, const HVal& config) {
  DataRead out;
  out.state = HVal::Null();
  // Adds the diagnostics of both calls to one result, so warnings from the validation are kept
  // when the read follows.
  auto collect = [&](const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags) {
    for (std::string& e : ErrorsOf(diags, type)) out.errors.push_back(std::move(e));
    for (auto& w : WarningsOf(diags)) out.warnings.push_back(std::move(w));
  };
  tfplugin5::ValidateDataSourceConfig::Request vreq;
  vreq.set_type_name(type);
  *vreq.mutable_config() = Dyn(config);
  tfplugin5::ValidateDataSourceConfig::Response vresp;
  EXPECT_TRUE(stub_->ValidateDataSourceConfig(Ctx(timeouts_.call).get(), vreq, &vresp).ok());
  collect(vresp.diagnostics());
  // An invalid config is never read. The caller gets the errors together with a null state.
  if (!out.errors.empty()) return out;

  tfplugin5::ReadDataSource::Request req;
  req.set_type_name(type);
  *req.mutable_config() = Dyn(config);
  tfplugin5::ReadDataSource::Response resp;
  // Uses the apply timeout rather than the shorter-named call one, as Import does for its request.
  grpc::Status st = stub_->ReadDataSource(Ctx(timeouts_.apply).get(), req, &resp);
  EXPECT_TRUE(st.ok()) << st.error_message();
  collect(resp.diagnostics());
  if (!out.errors.empty()) return out;
  out.state = DecodeDynamic(resp.state(), "ReadDataSource.state");
  EXPECT_FALSE(out.state.IsNull()) << "Provider produced null object";
  const HType t = DataTypeOf(type);
  EXPECT_THAT(CheckConforms(t, out.state, false), IsEmpty()) << "data source state";
  for (const auto& a : DataBlock(type).attributes()) {
    const HVal& given = config.Get(a.name());
    // Attributes that the config leaves null may be filled in by the read. The others must come
    // back equal under their type, so a set may change its order but a string may not be
    // rewritten.
    if (given.IsNull()) continue;
    EXPECT_TRUE(Equal(t.attrs.at(a.name()), given, out.state.Get(a.name())))
        << a.name() << " was " << Describe(given) << " in the configuration, read "
        << Describe(out.state.Get(a.name()));
  }
  return out;
}

}  // namespace conformance
