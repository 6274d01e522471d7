// Client configuration of the management API client: where the cluster is,
// which credentials obtain a token, the token once obtained, and whether the
// cluster's certificate is verified.
//
// One configuration object is shared by a client and every controller of that
// client (they hold the same std::shared_ptr), so a token stored by Authorize
// is seen by every later operation of the client. Not thread safe: a client and
// its configuration belong to one thread of control.
#ifndef TRELVANE_CONFIGURATION_CONFIGURATION_H_
#define TRELVANE_CONFIGURATION_CONFIGURATION_H_

#include <map>
#include <memory>
#include <string>

#include "apihelper/value.h"
#include "models/access_token.h"

namespace configuration {

// Getters and setters read or replace one member and do nothing else.
class CONFIGURATION {
 public:
  virtual ~CONFIGURATION() = default;

  // The cluster address that fills {cluster_vip} of the server template. It is
  // held by reference; nullptr fills in nothing, like an empty address.
  virtual std::shared_ptr<const std::string> ClusterVip() const = 0;
  virtual void SetClusterVip(std::shared_ptr<const std::string> cluster_vip) = 0;

  virtual const std::string& Username() const = 0;
  virtual void SetUsername(std::string username) = 0;

  virtual const std::string& Password() const = 0;
  virtual void SetPassword(std::string password) = 0;

  // Empty means no domain.
  virtual const std::string& Domain() const = 0;
  virtual void SetDomain(std::string domain) = 0;

  // nullptr until a token has been stored.
  virtual std::shared_ptr<const models::AccessToken> AccessToken() const = 0;
  virtual void SetAccessToken(std::shared_ptr<const models::AccessToken> token) = 0;

  // When true, the HTTPS layer does not verify the cluster's certificate.
  virtual bool SkipSSL() const = 0;
  virtual void SetSkipSSL(bool skip_ssl) = 0;
};

// The one implementation: a plain record of the six settings.
struct CONFIGURATION_IMPL final : CONFIGURATION {
  std::shared_ptr<const std::string> cluster_vip;
  std::string username;
  std::string password;
  std::string domain;
  std::shared_ptr<const models::AccessToken> access_token;
  bool skip_ssl = false;

  std::shared_ptr<const std::string> ClusterVip() const override { return cluster_vip; }
  void SetClusterVip(std::shared_ptr<const std::string> v) override { cluster_vip = std::move(v); }
  const std::string& Username() const override { return username; }
  void SetUsername(std::string v) override { username = std::move(v); }
  const std::string& Password() const override { return password; }
  void SetPassword(std::string v) override { password = std::move(v); }
  const std::string& Domain() const override { return domain; }
  void SetDomain(std::string v) override { domain = std::move(v); }
  std::shared_ptr<const models::AccessToken> AccessToken() const override { return access_token; }
  void SetAccessToken(std::shared_ptr<const models::AccessToken> v) override {
    access_token = std::move(v);
  }
  bool SkipSSL() const override { return skip_ssl; }
  void SetSkipSSL(bool v) override { skip_ssl = v; }
};

// Host name that a new configuration starts with; callers replace it before
// any request is made.
inline constexpr char kPlaceholderClusterVip[] = "cluster.invalid";

// A configuration with the placeholder address, empty credentials, no token
// and certificate verification on.
std::shared_ptr<CONFIGURATION> NewCONFIGURATION();

// Server table: environment -> server -> URL template. Built once, read-only,
// safe to read from any thread.
using ServerTable = std::map<int, std::map<int, std::string>>;
const ServerTable& Servers();

inline constexpr int kEnvironment = 1;    // the current environment
inline constexpr int kDefaultServer = 1;  // the server every operation uses

// Template parameters of the base URI: cluster_vip -> a reference to the
// configuration's address (so it is escaped as a URL query component).
apihelper::Params GetBaseURIParameters(const CONFIGURATION& config);

// The base URI of `server` with the configuration's address filled in, e.g.
// "https://10.2.3.4/quarnservices/api/v1". An IPv6 address, bare or in
// brackets, goes in brackets and unescaped ("https://[2001:db8::1]/..."), as
// escaped colons and brackets name no host; any other address is escaped as
// GetBaseURIParameters says. An unknown server gives "".
std::string GetBaseURI(int server, const CONFIGURATION& config);

}  // namespace configuration

#endif  // TRELVANE_CONFIGURATION_CONFIGURATION_H_
