// Wire form of the protection source records and the reading of untyped
// child nodes.
#include "models/protection_source.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "models/json.h"

namespace models {
namespace {

// A failed encode is reported with its error text and then yields an empty string. The expectation
// is non-fatal, so the caller's comparison still runs and fails too, since the expected texts here
// are non-empty. The error is read only on the failure path, because gtest evaluates the streamed
// message only when the check fails.
template <class T>
std::string Encode(const T& value) {
  auto json = EncodeJson(value);
  EXPECT_TRUE(json.has_value()) << json.error().text();
  return json.value_or("");
}

// Copies the wire table of one enumeration into a vector, so that whole tables can be compared
// with ==, order and length included. The string views do not own their text; they rely on the
// table staying alive.
template <class E>
std::vector<std::string_view> Wire() {
  return {std::begin(EnumTable<E>::kWire), std::end(EnumTable<E>::kWire)};
}

TEST(SourceEnumerations, ShareTheirListsAndFallBackToTheFirstMember) {
  const std::vector<std::string_view> all = Wire<EnvironmentEnum>();
  // The size check is fatal because the index below would read out of bounds on a shorter list.
  // Indexes into this vector count from zero, so 23 is the 24th entry.
  ASSERT_EQ(all.size(), 30u);
  EXPECT_EQ(all.front(), "kVMware");
  EXPECT_EQ(all[23], "kVCD");
  EXPECT_EQ(all.back(), "kKubernetes");
  // Vector equality checks each position, so adding or reordering an entry in one of these
  // enumerations without the others fails here.
  EXPECT_EQ(Wire<EnvironmentRegisterProtectionSourceParametersEnum>(), all);
  EXPECT_EQ(Wire<EnvironmentConnectorParametersEnum>(), all);
  EXPECT_EQ(Wire<EnvironmentRegisteredSourceInfoEnum>(), all);

  // The listing calls use a separate, shorter list of 11 entries. Spelling it out in full pins the
  // order as well as the names.
  const std::vector<std::string_view> listed = Wire<EnvironmentListProtectionSourcesEnum>();
  EXPECT_EQ(listed, (std::vector<std::string_view>{"kVMware", "kSQL", "kView", "kPuppeteer",
                                                   "kPhysical", "kPure", "kNetapp", "kGenericNas",
                                                   "kHyperV", "kAcropolis", "kAzure"}));
  EXPECT_EQ(Wire<EnvironmentListProtectionSourcesRootNodesEnum>(), listed);

  // The three entity types a registration sends, and the fallbacks.
  EXPECT_EQ(Wire<VmwareTypeEnum>().size(), 23u);
  EXPECT_EQ(VmwareTypeEnumToValue(VmwareTypeEnum_kHostSystem), "kHostSystem");
  EXPECT_EQ(VmwareTypeEnumToValue(VmwareTypeEnum_kVCloudDirector), "kVCloudDirector");
  // The table has 23 entries and kStoragePolicy has the value 23, so 24 is one past the end. Such
  // a value is written as the first entry, kVCenter, instead of failing.
  EXPECT_EQ(VmwareTypeEnumToValue(static_cast<VmwareTypeEnum>(24)), "kVCenter");
  EXPECT_EQ(VmwareTypeEnumFromValue("kvcenter"), VmwareTypeEnum_kVCenter);
  EXPECT_EQ(VmwareTypeEnumFromValue("kStoragePolicy"), 23);
  EXPECT_EQ(Wire<ExcludeTypeEnum>().size(), 16u);
  EXPECT_EQ(Wire<ExcludeTypeEnum>().back(), "kTag");
  // An unset element is not dropped from the array. It takes the first entry's text, so two
  // elements in give two strings out.
  EXPECT_EQ(EnvironmentListProtectionSourcesEnumArrayToValue(
                {EnvironmentListProtectionSourcesEnum_kAzure,
                 EnvironmentListProtectionSourcesEnum_Unset}),
            (std::vector<std::string>{"kAzure", "kVMware"}));
}

TEST(SourceBodies, MemberOrderAndLeaveOutRules) {
  struct Case {
    std::string name;
    // The encoding is held as a function and not as a finished string, so it runs inside the loop
    // below. A failure within Encode is then reported under the name of its case.
    std::function<std::string()> encode;
    std::string want;
  };
  // The expected texts are compared byte for byte, so they fix the member order and the absence of
  // white space as well as the values. Designated initializers must follow the declaration order
  // of the struct, so reordering its members would stop these cases from compiling.
  const std::vector<Case> cases = {
      {"empty registration: every member left out",
       [] { return Encode(RegisterProtectionSourceParameters{}); }, "{}"},
      {"vCenter registration without verification or throttling",
       [] {
         return Encode(RegisterProtectionSourceParameters{
             .Endpoint = "vc.example",
             .Environment = EnvironmentRegisterProtectionSourceParametersEnum_kVMware,
             .Password = "pw",
             .Username = "admin",
             .VmwareType = VmwareTypeEnum_kVCenter});
       },
       R"({"endpoint":"vc.example","environment":"kVMware","password":"pw","username":"admin",)"
       R"("vmwareType":"kVCenter"})"},
      {"verification off is written as false, the certificate left out",
       [] { return Encode(SslVerification{.IsEnabled = false}); }, R"({"isEnabled":false})"},
      {"verification on with an empty certificate",
       [] { return Encode(SslVerification{.CaCertificate = "", .IsEnabled = true}); },
       R"({"caCertificate":"","isEnabled":true})"},
      {"throttling: a switch that is off is left out",
       [] {
         // IsEnabled is not assigned here, and that is why its key is missing. A switch explicitly
         // set to false is written, as the update case with everything off shows.
         return Encode(
             ThrottlingPolicyParameters{.EnforceMaxStreams = true, .MaxConcurrentStreams = 4});
       },
       R"({"enforceMaxStreams":true,"maxConcurrentStreams":4})"},
      {"registration: enumerations and overrides in wire order",
       [] {
         RegisterProtectionSourceParameters p;
         p.HostType = HostTypeRegisterProtectionSourceParametersEnum_kOther;
         p.HyperVType = HypervTypeEnum_kSCVMMServer;
         p.NasMountCredentials = NasMountCredentialParams{.SkipValidation = false};
         p.PureType = PureTypeEnum_kVolume;
         // Zero counts as a value: datastore 0 is written as "datastoreId":0. A policy that is
         // present but has no members set becomes {}, whereas an absent policy would leave out its
         // key.
         p.ThrottlingPolicyOverrides = {
             {.DatastoreId = 0, .ThrottlingPolicy = ThrottlingPolicyParameters{}}};
         return Encode(p);
       },
       R"({"hostType":"kOther","hyperVType":"kSCVMMServer","nasMountCredentials":{"skipValidation":false},)"
       R"("pureType":"kVolume","throttlingPolicyOverrides":[{"datastoreId":0,"throttlingPolicy":{}}]})"},
      {"update with everything off",
       [] {
         // Each false here was assigned, so all three appear in the output, one under
         // sslVerification and two under throttlingPolicy. An encoder that skipped false values
         // would lose the request to switch these off.
         return Encode(UpdateProtectionSourceParameters{
             .Endpoint = "vc.example",
             .Password = "pw",
             .SslVerification = SslVerification{.IsEnabled = false},
             .ThrottlingPolicy =
                 ThrottlingPolicyParameters{.EnforceMaxStreams = false, .IsEnabled = false},
             .Username = "admin"});
       },
       R"({"endpoint":"vc.example","password":"pw","sslVerification":{"isEnabled":false},)"
       R"("throttlingPolicy":{"enforceMaxStreams":false,"isEnabled":false},"username":"admin"})"},
      {"update with latency throttling",
       [] {
         // A minimum of 0 is kept, while overrides set to {} leave no key behind. Only the two
         // thresholds that were set appear in the nested object.
         return Encode(UpdateProtectionSourceParameters{
             .MinimumFreeSpaceGB = 0,
             .ThrottlingPolicy =
                 ThrottlingPolicyParameters{
                     .IsEnabled = true,
                     .LatencyThresholds =
                         LatencyThresholds{.ActiveTaskMsecs = 40, .NewTaskMsecs = 20}},
             .ThrottlingPolicyOverrides = {}});
       },
       R"({"minimumFreeSpaceGB":0,"throttlingPolicy":{"isEnabled":true,)"
       R"("latencyThresholds":{"activeTaskMsecs":40,"newTaskMsecs":20}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encode(), c.want);
  }
}

TEST(SourceNodes, DecodeTheRootsTypedAndKeepTheChildrenUntyped) {
  // The first root carries a value for nearly every check below, and the second has just a name,
  // to show what absent members decode to. The id 9007199254740993 is 2^53 + 1, which a double
  // cannot hold, so reading it through floating point would change it.
  const std::string body =
      R"([{"protectionSource":{"id":9007199254740993,"name":"vc1","environment":"kVMware","parentId":0,)"
      R"("vmWareProtectionSource":{"type":"kVCenter","id":{"uuid":"u-1"},"datastoreInfo":{"capacity":10},)"
      R"("agents":[{"x":1}]},"kvmProtectionSource":{"anything":[1,2]}},)"
      R"("registrationInfo":{"accessInfo":{"endpoint":"vc.example","environment":"kNoSuchEnv","id":5},)"
      R"("authenticationStatus":"kFinished","environments":["kVMware","kKVM"],"warningMessages":["w"],)"
      R"("throttlingPolicy":{"enforceMaxStreams":true,"maxConcurrentStreams":2}},)"
      R"("protectedSourcesSummary":[{"environment":"kVMware","leavesCount":3}],)"
      R"("entityPermissionInfo":{"entityId":1,"users":[{"name":"u"}]},)"
      R"("nodes":[{"protectionSource":{"id":11,"name":"dc"}},{"protectionSource":{"id":12.0,"name":"vm"}}]},)"
      R"({"protectionSource":{"name":"bare"}}])";
  auto nodes = DecodeJsonList<ProtectionSourceNode>(body);
  // This check is fatal because the lines below dereference the result.
  ASSERT_TRUE(nodes.has_value()) << nodes.error().text();
  ASSERT_EQ(nodes->size(), 2u);

  const ProtectionSourceNode& vc = (*nodes)[0];
  ASSERT_TRUE(vc.ProtectionSource.has_value());
  EXPECT_EQ(vc.ProtectionSource->Id, int64_t{9007199254740993});
  EXPECT_EQ(vc.ProtectionSource->Name, "vc1");
  EXPECT_EQ(vc.ProtectionSource->Environment, EnvironmentEnum_kVMware);
  ASSERT_TRUE(vc.ProtectionSource->VmWareProtectionSource.has_value());
  EXPECT_EQ(vc.ProtectionSource->VmWareProtectionSource->Type, VmwareTypeEnum_kVCenter);
  EXPECT_EQ(vc.ProtectionSource->VmWareProtectionSource->Id->Uuid, "u-1");
  ASSERT_TRUE(vc.ProtectionSource->KvmProtectionSource.has_value());
  // The KVM details are kept as JSON and come back with the same text, unlike the VMware details,
  // which are decoded into typed members.
  EXPECT_EQ(vc.ProtectionSource->KvmProtectionSource->ToJson(), R"({"anything":[1,2]})");
  ASSERT_TRUE(vc.RegistrationInfo.has_value());
  EXPECT_EQ(vc.RegistrationInfo->AccessInfo->Endpoint, "vc.example");
  // The body says "kNoSuchEnv". An unknown name does not fail the decode; it becomes the first
  // member, kVMware.
  EXPECT_EQ(vc.RegistrationInfo->AccessInfo->Environment,
            EnvironmentConnectorParametersEnum_kVMware);
  EXPECT_EQ(vc.RegistrationInfo->AuthenticationStatus, AuthenticationStatusEnum_kFinished);
  EXPECT_EQ(vc.RegistrationInfo->Environments, (std::vector<EnvironmentRegisteredSourceInfoEnum>{
                                                   EnvironmentRegisteredSourceInfoEnum_kVMware,
                                                   EnvironmentRegisteredSourceInfoEnum_kKVM}));
  EXPECT_EQ(vc.RegistrationInfo->ThrottlingPolicy->MaxConcurrentStreams, 2);
  ASSERT_EQ(vc.ProtectedSourcesSummary.size(), 1u);
  EXPECT_EQ(vc.ProtectedSourcesSummary[0].LeavesCount, 3);
  ASSERT_TRUE(vc.Nodes.has_value());
  ASSERT_EQ(vc.Nodes->size(), 2u);
  // Both reads share one buffer. Each result is compared within its own statement, before the next
  // call is handed the buffer again.
  std::string scratch;
  EXPECT_EQ(ReadChildNode((*vc.Nodes)[0], scratch).Name, "dc");
  // The body writes this id as 12.0, and the child reader still gives the integer 12.
  EXPECT_EQ(ReadChildNode((*vc.Nodes)[1], scratch).Id, 12);

  EXPECT_EQ((*nodes)[1].ProtectionSource->Name, "bare");
  EXPECT_FALSE((*nodes)[1].RegistrationInfo.has_value());
  // Without a "nodes" key the optional stays empty, which differs from a list that is present with
  // no elements.
  EXPECT_FALSE((*nodes)[1].Nodes.has_value());
}

TEST(SourceNodes, ChildrenReadTheSameWhenALargeAnswerIsDecodedInPieces) {
  const std::string big_name(100000, 'x');
  const std::string body =
      R"([{"protectionSource":{"id":1,"name":"vc"},"nodes":[{"protectionSource":{"id":2.0,"name":")" +
      big_name +
      R"("},"nodes":[{"protectionSource":{"id":3,"name":"vm"}}]},{"protectionSource":{"id":4}}]}])";
  // The limits sit at both extremes: no body can be longer than SIZE_MAX, and any non-empty body
  // exceeds 0. The same expectations must hold for both, so the way the answer is split may not
  // show in the result.
  for (const json::DecodeOptions& options :
       {json::DecodeOptions{SIZE_MAX, SIZE_MAX}, json::DecodeOptions{0, 0}}) {
    SCOPED_TRACE(options.split_body_bytes);
    auto nodes = DecodeJsonList<ProtectionSourceNode>(body, options);
    ASSERT_TRUE(nodes.has_value()) << nodes.error().text();
    ASSERT_EQ(nodes->size(), 1u);
    ASSERT_EQ((*nodes)[0].Nodes->size(), 2u);
    std::string scratch;
    const ChildNode first = ReadChildNode((*nodes)[0].Nodes->at(0), scratch);
    EXPECT_EQ(first.Name, big_name);
    EXPECT_EQ(first.Id, 2);
    ASSERT_TRUE(first.Nodes.has_value());
    // The views are collected here and read after the walk has ended. They refer to data they do
    // not own, so nodes and scratch have to stay alive until the last read.
    std::vector<json::JsonView> grandchildren;
    first.Nodes->ForEachElement([&](json::JsonView v) {
      grandchildren.push_back(v);
      return true;
    });
    ASSERT_EQ(grandchildren.size(), 1u);
    // A second buffer leaves scratch untouched while views obtained through first are still in
    // use.
    std::string other;
    EXPECT_EQ(ReadChildNode(grandchildren[0], other).Name, "vm");
    EXPECT_EQ(ReadChildNode((*nodes)[0].Nodes->at(1), other).Id, 4);
  }
}

// Typed members are strict: one id given as text fails the whole list, where ReadChildNode would
// leave that id empty and carry on. The exact message is pinned, including the wire name of the
// member, its type and the kind that was wanted.
TEST(SourceNodes, AWrongKindInATypedMemberFailsTheDecode) {
  auto nodes = DecodeJsonList<ProtectionSourceNode>(R"([{"protectionSource":{"id":"12"}}])");
  ASSERT_FALSE(nodes.has_value());
  EXPECT_EQ(nodes.error().text(),
            "json: cannot decode string into member id of ProtectionSource (want integer)");
}

TEST(ChildNodes, ReadNameIdAndChildrenByKey) {
  struct Case {
    std::string name;
    std::string json;
    // An empty optional means that the reader must report nothing for that field, not that the
    // field goes unchecked.
    std::optional<std::string> want_name;
    std::optional<int64_t> want_id;
    // Keeps a missing list apart from an empty one: {"nodes":[]} expects 0, while an absent key or
    // "nodes":{} expects no value.
    std::optional<size_t> want_children;
  };
  // Ids may be any JSON number that fits 64 bits once its fraction is cut towards zero: 1.5e3
  // gives 1500 and -7.9 gives -7, not -8. 9223372036854775807 is the largest accepted, and one
  // more gives no id instead of wrapping or clamping. Values of the wrong kind also leave their
  // field empty, without an error.
  const std::vector<Case> cases = {
      {"integer id", R"({"protectionSource":{"id":1234,"name":"vm1"},"nodes":[{},{}]})", "vm1",
       1234, 2},
      {"id written with a fraction",
       R"({"protectionSource":{"id":1234.0,"name":"vm1"}})",
       "vm1",
       1234,
       {}},
      {"id with an exponent", R"({"protectionSource":{"id":1.5e3}})", {}, 1500, {}},
      {"a fraction is truncated", R"({"protectionSource":{"id":-7.9}})", {}, -7, {}},
      {"64-bit id stays exact",
       R"({"protectionSource":{"id":9007199254740993}})",
       {},
       int64_t{9007199254740993},
       {}},
      {"largest id", R"({"protectionSource":{"id":9223372036854775807}})", {}, INT64_MAX, {}},
      {"id above the 64-bit range",
       R"({"protectionSource":{"id":9223372036854775808}})",
       {},
       {},
       {}},
      {"huge number", R"({"protectionSource":{"id":1e300}})", {}, {}, {}},
      {"id as text", R"({"protectionSource":{"id":"1234","name":7}})", {}, {}, {}},
      {"no object", R"({"protectionSource":[1],"nodes":{}})", {}, {}, {}},
      {"keys match exactly", R"({"ProtectionSource":{"id":1},"Nodes":[]})", {}, {}, {}},
      {"empty children", R"({"nodes":[]})", {}, {}, 0},
      {"not an object", R"(["nodes"])", {}, {}, {}},
      {"null", "null", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = json::RawJson::Parse(c.json);
    ASSERT_TRUE(value.has_value()) << value.error().text();
    // Declared before child so that it is destroyed after it, and created anew for each case so
    // that nothing carries over.
    std::string scratch;
    const ChildNode child = ReadChildNode(*value, scratch);
    EXPECT_EQ(child.Name, c.want_name);
    EXPECT_EQ(child.Id, c.want_id);
    // Being fatal, this also protects the dereference of want_children below: once it passes, a
    // present list implies an expected count.
    ASSERT_EQ(child.Nodes.has_value(), c.want_children.has_value());
    if (child.Nodes) {
      size_t count = 0;
      // The comma expression counts the element and then returns true, which lets the walk go on
      // to the next one. For [{},{}] the count ends at 2.
      child.Nodes->ForEachElement([&](json::JsonView) { return ++count, true; });
      EXPECT_EQ(count, *c.want_children);
    }
  }
}

TEST(SourceMatches, ByObjectNameOrElseByRegisteredEndpoint) {
  // Leaving out an argument leaves out the whole enclosing object, not just its string. This lets
  // the cases cover nodes with no protection source or no registration details at all.
  auto node = [](std::optional<std::string> name, std::optional<std::string> endpoint) {
    ProtectionSourceNode n;
    if (name) n.ProtectionSource = ProtectionSource{.Name = *name};
    if (endpoint)
      n.RegistrationInfo =
          RegisteredSourceInfo{.AccessInfo = ConnectorParameters{.Endpoint = *endpoint}};
    return n;
  };
  struct Case {
    std::string name;
    ProtectionSourceNode node;
    bool want;
  };
  // Either the name or the endpoint is enough, but it must equal the wanted text in full and in
  // the same case: "VC1", "vc10" and "vc1.example" all fail. A user name of "vc1" does not count.
  // That case and the empty node are built directly, since the helper cannot express the first.
  const std::vector<Case> cases = {
      {"name", node("vc1", "10.0.0.1"), true},
      {"endpoint with another name", node("vCenter One", "vc1"), true},
      {"endpoint without an object", node({}, "vc1"), true},
      {"neither", node("vc2", "10.0.0.2"), false},
      {"case differs", node("VC1", "Vc1"), false},
      {"prefix only", node("vc10", "vc1.example"), false},
      {"no registration details", node("other", {}), false},
      {"registration without access details",
       ProtectionSourceNode{.RegistrationInfo = RegisteredSourceInfo{.Username = "vc1"}}, false},
      {"empty node", ProtectionSourceNode{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SourceMatches(c.node, "vc1"), c.want);
  }
}

}  // namespace
}  // namespace models
