#include "configuration/configuration.h"

#include <memory>
#include <optional>
#include <string>

#include "gtest/gtest.h"

namespace configuration {
namespace {

TEST(ConfigurationTest, NewConfigurationStartsWithPlaceholderAndNoToken) {
  std::shared_ptr<CONFIGURATION> config = NewCONFIGURATION();
  // Asserted, because the next line dereferences the pointer and a null would crash the test.
  ASSERT_NE(config->ClusterVip(), nullptr);
  EXPECT_EQ(*config->ClusterVip(), kPlaceholderClusterVip);
  EXPECT_EQ(config->Username(), "");
  EXPECT_EQ(config->Password(), "");
  EXPECT_EQ(config->Domain(), "");
  EXPECT_EQ(config->AccessToken(), nullptr);
  EXPECT_FALSE(config->SkipSSL());
}

// Every address but an IPv6 one is escaped as a URL query component.
TEST(ConfigurationTest, BaseUriEscapesTheAddressAsQueryComponent) {
  struct Case {
    std::string name;
    std::optional<std::string> vip;  // nullopt: no address reference at all
    std::string want;
  };
  const Case cases[] = {
      {"ipv4", "10.2.3.4", "https://10.2.3.4/quarnservices/api/v1"},
      {"host name", "cluster-1.example_x~", "https://cluster-1.example_x~/quarnservices/api/v1"},
      {"blank and colon", "a b:1", "https://a+b%3A1/quarnservices/api/v1"},
      {"slash and percent", "h/x%", "https://h%2Fx%25/quarnservices/api/v1"},
      {"ipv6 in brackets", "[2001:db8::7]", "https://[2001:db8::7]/quarnservices/api/v1"},
      {"bare ipv6", "2001:db8::7", "https://[2001:db8::7]/quarnservices/api/v1"},
      {"bare ipv6, ipv4-mapped", "::ffff:10.2.3.4",
       "https://[::ffff:10.2.3.4]/quarnservices/api/v1"},
      {"empty address", "", "https:///quarnservices/api/v1"},
      {"no address at all", std::nullopt, "https:///quarnservices/api/v1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<CONFIGURATION> config = NewCONFIGURATION();
    config->SetClusterVip(c.vip ? std::make_shared<const std::string>(*c.vip) : nullptr);
    EXPECT_EQ(GetBaseURI(kDefaultServer, *config), c.want);
  }
}

TEST(ConfigurationTest, UnknownServerGivesEmptyBaseUri) {
  EXPECT_EQ(GetBaseURI(2, *NewCONFIGURATION()), "");
}

}  // namespace
}  // namespace configuration
