// The management API client: one configuration shared by lazily created
// controllers, one accessor per controller.
//
// A client is built and authorized by NewTrelvaneSdkClient. It is meant for
// one thread of control: accessors fill their cache without a lock.
#ifndef TRELVANE_MANAGEMENTSDK_MANAGEMENTSDK_H_
#define TRELVANE_MANAGEMENTSDK_MANAGEMENTSDK_H_

#include <memory>
#include <string>

#include "apihelper/error.h"
#include "configuration/configuration.h"
#include "models/access_token.h"

// Every controller's interface: the typed ones from their own headers (the
// list is made from managementsdk/controllers.def by the build), the rest
// expanded from their operations.def.
#include "managementsdk/catalogue_controllers.h"
#include "managementsdk/typed_controllers.h"

namespace managementsdk {

class TRELVANEMANAGEMENTSDK {
 public:
  virtual ~TRELVANEMANAGEMENTSDK() = default;

  // Posts the configuration's credentials (with the domain only when it is
  // not empty) to the token operation and stores the answer in the
  // configuration. On error the configuration keeps the token it had and the
  // error is returned unchanged.
  virtual apihelper::Result<std::shared_ptr<models::AccessToken>> Authorize() = 0;

  // The configuration shared by this client and all its controllers.
  virtual std::shared_ptr<configuration::CONFIGURATION> Configuration() = 0;

  // One accessor per controller: the controller is built around the client's
  // configuration on first use, and the same one is returned afterwards.
#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, ...) \
  virtual std::shared_ptr<::DIR::IFACE> ACCESSOR() = 0;
#include "managementsdk/controllers.def"
};

// The client record: one cached controller handle per controller (empty
// until first use), then the configuration.
struct TRELVANEMANAGEMENTSDK_IMPL final : TRELVANEMANAGEMENTSDK {
  explicit TRELVANEMANAGEMENTSDK_IMPL(std::shared_ptr<configuration::CONFIGURATION> c)
      : config(std::move(c)) {}

  apihelper::Result<std::shared_ptr<models::AccessToken>> Authorize() override;
  std::shared_ptr<configuration::CONFIGURATION> Configuration() override { return config; }

#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, ...) \
  std::shared_ptr<::DIR::IFACE> ACCESSOR() override;
#include "managementsdk/controllers.def"

#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, ...) std::shared_ptr<::DIR::IFACE> DIR;
#include "managementsdk/controllers.def"
  std::shared_ptr<configuration::CONFIGURATION> config;
};

// Builds a client for the cluster at `cluster_vip` and authorizes it. The
// certificate of the cluster is verified (SetSkipSSL on the configuration
// turns that off for later requests). Returns the authorized client, or the
// error of Authorize unchanged and no client.
apihelper::Result<std::unique_ptr<TRELVANEMANAGEMENTSDK>> NewTrelvaneSdkClient(
    std::string cluster_vip, std::string username, std::string password, std::string domain);

}  // namespace managementsdk

#endif  // TRELVANE_MANAGEMENTSDK_MANAGEMENTSDK_H_
