#include "json/json_text.h"

#include <string>

#include "absl/time/time.h"
#include "apihelper/json_writer.h"
#include "gtest/gtest.h"

namespace json {
namespace {

TEST(ParseJsonTimeTest, ReadsWhatTheWriterWritesAndOffsets) {
  const absl::Time base = absl::FromUnixSeconds(1714557600);  // 2024-05-01 10:00:00 UTC
  // Covers whole seconds, a short fraction, the smallest nanosecond step and a time before the
  // epoch.
  for (absl::Time in : {base, base + absl::Milliseconds(250), base + absl::Nanoseconds(1),
                        absl::UnixEpoch() - absl::Microseconds(1)}) {
    const std::string text = apihelper::FormatRfc3339(in);
    absl::Time back;
    ASSERT_TRUE(ParseJsonTime(text, &back)) << text;
    EXPECT_EQ(back, in) << text;
  }
  absl::Time t;
  // 12:00 at +02:00 is 10:00 UTC, hence base plus 250 ms.
  ASSERT_TRUE(ParseJsonTime("2024-05-01T12:00:00.25+02:00", &t));
  EXPECT_EQ(t, base + absl::Milliseconds(250));
  EXPECT_FALSE(ParseJsonTime("2024-05-01", &t));
  EXPECT_FALSE(ParseJsonTime("yesterday", &t));
}

}  // namespace
}  // namespace json
