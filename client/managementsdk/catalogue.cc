// The catalogue as one constexpr table, held together by the compiler: its
// size, each controller's figure in managementsdk/controllers.def, every
// path, and the names within each controller.
#include "managementsdk/catalogue.h"

#include <array>

#include "managementsdk/managementsdk.h"

namespace managementsdk {
namespace {

constexpr ControllerKind KindNamed(std::string_view kind) {
  return kind == "TYPED" ? ControllerKind::kTyped : ControllerKind::kCatalogue;
}

#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, KIND, LINES) \
  {#DIR, #IFACE, #ACCESSOR, KindNamed(#KIND), LINES},
constexpr ControllerEntry kControllers[] = {
#include "managementsdk/controllers.def"
};
#undef TRELVANE_CONTROLLER

#define TRELVANE_CATALOGUE_BEGIN(KIND, DIR, IFACE, ACCESSOR, LINES)
#define TRELVANE_CATALOGUE_END(KIND, DIR, IFACE, ACCESSOR, LINES)
#define TRELVANE_CATALOGUE_LINE(KIND, DIR, IFACE, ACCESSOR, LINES, NAME, METHOD, PATH) \
  {#IFACE,                                                                             \
   #ACCESSOR,                                                                          \
   #NAME,                                                                              \
   ::operation::verb::METHOD,                                                          \
   PATH,                                                                               \
   [](TRELVANEMANAGEMENTSDK& client, const ::operation::RawCall& call) {               \
     return client.ACCESSOR()->NAME(call);                                             \
   }},
constexpr CatalogueOperation kCatalogue[] = {
#include "managementsdk/catalogue_lines.def"
};
#undef TRELVANE_CATALOGUE_BEGIN
#undef TRELVANE_CATALOGUE_END
#undef TRELVANE_CATALOGUE_LINE

// Each controller's lines against its figure in the list.
#define TRELVANE_CATALOGUE_BEGIN(KIND, DIR, IFACE, ACCESSOR, LINES) static_assert(LINES == 0
#define TRELVANE_CATALOGUE_LINE(KIND, DIR, IFACE, ACCESSOR, LINES, NAME, METHOD, PATH) +1
#define TRELVANE_CATALOGUE_END(KIND, DIR, IFACE, ACCESSOR, LINES) \
  , #DIR "/operations.def must hold the " #LINES " lines that managementsdk/controllers.def counts for " #IFACE);
#include "managementsdk/catalogue_lines.def"
#undef TRELVANE_CATALOGUE_BEGIN
#undef TRELVANE_CATALOGUE_END
#undef TRELVANE_CATALOGUE_LINE

// The figures above catch an operation missing from a controller's
// operations.def and from the simulator's table alike, which the catalogue
// sweep (comparing the two) cannot see; this one a whole controller so
// missing.
static_assert(std::size(kControllers) == 41, "the client has 41 controllers");

constexpr bool EveryPathIsWellFormed() {
  for (const CatalogueOperation& op : kCatalogue) {
    if (!IsCataloguePath(op.path)) return false;
  }
  return true;
}
static_assert(EveryPathIsWellFormed(), "a catalogue path is malformed (see IsCataloguePath)");

// Within a controller no name comes twice; and one method and path is one
// operation, under one name (two controllers may offer the same one).
constexpr bool NamesAreUnique() {
  for (size_t i = 0; i < std::size(kCatalogue); ++i) {
    for (size_t j = i + 1; j < std::size(kCatalogue); ++j) {
      const CatalogueOperation& a = kCatalogue[i];
      const CatalogueOperation& b = kCatalogue[j];
      if (a.controller == b.controller && a.name == b.name) return false;
      if (a.method == b.method && a.path == b.path && a.name != b.name) return false;
    }
  }
  return true;
}
static_assert(NamesAreUnique(), "a catalogue name or route comes twice");

// Every typed controller's kTypedOperations, one after the other.
#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, KIND, LINES) TRELVANE_TYPED_COUNT_##KIND(DIR)
#define TRELVANE_TYPED_COUNT_TYPED(DIR) +std::size(DIR::kTypedOperations)
#define TRELVANE_TYPED_COUNT_CATALOGUE(DIR)
constexpr size_t kTypedCount = 0
#include "managementsdk/controllers.def"
    ;
#undef TRELVANE_CONTROLLER
#undef TRELVANE_TYPED_COUNT_TYPED
#undef TRELVANE_TYPED_COUNT_CATALOGUE

constexpr std::array<TypedOperation, kTypedCount> kTyped = [] {
  std::array<TypedOperation, kTypedCount> out{};
  size_t i = 0;
#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, KIND, LINES) TRELVANE_TYPED_ADD_##KIND(DIR, IFACE)
#define TRELVANE_TYPED_ADD_TYPED(DIR, IFACE)                          \
  for (const ::operation::NamedOperation& op : DIR::kTypedOperations) \
    out[i++] = {#IFACE, op.name, op.operation};
#define TRELVANE_TYPED_ADD_CATALOGUE(DIR, IFACE)
#include "managementsdk/controllers.def"
#undef TRELVANE_CONTROLLER
#undef TRELVANE_TYPED_ADD_TYPED
#undef TRELVANE_TYPED_ADD_CATALOGUE
  return out;
}();

constexpr bool TypedPathsAreWellFormed() {
  for (const TypedOperation& op : kTyped) {
    if (!IsCataloguePath(op.operation.path)) return false;
  }
  return true;
}
static_assert(TypedPathsAreWellFormed(),
              "a typed operation's path is malformed (see IsCataloguePath)");

}  // namespace

std::span<const ControllerEntry> Controllers() { return kControllers; }

std::span<const CatalogueOperation> CatalogueOperations() { return kCatalogue; }

std::span<const TypedOperation> TypedOperations() { return kTyped; }

}  // namespace managementsdk
