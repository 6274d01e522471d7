/*
 * Checks the conversions between enumeration values and wire strings in both directions, singly
 * and for whole vectors. They are not inverses: whatever is unknown on either side collapses to
 * the first member, so Unset does not survive a round trip.
 */
#include "models/enum.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "models/cluster.h"

namespace models {
namespace {

TEST(EnumToValue, OutOfRangeValuesGiveTheFirstMember) {
  // Value 5 reads wire[4], the last entry, while 6 exceeds the table size and falls back to
  // wire[0]. Adding a sixth cluster type would therefore break the row for 6.
  struct Case {
    int64_t value;
    std::string want;
  } cases[] = {
      {1, "kPhysical"},
      {2, "kVirtualRobo"},
      {5, "kGoogleCloud"},
      {0, "kPhysical"},
      {6, "kPhysical"},
      {-1, "kPhysical"},
      {std::numeric_limits<int64_t>::max(), "kPhysical"},
      {std::numeric_limits<int64_t>::min(), "kPhysical"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ClusterTypeEnumToValue(static_cast<ClusterTypeEnum>(c.value)), c.want);
  }
}

TEST(EnumFromValue, OnlyExactWireStringsMatchEverythingElseIsOne) {
  struct Case {
    std::string text;
    int64_t want;
  } cases[] = {
      {"kPhysical", 1},     {"kVirtualRobo", 2},  {"kGoogleCloud", 5},
      {"kvirtualrobo", 1},  {"kVirtualRobo ", 1}, {"", 1},
      {"kUnknownCloud", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ClusterTypeEnumFromValue(c.text), c.want);
  }
}

// Numbers follow list position, so inserting a member before kPasswordOnly would shift it and fail
// here.
TEST(EnumConstants, AreNumberedFromOneInWireOrder) {
  EXPECT_EQ(ClusterTypeEnum_Unset, 0);
  EXPECT_EQ(AuthenticationTypeEnum_kPasswordOnly, 1);
  EXPECT_EQ(AuthenticationTypeEnumToValue(AuthenticationTypeEnum_kPasswordAndCertificate),
            "kPasswordAndCertificate");
  EXPECT_EQ(AuthenticationTypeEnumFromValue("kCertificateOnly"),
            AuthenticationTypeEnum_kCertificateOnly);
  EXPECT_EQ(ClusterTypeEnumToValue(ClusterTypeEnum_kAmazonCloud), "kAmazonCloud");
}

// Unknown values are converted, not dropped, so output positions still match the input.
TEST(EnumArrayToValue, ConvertsEachElement) {
  EXPECT_EQ(
      ClusterTypeEnumArrayToValue({ClusterTypeEnum_kGoogleCloud, ClusterTypeEnum_Unset,
                                   static_cast<ClusterTypeEnum>(9), ClusterTypeEnum_kVirtualRobo}),
      (std::vector<std::string>{"kGoogleCloud", "kPhysical", "kPhysical", "kVirtualRobo"}));
  EXPECT_TRUE(ClusterTypeEnumArrayToValue({}).empty());
}

}  // namespace
}  // namespace models
