/*
 * Checks the JSON text from the outside, comparing exact output for string escaping, number
 * formats and the remaining value kinds. The first two tests run tables of input and expected
 * text; the last checks single values.
 */
#include "apihelper/json_text.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace apihelper {
namespace {

// The raw strings hold the escapes as they must appear in the output. Input with embedded zero
// bytes is built with an explicit length, since a plain literal would end at the first one.
TEST(AppendJsonStringTest, Escapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\n\r\t\b\f", R"("\n\r\t\u0008\u000c")"},
      {std::string("\0\x1f", 2), R"("\u0000\u001f")"},
      {"<a>&", R"("\u003ca\u003e\u0026")"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      // Not UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate.
      {"a\x80z", R"("a\ufffdz")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& [in, out] : cases) {
    std::string got;
    AppendJsonString(&got, in);
    EXPECT_EQ(got, out) << in;
  }
}

// The pairs 1e20 and 1e21, and 0.000001 and 1e-7, sit on either side of the switch to exponent
// form. 0.1f shows that floats keep their own shortest digits instead of being widened to double
// first.
TEST(EncodeJsonTest, Numbers) {
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value(1.5), "1.5"},        {Value(1e20), "100000000000000000000"},
      {Value(1e21), "1e+21"},     {Value(0.000001), "0.000001"},
      {Value(1e-7), "1e-7"},      {Value(-1.25e-10), "-1.25e-10"},
      {Value(0.1f), "0.1"},       {Value(0.0), "0"},
      {Value(int64_t{-9}), "-9"},
  };
  // value_or turns a refused value into a mismatch in the report instead of an exception.
  for (const auto& [in, out] : cases) EXPECT_EQ(EncodeJson(in).value_or("<fail>"), out) << out;
  EXPECT_FALSE(EncodeJson(Value(std::numeric_limits<double>::infinity())).has_value());
}

TEST(EncodeJsonTest, Values) {
  EXPECT_EQ(EncodeJson(Value()).value(), "null");
  EXPECT_EQ(EncodeJson(Value::NilRef()).value(), "null");
  EXPECT_EQ(EncodeJson(Value(absl::UnixEpoch() + absl::Milliseconds(1500))).value(),
            R"("1970-01-01T00:00:01.5Z")");
  EXPECT_EQ(EncodeJson(Value(Uuid{"u"})).value(), R"("u")");
  // The inner List{} has no items vector at all, hence null rather than [].
  EXPECT_EQ(EncodeJson(Value(List{std::vector<Value>{
                           Value(Map{std::map<std::string, Value>{{"k", Value(List{})}}})}}))
                .value(),
            R"([{"k":null}])");
}

}  // namespace
}  // namespace apihelper
