// The built-in seed: seeds/default.json compiled into the binary, so that
// trelvane-sim starts with a usable cluster and no file at hand.
#ifndef SIMULATOR_DEFAULT_SEED_H_
#define SIMULATOR_DEFAULT_SEED_H_

#include <string_view>

namespace simulator {

// The built-in seed (the text of seeds/default.json), used when no --seed is
// given.
std::string_view DefaultSeed();

}  // namespace simulator

#endif  // SIMULATOR_DEFAULT_SEED_H_
