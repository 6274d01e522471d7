// The catalogue as one constexpr table, held together by the compiler: its
// size, every path, and the names within each controller.
#include "managementsdk/catalogue.h"

#include <array>

#include "managementsdk/managementsdk.h"

namespace managementsdk {
namespace {

#define TRELVANE_CATALOGUE_LINE(KIND, DIR, IFACE, ACCESSOR, NAME, METHOD, PATH) \
  {#IFACE,                                                                      \
   #ACCESSOR,                                                                   \
   #NAME,                                                                       \
   ::operation::verb::METHOD,                                                   \
   PATH,                                                                        \
   [](TRELVANEMANAGEMENTSDK& client, const ::operation::RawCall& call) {        \
     return client.ACCESSOR()->NAME(call);                                      \
   }},
constexpr CatalogueOperation kCatalogue[] = {
#include "managementsdk/catalogue_lines.def"
};

// The one figure written apart from the lines themselves. The catalogue
// sweep compares the lines with the simulator's table and so cannot see an
// operation, or a whole controller, missing from both; this does. A line
// added or removed on purpose moves it.
static_assert(std::size(kCatalogue) == 210, "the catalogue holds 210 operations");

constexpr ControllerKind KindNamed(std::string_view kind) {
  return kind == "TYPED" ? ControllerKind::kTyped : ControllerKind::kCatalogue;
}

constexpr int LinesOf(std::string_view controller) {
  int lines = 0;
  for (const CatalogueOperation& op : kCatalogue) lines += op.controller == controller ? 1 : 0;
  return lines;
}

#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, KIND) \
  {#DIR, #IFACE, #ACCESSOR, KindNamed(#KIND), LinesOf(#IFACE)},
constexpr ControllerEntry kControllers[] = {
#include "managementsdk/controllers.def"
};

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
#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, KIND) TRELVANE_TYPED_COUNT_##KIND(DIR)
#define TRELVANE_TYPED_COUNT_TYPED(DIR) +std::size(DIR::kTypedOperations)
#define TRELVANE_TYPED_COUNT_CATALOGUE(DIR)
constexpr size_t kTypedCount = 0
#include "managementsdk/controllers.def"
    ;

constexpr std::array<TypedOperation, kTypedCount> kTyped = [] {
  std::array<TypedOperation, kTypedCount> out{};
  size_t i = 0;
#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, KIND) TRELVANE_TYPED_ADD_##KIND(DIR, IFACE)
#define TRELVANE_TYPED_ADD_TYPED(DIR, IFACE)                          \
  for (const ::operation::NamedOperation& op : DIR::kTypedOperations) \
    out[i++] = {#IFACE, op.name, op.operation};
#define TRELVANE_TYPED_ADD_CATALOGUE(DIR, IFACE)
#include "managementsdk/controllers.def"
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
