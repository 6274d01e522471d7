/*
 * Drives a plug-in through its gRPC stub: each request encodes its HVal arguments as msgpack, and
 * the stateful answers are decoded back and held to the conformance checks. LoadSchema has to run
 * first, because it fills schema_, from which Block and TypeOf serve PlanChange, Apply and Read. A
 * PlanChange result goes into Apply with its private bytes, and the caller carries the resulting
 * state and private bytes into the next call. Methods that return a value record failures and
 * carry on, so one bad answer can produce several failures.
 */
#include "tests/e2e/host_driver.h"

#include <chrono>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/conformance/host_check.h"

namespace e2e {
namespace {

using conformance::CheckApplyCompatible;
using conformance::CheckConforms;
using conformance::CheckPlanValid;
using conformance::CheckSchema;
using conformance::DecodeMsgpack;
using conformance::Describe;
using conformance::EncodeMsgpack;
using ::testing::IsEmpty;

// Long enough for a create or destroy that the cluster answers at once.
constexpr auto kCallTimeout = std::chrono::seconds(60);

// A ClientContext serves a single call, so each RPC takes a new one. In Ctx().get() the temporary
// owner lives until the end of the full expression, which covers the blocking call.
std::unique_ptr<grpc::ClientContext> Ctx() {
  auto ctx = std::make_unique<grpc::ClientContext>();
  ctx->set_deadline(std::chrono::system_clock::now() + kCallTimeout);
  return ctx;
}

tfplugin5::DynamicValue Dyn(const HVal& v) {
  tfplugin5::DynamicValue d;
  d.set_msgpack(EncodeMsgpack(v));
  return d;
}

// An empty msgpack field reads as null, while a JSON answer also fails the test. Bytes that do not
// decode record a failure and become null, so callers can continue with a usable value.
HVal Decode(const tfplugin5::DynamicValue& d, const std::string& what) {
  if (d.msgpack().empty()) {
    EXPECT_TRUE(d.json().empty()) << what << ": answered JSON instead of msgpack";
    return HVal::Null();
  }
  auto v = DecodeMsgpack(d.msgpack());
  EXPECT_TRUE(v.has_value()) << what << ": " << (v ? "" : v.error());
  return v.value_or(HVal::Null());
}

// INVALID is the enum's zero value, which is what an unset severity reads as. Warnings pass
// without a failure.
void ExpectNoErrors(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags, const std::string& what) {
  for (const auto& d : diags) {
    EXPECT_NE(d.severity(), tfplugin5::Diagnostic::INVALID) << what << ": diagnostic without severity";
    EXPECT_NE(d.severity(), tfplugin5::Diagnostic::ERROR) << what << ": " << d.summary() << " " << d.detail();
  }
}

}  // namespace

HostDriver::HostDriver(std::shared_ptr<grpc::Channel> channel) : stub_(tfplugin5::Provider::NewStub(channel)) {}

void HostDriver::LoadSchema() {
  tfplugin5::GetProviderSchema::Request req;
  grpc::Status st = stub_->GetSchema(Ctx().get(), req, &schema_);
  // ASSERT leaves only this method, not the calling test, and the schema checks below are then
  // skipped.
  ASSERT_TRUE(st.ok()) << st.error_message();
  ExpectNoErrors(schema_.diagnostics(), "GetSchema");
  EXPECT_THAT(CheckSchema(schema_.provider()), IsEmpty()) << "provider schema";
  for (const auto& [name, s] : schema_.resource_schemas()) {
    EXPECT_THAT(CheckSchema(s), IsEmpty()) << "resource " << name;
  }
}

// The type must be in the loaded schema, since at() does not tolerate a missing key. The reference
// points into schema_, so another LoadSchema invalidates it.
const tfplugin5::Schema::Block& HostDriver::Block(const std::string& type) const {
  return schema_.resource_schemas().at(type).block();
}

HType HostDriver::TypeOf(const std::string& type) const { return *conformance::BlockType(Block(type)); }

HVal HostDriver::Shape(const tfplugin5::Schema::Block& block, std::map<std::string, HVal> set) {
  HVal v = HVal::Map({});
  for (const auto& a : block.attributes()) v.map[a.name()] = HVal::Null();
  for (const auto& nb : block.block_types()) {
    v.map[nb.type_name()] = nb.nesting() == tfplugin5::Schema::NestedBlock::MAP ? HVal::Map({}) : HVal::Arr({});
  }
  // Applied last so that the caller's values replace the defaults. With attributes name and size,
  // a list block rules and set {name: "a"}, the result is name "a", size null and rules []. Keys
  // that the block lacks are added unchecked.
  for (auto& [k, val] : set) v.map[k] = std::move(val);
  return v;
}

void HostDriver::Configure(const HVal& config) {
  tfplugin5::PrepareProviderConfig::Request preq;
  *preq.mutable_config() = Dyn(config);
  tfplugin5::PrepareProviderConfig::Response presp;
  // A failed call returns here, so Configure is not sent. Error diagnostics fail the test but do
  // not stop the sequence.
  ASSERT_TRUE(stub_->PrepareProviderConfig(Ctx().get(), preq, &presp).ok());
  ExpectNoErrors(presp.diagnostics(), "PrepareProviderConfig");
  tfplugin5::Configure::Request creq;
  creq.set_terraform_version("1.11.4");
  *creq.mutable_config() = Dyn(config);
  tfplugin5::Configure::Response cresp;
  ASSERT_TRUE(stub_->Configure(Ctx().get(), creq, &cresp).ok());
  ExpectNoErrors(cresp.diagnostics(), "Configure");
}

HostDriver::Plan HostDriver::PlanChange(const std::string& type, const HVal& prior, const HVal& config,
                                        const std::string& prior_private) {
  tfplugin5::ValidateResourceTypeConfig::Request vreq;
  vreq.set_type_name(type);
  *vreq.mutable_config() = Dyn(config);
  tfplugin5::ValidateResourceTypeConfig::Response vresp;
  EXPECT_TRUE(stub_->ValidateResourceTypeConfig(Ctx().get(), vreq, &vresp).ok());
  ExpectNoErrors(vresp.diagnostics(), "ValidateResourceTypeConfig");

  tfplugin5::PlanResourceChange::Request req;
  req.set_type_name(type);
  *req.mutable_prior_state() = Dyn(prior);
  *req.mutable_proposed_new_state() = Dyn(conformance::ProposedNew(Block(type), prior, config));
  *req.mutable_config() = Dyn(config);
  req.set_prior_private(prior_private);
  tfplugin5::PlanResourceChange::Response resp;
  grpc::Status st = stub_->PlanResourceChange(Ctx().get(), req, &resp);
  EXPECT_TRUE(st.ok()) << st.error_message();
  ExpectNoErrors(resp.diagnostics(), "PlanResourceChange");
  // After a failed RPC the response is still empty, so the plan decodes to null and the checks
  // below run on that.
  Plan out{Decode(resp.planned_state(), "planned_state"), resp.planned_private()};
  // The true admits unknown values, which a plan may still hold; Apply and Read pass false because
  // their states must be fully known.
  EXPECT_THAT(CheckConforms(TypeOf(type), out.planned, true), IsEmpty()) << "planned state type";
  EXPECT_THAT(CheckPlanValid(Block(type), prior, config, out.planned), IsEmpty()) << "invalid plan";
  return out;
}

HostDriver::Applied HostDriver::Apply(const std::string& type, const HVal& prior, const Plan& plan,
                                      const HVal& config) {
  tfplugin5::ApplyResourceChange::Request req;
  req.set_type_name(type);
  *req.mutable_prior_state() = Dyn(prior);
  *req.mutable_planned_state() = Dyn(plan.planned);
  *req.mutable_config() = Dyn(config);
  req.set_planned_private(plan.priv);
  tfplugin5::ApplyResourceChange::Response resp;
  grpc::Status st = stub_->ApplyResourceChange(Ctx().get(), req, &resp);
  EXPECT_TRUE(st.ok()) << st.error_message();
  Applied out;
  for (const auto& d : resp.diagnostics()) {
    EXPECT_NE(d.severity(), tfplugin5::Diagnostic::INVALID);
    // Provider errors are collected instead of failing the test, so a test can expect an apply to
    // fail. A failed RPC still counts as a test failure.
    if (d.severity() == tfplugin5::Diagnostic::ERROR) out.errors.push_back(d.summary());
  }
  out.state = Decode(resp.new_state(), "new_state");
  out.priv = resp.private_();
  const HType t = TypeOf(type);
  // Checked even when there were errors, because a failed apply still answers with a state.
  EXPECT_THAT(CheckConforms(t, out.state, false), IsEmpty()) << "new state type or unknowns left";
  // A null plan is a destroy. If the destroy reported errors the resource may remain, so null is
  // required only without them.
  if (plan.planned.IsNull()) {
    if (out.errors.empty()) {
      EXPECT_TRUE(out.state.IsNull()) << "not null after delete: " << Describe(out.state);
    }
  } else if (out.errors.empty()) {
    EXPECT_THAT(CheckApplyCompatible(t, plan.planned, out.state), IsEmpty()) << "inconsistent result after apply";
  }
  return out;
}

// Passes the stored private bytes along with the state. A null result is how the protocol reports
// that the resource no longer exists.
HVal HostDriver::Read(const std::string& type, const HVal& state, const std::string& priv) {
  tfplugin5::ReadResource::Request req;
  req.set_type_name(type);
  *req.mutable_current_state() = Dyn(state);
  req.set_private_(priv);
  tfplugin5::ReadResource::Response resp;
  EXPECT_TRUE(stub_->ReadResource(Ctx().get(), req, &resp).ok());
  ExpectNoErrors(resp.diagnostics(), "ReadResource");
  HVal v = Decode(resp.new_state(), "ReadResource.new_state");
  EXPECT_THAT(CheckConforms(TypeOf(type), v, false), IsEmpty());
  return v;
}

}  // namespace e2e
