// Controller of protection policies.
#ifndef TRELVANE_PROTECTIONPOLICIES_PROTECTIONPOLICIES_H_
#define TRELVANE_PROTECTIONPOLICIES_PROTECTIONPOLICIES_H_

#include <memory>

#include "configuration/configuration.h"

namespace protectionpolicies {

class PROTECTIONPOLICIES {
 public:
  virtual ~PROTECTIONPOLICIES() = default;
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<PROTECTIONPOLICIES> NewPROTECTIONPOLICIES(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace protectionpolicies

#endif  // TRELVANE_PROTECTIONPOLICIES_PROTECTIONPOLICIES_H_
