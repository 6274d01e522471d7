// Controller of protection jobs.
#ifndef TRELVANE_PROTECTIONJOBS_PROTECTIONJOBS_H_
#define TRELVANE_PROTECTIONJOBS_PROTECTIONJOBS_H_

#include <memory>

#include "configuration/configuration.h"

namespace protectionjobs {

class PROTECTIONJOBS {
 public:
  virtual ~PROTECTIONJOBS() = default;
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<PROTECTIONJOBS> NewPROTECTIONJOBS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace protectionjobs

#endif  // TRELVANE_PROTECTIONJOBS_PROTECTIONJOBS_H_
