// The name rule of every lookup: exact first, then letter case ignored; the
// first object that matches, or every one that matches at the step that
// finds any.
#include "trelvane/lookup.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trelvane {
namespace {

using Names = std::vector<std::vector<std::string_view>>;

// The inner lists are the objects and the expected results are positions in the outer list. For
// "Gold" over Bronze, GOLD, gold nothing is exact, so the second step gives {1, 2} and MatchName
// gives 1. Over gold, Gold the exact step already finds 1, and position 0 is not added.
TEST(MatchingNamesTest, ExactBeforeLetterCaseAndEveryObjectOnce) {
  struct Case {
    const char* name;
    Names names;
    std::string_view wanted;
    std::vector<size_t> all;
    std::optional<size_t> first = std::nullopt;  // MatchName, for objects of one name each
  };
  const std::vector<Case> cases = {
      {"exact", {{"Gold"}, {"Silver"}}, "Silver", {1}, 1},
      {"exact wins over an earlier one in another case", {{"gold"}, {"Gold"}}, "Gold", {1}, 1},
      {"in another case when none is exact", {{"Bronze"}, {"GOLD"}, {"gold"}}, "Gold", {1, 2}, 1},
      {"two exact", {{"nightly"}, {"Nightly"}, {"nightly"}}, "nightly", {0, 2}, 0},
      {"none", {{"Gold"}}, "Platinum", {}, std::nullopt},
      {"an empty name names nothing", {{""}, {"Gold"}}, "", {}, std::nullopt},
      {"by a second name", {{"vc-a", "vc-a.test"}, {"vc-b", "vc-b.test"}}, "vc-b.test", {1}},
      {"one object matching by both names counts once", {{"vc", "vc"}}, "vc", {0}},
      {"a name of one and the other name of another", {{"x", "a"}, {"a", "y"}}, "a", {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MatchingNames(c.names, c.wanted), c.all);
    std::vector<std::string_view> single;
    for (const auto& n : c.names) {
      if (n.size() == 1) single.push_back(n.front());
    }
    // MatchName takes one name per object, so it is compared when no object was left out of
    // `single`. A row with two names per object leaves `single` empty, and its `first` is not
    // looked at.
    if (single.size() == c.names.size()) {
      EXPECT_EQ(MatchName(single, c.wanted), c.first);
    }
  }
}

// The descriptions of the candidates come in already quoted and with their ids; the function joins
// them with a comma and a space and quotes the wanted name itself.
TEST(SeveralNamedTest, ListsWhatCarriesTheName) {
  EXPECT_EQ(
      SeveralNamed("protection job", "nightly", {"\"nightly\" (id 12)", "\"Nightly\" (id 14)"}),
      "More than one protection job on the cluster carries the name \"nightly\" (compared "
      "exactly, or else in any letter case), so none is taken: \"nightly\" (id 12), "
      "\"Nightly\" (id 14).");
}

}  // namespace
}  // namespace trelvane
