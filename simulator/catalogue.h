// The catalogue routes: the operations the simulator serves without modelling
// them, one row each (controller, operation, method, path). A route answers an
// authorised request with an empty JSON value ([] for a listing read, {}
// otherwise) and keeps nothing. The table is written apart from the client's
// (tests/catalogue compares the two), so that it checks the client against a
// second reading of the API rather than against itself.
#ifndef SIMULATOR_CATALOGUE_H_
#define SIMULATOR_CATALOGUE_H_

#include <span>
#include <string_view>

namespace simulator {

enum class Method { kGet, kPost, kPut, kPatch, kDelete };

std::string_view MethodName(Method m);

// What a catalogue route answers: a listing read gives [], anything else {}.
enum class EmptyAnswer { kList, kObject };

struct CatalogueEntry {
  std::string_view controller;
  std::string_view operation;
  Method method;
  std::string_view path;  // relative to the API base, with {param} segments
  EmptyAnswer answer;
};

// The catalogue routes (the operations of the further controllers, and the
// few further operations of the modelled controllers), in catalogue order.
std::span<const CatalogueEntry> Catalogue();

}  // namespace simulator

#endif  // SIMULATOR_CATALOGUE_H_
