// Controller of searches over runs and sources.
#ifndef TRELVANE_SEARCH_SEARCH_H_
#define TRELVANE_SEARCH_SEARCH_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace search {

class SEARCH {
 public:
  virtual ~SEARCH() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "search/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<SEARCH> NewSEARCH(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace search

#endif  // TRELVANE_SEARCH_SEARCH_H_
