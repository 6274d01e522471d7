// Controller of runs of protection jobs.
#ifndef TRELVANE_PROTECTIONRUNS_PROTECTIONRUNS_H_
#define TRELVANE_PROTECTIONRUNS_PROTECTIONRUNS_H_

#include <memory>

#include "configuration/configuration.h"

namespace protectionruns {

class PROTECTIONRUNS {
 public:
  virtual ~PROTECTIONRUNS() = default;
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<PROTECTIONRUNS> NewPROTECTIONRUNS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace protectionruns

#endif  // TRELVANE_PROTECTIONRUNS_PROTECTIONRUNS_H_
