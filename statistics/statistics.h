// Controller of statistics entities, schemas and time series.
#ifndef TRELVANE_STATISTICS_STATISTICS_H_
#define TRELVANE_STATISTICS_STATISTICS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace statistics {

class STATISTICS {
 public:
  virtual ~STATISTICS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "statistics/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<STATISTICS> NewSTATISTICS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace statistics

#endif  // TRELVANE_STATISTICS_STATISTICS_H_
