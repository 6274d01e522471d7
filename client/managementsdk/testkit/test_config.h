// Test helpers: configurations pointed at a loopback test server.
#ifndef TRELVANE_MANAGEMENTSDK_TESTKIT_TEST_CONFIG_H_
#define TRELVANE_MANAGEMENTSDK_TESTKIT_TEST_CONFIG_H_

#include <memory>
#include <string>

#include "configuration/configuration.h"
#include "models/access_token.h"

namespace managementsdk::testkit {

// A configuration for the cluster at `ip`, without a token.
inline std::shared_ptr<configuration::CONFIGURATION> ConfigFor(const std::string& ip) {
  std::shared_ptr<configuration::CONFIGURATION> config = configuration::NewCONFIGURATION();
  config->SetClusterVip(std::make_shared<const std::string>(ip));
  return config;
}

inline std::shared_ptr<models::AccessToken> Token(std::string type, std::string token) {
  auto t = std::make_shared<models::AccessToken>();
  t->TokenType = std::move(type);
  t->AccessToken = std::move(token);
  return t;
}

// A configuration for the cluster at `ip` holding the token "T" "S".
inline std::shared_ptr<configuration::CONFIGURATION> AuthorizedConfigFor(const std::string& ip) {
  std::shared_ptr<configuration::CONFIGURATION> config = ConfigFor(ip);
  config->SetAccessToken(Token("T", "S"));
  return config;
}

}  // namespace managementsdk::testkit

#endif  // TRELVANE_MANAGEMENTSDK_TESTKIT_TEST_CONFIG_H_
