// Wire form of the token and cluster deployment records.
#include "models/cluster.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "models/access_token.h"
#include "models/json.h"

namespace models {
namespace {

using Strings = std::vector<std::string>;

// An encoding error is reported here and "" returned, so the test goes on and the comparison with
// the wanted text fails as well.
template <class T>
std::string Encode(const T& value) {
  auto json = EncodeJson(value);
  EXPECT_TRUE(json.has_value()) << json.error().text();
  return json.value_or("");
}

// Each case compares the whole text, so key order, left-out keys and spacing are checked together.
TEST(RecordEncoding, MemberOrderAndLeaveOutRules) {
  struct Case {
    std::string name;
    // The cases encode different record types, so each hides its type behind a function that
    // returns the text. It runs inside the loop, where a failure carries the case name.
    std::function<std::string()> encode;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"cloud body, all zero: required members written, absent list as null",
       [] { return Encode(CreateCloudClusterParameters{}); },
       R"({"clusterName":"","networkConfig":{},"nodeIps":null})"},
      {"cloud body, empty list as [], optional 0 written",
       [] {
         CreateCloudClusterParameters p;
         // A set 0 must appear in the text; the case above shows the same member absent and
         // without a key.
         p.MetadataFaultTolerance = 0;
         // Set but empty gives [], where the default record gave null.
         p.NodeIps = Strings{};
         return Encode(p);
       },
       R"({"clusterName":"","metadataFaultTolerance":0,"networkConfig":{},"nodeIps":[]})"},
      {"cloud body, everything set",
       [] {
         CreateCloudClusterParameters p;
         p.ClusterName = "c1";
         // EnableFipsMode isn't named, so it stays absent and only two keys are expected.
         p.EncryptionConfig =
             EncryptionConfiguration{.EnableEncryption = false, .RotationPeriod = 90};
         p.MetadataFaultTolerance = 1;
         // DomainNames is set to an empty list to check that [] is also written inside a nested
         // record.
         p.NetworkConfig = {.ClusterGateway = "10.0.0.1",
                            .ClusterSubnetMask = "255.255.255.0",
                            .DnsServers = Strings{"10.0.0.2"},
                            .DomainNames = Strings{},
                            .NtpServers = Strings{"ntp1", "ntp2"}};
         p.NodeIps = Strings{"10.0.0.10", "10.0.0.11"};
         return Encode(p);
       },
       R"({"clusterName":"c1","encryptionConfig":{"enableEncryption":false,"rotationPeriod":90},)"
       R"("metadataFaultTolerance":1,"networkConfig":{"clusterGateway":"10.0.0.1",)"
       R"("clusterSubnetMask":"255.255.255.0","dnsServers":["10.0.0.2"],"domainNames":[],)"
       R"("ntpServers":["ntp1","ntp2"]},"nodeIps":["10.0.0.10","10.0.0.11"]})"},
      {"virtual body: node configs are records, an absent node id is left out",
       [] {
         CreateVirtualClusterParameters p;
         p.ClusterName = "v";
         p.NetworkConfig.VipHostname = "vip.example";
         p.NetworkConfig.Vips = Strings{"10.1.0.5"};
         // The first entry has no id and the second has id 0, so just the second may write nodeId.
         p.NodeConfigs =
             std::vector<VirtualNodeConfiguration>{{.NodeIp = "10.1.0.1"}, {.NodeId = 0}};
         return Encode(p);
       },
       R"({"clusterName":"v","networkConfig":{"vipHostname":"vip.example","vips":["10.1.0.5"]},)"
       R"("nodeConfigs":[{"nodeIp":"10.1.0.1"},{"nodeId":0}]})"},
      {"virtual body, empty node list",
       [] {
         CreateVirtualClusterParameters p;
         // emplace() without arguments makes the list present and empty, which writes [] instead
         // of null.
         p.NodeConfigs.emplace();
         return Encode(p);
       },
       R"({"clusterName":"","networkConfig":{},"nodeConfigs":[]})"},
      {"physical body, all zero: ipmiConfig always written",
       [] { return Encode(CreatePhysicalClusterParameters{}); },
       R"({"clusterName":"","ipmiConfig":{},"networkConfig":{},"nodeConfigs":null})"},
      {"physical body, member order with ipmiConfig before metadataFaultTolerance",
       [] {
         CreatePhysicalClusterParameters p;
         p.ClusterName = "p";
         // Present with nothing set inside: the key must appear with {}.
         p.EncryptionConfig.emplace();
         // The password is set to "", so its key is expected with an empty string.
         p.IpmiConfig = {.IpmiGateway = "10.2.0.1",
                         .IpmiPassword = "",
                         .IpmiSubnetMask = "255.0.0.0",
                         .IpmiUsername = "admin"};
         p.MetadataFaultTolerance = 2;
         p.NodeConfigs = std::vector<PhysicalNodeConfiguration>{
             {.NodeIp = "10.2.0.10", .NodeIpmiIp = "10.3.0.10"}};
         return Encode(p);
       },
       R"({"clusterName":"p","encryptionConfig":{},"ipmiConfig":{"ipmiGateway":"10.2.0.1",)"
       R"("ipmiPassword":"","ipmiSubnetMask":"255.0.0.0","ipmiUsername":"admin"},)"
       R"("metadataFaultTolerance":2,"networkConfig":{},)"
       R"("nodeConfigs":[{"nodeIp":"10.2.0.10","nodeIpmiIp":"10.3.0.10"}]})"},
      {"create result: empty lists of records left out",
       [] {
         CreateClusterResult r;
         // 0 and "" are set values and must be written, while the two empty node lists vanish,
         // unlike nodeIps or nodeConfigs in the create bodies.
         r.ClusterId = 0;
         r.Message = "";
         return Encode(r);
       },
       R"({"clusterId":0,"message":""})"},
      {"create result: lists of records written when not empty",
       [] {
         CreateClusterResult r;
         r.HealthyNodes = {{.NodeId = 1}};
         r.UnhealthyNodes = {{.ErrorMessage = "disk", .IpmiIp = "i", .NodeId = 2, .NodeIp = "n"}};
         return Encode(r);
       },
       R"({"healthyNodes":[{"nodeId":1}],"unhealthyNodes":[{"errorMessage":"disk","ipmiIp":"i",)"
       R"("nodeId":2,"nodeIp":"n"}]})"},
      {"basic info: enumerations left out at 0", [] { return Encode(BasicClusterInfo{}); }, "{}"},
      {"basic info: enumeration 1 and an out-of-range value both write the first member",
       [] {
         BasicClusterInfo b;
         b.AuthenticationType = AuthenticationTypeEnum_kPasswordOnly;
         // 7 lies past the five names. It isn't 0, so the key isn't left out, and the encoder
         // falls back to the first name, "kPhysical".
         b.ClusterType = static_cast<ClusterTypeEnum>(7);
         b.McmMode = false;
         b.Name = "";
         return Encode(b);
       },
       R"({"authenticationType":"kPasswordOnly","clusterType":"kPhysical","mcmMode":false,"name":""})"},
      {"credential without domain",
       [] { return Encode(AccessTokenCredential{.Password = "p", .Username = "u"}); },
       R"({"password":"p","username":"u"})"},
      {"credential with an empty domain and characters to escape",
       [] {
         return Encode(AccessTokenCredential{
             .Domain = "", .Password = "a\"b\\c\n\x01", .Username = "\xc3\xbc\xff"});
       },
       R"({"domain":"","password":"a\"b\\c\n\u0001","username":")"
       "\xc3\xbc"
       R"(\ufffd"})"},
      {"token with an empty privilege list",
       [] { return Encode(AccessToken{.AccessToken = "t", .Privileges = Strings{}}); },
       R"({"accessToken":"t","privileges":[]})"},
  };
  // EXPECT_EQ lets the remaining cases run after one fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encode(), c.want);
  }
}

// Gives a null pointer after a reported failure, and also for the valid body null, so callers
// assert on the pointer before they use it.
template <class T>
std::shared_ptr<T> Decode(const std::string& body) {
  auto r = DecodeJson<T>(body);
  EXPECT_TRUE(r.has_value()) << body << ": " << r.error().text();
  return r.value_or(nullptr);
}

// An exact key beats one that differs in case, in either order: {"clusterId":1,"ClusterId":2} and
// the reverse both give 1. Between keys of the same rank the last one wins, so clusterid 1
// followed by CLUSTERID 4 gives 4. A later exact null clears the 7 read before it. Just letter
// case is ignored: cluster_id counts as unknown and is skipped.
TEST(RecordDecoding, KeysMatchExactlyFirstThenIgnoringCase) {
  struct Case {
    std::string body;
    std::optional<int64_t> want;
  } cases[] = {
      {R"({"clusterId":5})", 5},
      {R"({"CLUSTERID":5})", 5},
      {R"({"ClusterId":2,"clusterId":1})", 1},
      {R"({"clusterId":1,"ClusterId":2})", 1},
      {R"({"clusterId":1,"clusterId":3})", 3},
      {R"({"clusterid":1,"CLUSTERID":4})", 4},
      {R"({"cluster_id":5})", std::nullopt},
      {R"({"clusterId":null})", std::nullopt},
      {R"({"clusterId":7,"clusterId":null})", std::nullopt},
      {R"({"unknown":{"deep":[1,{"x":null}]},"clusterId":6,"other":"s"})", 6},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = Decode<CreateClusterResult>(c.body);
    ASSERT_NE(r, nullptr);
    // Compares optionals, so an absent id is not mistaken for 0.
    EXPECT_EQ(r->ClusterId, c.want);
  }
}

TEST(RecordDecoding, ReadsEveryMemberOfTheCreateResult) {
  // The first id is 2^53 + 1, the smallest positive integer a double cannot hold, and the
  // incarnation id is the lowest int64_t. The null among the healthy nodes tests an element
  // without an object.
  auto r = Decode<CreateClusterResult>(
      R"({"clusterId":9007199254740993,"clusterName":"c","clusterSwVersion":"6.8",)"
      R"("healthyNodes":[{"nodeId":1,"nodeIp":"a"},null],"incarnationId":-9223372036854775808,)"
      R"("message":"ok","unhealthyNodes":[{"errorMessage":"e","ipmiIp":"i","nodeId":2}]})");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ClusterId, 9007199254740993);  // above 2^53: not rounded
  // The limit is spelled this way because C++ reads -9223372036854775808 as a minus applied to a
  // literal that doesn't fit int64_t.
  EXPECT_EQ(r->IncarnationId, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(r->ClusterName, "c");
  EXPECT_EQ(r->ClusterSwVersion, "6.8");
  EXPECT_EQ(r->Message, "ok");
  // Must be an ASSERT, since the next lines index into the list.
  ASSERT_EQ(r->HealthyNodes.size(), 2u);
  EXPECT_EQ(r->HealthyNodes[0].NodeIp, "a");
  // The null element became a node with nothing set rather than being dropped.
  EXPECT_FALSE(r->HealthyNodes[1].NodeId.has_value());
  ASSERT_EQ(r->UnhealthyNodes.size(), 1u);
  EXPECT_EQ(r->UnhealthyNodes[0].ErrorMessage, "e");
  // The body already follows table order, so encoding returns the same text except that the null
  // node comes back as {}.
  EXPECT_EQ(Encode(*r),
            R"({"clusterId":9007199254740993,"clusterName":"c","clusterSwVersion":"6.8",)"
            R"("healthyNodes":[{"nodeId":1,"nodeIp":"a"},{}],"incarnationId":-9223372036854775808,)"
            R"("message":"ok","unhealthyNodes":[{"errorMessage":"e","ipmiIp":"i","nodeId":2}]})");
}

// The text names the record that directly holds the member: a bad nodeId is reported for
// NodeStatus, not for CreateClusterResult. A value of the wrong kind at the top level has no
// member part. 1e3 is held as a double, so it is refused and shown as 1000, and
// 9223372036854775808 is 2^63, one above the int64_t maximum.
TEST(RecordDecoding, WrongKindsFailTheWholeDecodeWithTheMember) {
  struct Case {
    std::string body;
    std::string want;
  } cases[] = {
      {R"({"clusterId":"12"})",
       "json: cannot decode string into member clusterId of CreateClusterResult (want integer)"},
      {R"({"clusterId":1.5})",
       "json: cannot decode number 1.5 into member clusterId of CreateClusterResult (want "
       "integer)"},
      {R"({"clusterId":1e3})",
       "json: cannot decode number 1000 into member clusterId of CreateClusterResult (want "
       "integer)"},
      {R"({"clusterId":9223372036854775808})",
       "json: cannot decode number 9223372036854775808 into member clusterId of "
       "CreateClusterResult (want integer)"},
      {R"({"clusterId":true})",
       "json: cannot decode boolean into member clusterId of CreateClusterResult (want integer)"},
      {R"({"message":7})",
       "json: cannot decode number 7 into member message of CreateClusterResult (want string)"},
      {R"({"healthyNodes":{}})",
       "json: cannot decode object into member healthyNodes of CreateClusterResult (want array)"},
      {R"({"healthyNodes":[7]})",
       "json: cannot decode number 7 into an element of member healthyNodes of CreateClusterResult "
       "(want object)"},
      {R"({"clusterId":1,"healthyNodes":[{"nodeId":"x"}]})",
       "json: cannot decode string into member nodeId of NodeStatus (want integer)"},
      {R"([{"clusterId":1}])", "json: cannot decode array into CreateClusterResult (want object)"},
      {R"("text")", "json: cannot decode string into CreateClusterResult (want object)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Calls DecodeJson directly because the Decode helper reports a test failure on any error.
    auto r = DecodeJson<CreateClusterResult>(c.body);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), c.want);
  }
  // A second table, since the record type is a template argument. It covers booleans and lists of
  // strings; the enumerations have no case because their decoding never fails.
  struct InfoCase {
    std::string body;
    std::string want;
  } info_cases[] = {
      {R"({"bannerEnabled":"true"})",
       "json: cannot decode string into member bannerEnabled of BasicClusterInfo (want boolean)"},
      {R"({"domains":["a",1]})",
       "json: cannot decode number 1 into an element of member domains of BasicClusterInfo (want "
       "string)"},
      {R"({"domains":"a"})",
       "json: cannot decode string into member domains of BasicClusterInfo (want array)"},
      {R"({"name":{}})",
       "json: cannot decode object into member name of BasicClusterInfo (want string)"},
  };
  for (const auto& c : info_cases) {
    SCOPED_TRACE(c.body);
    auto r = DecodeJson<BasicClusterInfo>(c.body);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), c.want);
  }
}

// A missing key leaves an enumeration at 0, while null, a number, an object, an array or an
// unknown name gives 1. Names match exactly, unlike keys, so the lower-case
// kpasswordandcertificate also ends as 1 and not 3.
TEST(RecordDecoding, BasicClusterInfoNameAndEnumerations) {
  struct Case {
    std::string body;
    // "" stands for a name that is present and empty; nullopt covers both null and no key.
    std::optional<std::string> name;
    int64_t auth;
    int64_t type;
  } cases[] = {
      {R"({"name":""})", "", 0, 0},
      {R"({"name":"c1","clusterType":"kGoogleCloud","authenticationType":"kCertificateOnly"})",
       "c1", 2, 5},
      {R"({"name":null})", std::nullopt, 0, 0},
      {"{}", std::nullopt, 0, 0},
      {R"({"clusterType":"kMarsCloud","authenticationType":"kpasswordandcertificate"})",
       std::nullopt, 1, 1},
      {R"({"clusterType":3,"authenticationType":null})", std::nullopt, 1, 1},
      {R"({"clusterType":{"a":1},"authenticationType":[]})", std::nullopt, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = Decode<BasicClusterInfo>(c.body);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Name, c.name);
    EXPECT_EQ(r->AuthenticationType, c.auth);
    EXPECT_EQ(r->ClusterType, c.type);
  }
  auto full = Decode<BasicClusterInfo>(
      R"({"bannerEnabled":true,"clusterSoftwareVersion":"7.1","domains":["LOCAL","corp"],)"
      R"("idpConfigured":false,"idpTenantExists":true,"languageLocale":"en-us","mcmMode":false,)"
      R"("mcmOnPremMode":true,"multiTenancyEnabled":false,"name":"c"})");
  ASSERT_NE(full, nullptr);
  // An absent optional equals neither true nor false, so these checks also prove that the key was
  // read.
  EXPECT_EQ(full->BannerEnabled, true);
  // The parentheses keep the macro from taking the comma inside the braces as an argument
  // separator.
  EXPECT_EQ(full->Domains, (Strings{"LOCAL", "corp"}));
  EXPECT_EQ(full->IdpConfigured, false);
  EXPECT_EQ(full->McmOnPremMode, true);
  EXPECT_EQ(full->LanguageLocale, "en-us");
}

TEST(AnswerBody, NullEmptyAndMalformed) {
  // Null, with or without blanks around it, is a successful answer holding a null pointer, so
  // success alone doesn't mean there is a record.
  for (const std::string body : {"null", "  null\n"}) {
    auto r = DecodeJson<CreateClusterResult>(body);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(*r, nullptr);
  }
  // In order: nothing, blanks alone, an object cut short, a trailing comma, two values, a literal
  // cut short and a byte that is not UTF-8. An empty body is an error, not the same as null.
  for (const std::string body :
       {"", " \r\n\t", "{", R"({"clusterId":1,})", "{} {}", "nul", "\xff"}) {
    SCOPED_TRACE(body);
    auto r = DecodeJson<CreateClusterResult>(body);
    ASSERT_FALSE(r.has_value());
    // rfind with position 0 can match just at the start, so this checks the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(r.error().text().rfind("json: ", 0), 0u) << r.error().text();
  }
  // An answer body from the request layer carries spare capacity and is
  // parsed where it lies; the result must not depend on that.
  std::string padded = R"({"accessToken":"tok","privileges":["a","b"],"tokenType":"Bearer"})";
  // simdjson reads a little past the end of its input, so parsing in place needs spare bytes
  // there. reserve adds capacity and leaves size and content unchanged.
  padded.reserve(padded.size() + 64);
  auto token = Decode<AccessToken>(padded);
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token->AccessToken, "tok");
  EXPECT_EQ(token->TokenType, "Bearer");
  EXPECT_EQ(token->Privileges, (Strings{"a", "b"}));
}

TEST(AnswerList, NullIsEmptyAndElementsDecode) {
  // For a list, null gives an empty vector; there is no null pointer to check as with DecodeJson.
  auto empty = DecodeJsonList<NodeStatus>("null");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  // Elements follow the record rules, so NODEIP still fills NodeIp.
  auto two = DecodeJsonList<NodeStatus>(R"([{"nodeId":1},{"NODEIP":"x"}])");
  ASSERT_TRUE(two.has_value()) << two.error().text();
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].NodeId, 1);
  EXPECT_EQ((*two)[1].NodeIp, "x");
  // A single object is not taken as a list of one.
  auto object = DecodeJsonList<NodeStatus>("{}");
  ASSERT_FALSE(object.has_value());
  EXPECT_EQ(object.error().text(),
            "json: cannot decode object into list of NodeStatus (want array)");
  // No member holds the list, so the text says "list of NodeStatus" where a record name would
  // stand.
  auto bad = DecodeJsonList<NodeStatus>("[1]");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(),
            "json: cannot decode number 1 into an element of list of NodeStatus (want object)");
}

}  // namespace
}  // namespace models
