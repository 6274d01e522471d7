#include "tfplugin/server/handshake.h"

#include <set>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tfplugin::server {
namespace {

TEST(ParseProtocolVersionsTest, ReadsTheListAsASet) {
  const struct {
    const char* in;
    std::set<int> want;
  } kCases[] = {
      {"5", {5}},   {"5,6", {5, 6}}, {"6,5", {5, 6}}, {" 6 , 5 ", {5, 6}},
      {"5,5", {5}}, {"", {}},        {"6", {6}},      {"x,5,,7a", {5}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseProtocolVersions(c.in), c.want) << "input: \"" << c.in << "\"";
  }
}

TEST(HandshakeLineTest, FieldsInProtocolOrder) {
  EXPECT_EQ(HandshakeLine("unix", "/tmp/tvp-abc/p.sock", "MIIB"),
            "1|5|unix|/tmp/tvp-abc/p.sock|grpc|MIIB\n");
  EXPECT_EQ(HandshakeLine("unix", "/tmp/x", ""), "1|5|unix|/tmp/x|grpc|\n");
}

TEST(ReattachJsonTest, NamesTheProviderAndItsSocket) {
  EXPECT_EQ(
      ReattachJson("registry.terraform.io/trelvane/trelvane", 4242, "unix",
                   "/tmp/tvp-\"q\"/p.sock"),
      "{\"registry.terraform.io/trelvane/trelvane\":{\"Protocol\":\"grpc\",\"ProtocolVersion\":5,"
      "\"Pid\":4242,\"Test\":true,\"Addr\":{\"Network\":\"unix\",\"String\":\"/tmp/tvp-\\\"q\\\"/"
      "p.sock\"}}}");
}

TEST(ProviderAddressFromArgv0Test, TypeComesFromTheBinaryName) {
  const struct {
    const char* argv0;
    const char* want;
  } kCases[] = {
      {"/x/terraform-provider-trelvane", "registry.terraform.io/trelvane/trelvane"},
      {"terraform-provider-trelvane_v0.1.0", "registry.terraform.io/trelvane/trelvane"},
      {"./build/terraform-provider-tvtest", "registry.terraform.io/tvtest/tvtest"},
      {"/usr/bin/other", "registry.terraform.io/other/other"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ProviderAddressFromArgv0(c.argv0), c.want) << c.argv0;
}

TEST(JsonQuoteTest, EscapesControlCharacters) {
  EXPECT_EQ(JsonQuote("a\\b\n\x01"), "\"a\\\\b\\n\\u0001\"");
}

}  // namespace
}  // namespace tfplugin::server
