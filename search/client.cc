/*
 * Implements the search controller, with its operations expanded from a list and its configuration
 * shared with the caller.
 */
#include "search/search.h"

#include <utility>

namespace search {

struct SEARCH_IMPL final : SEARCH {
  explicit SEARCH_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "search/operations.def"
#undef TRELVANE_OPERATION

  // Copies of the returned controller pointer all use this one configuration.
  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<SEARCH> NewSEARCH(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<SEARCH_IMPL>(std::move(config));
}

}  // namespace search
