#include "apihelper/url.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace apihelper {
namespace {

// Always sets the optional, so ListOf({}) is an empty list, whose text is "[]", whereas
// Value(List{}) is a nil one that counts as empty. MapOf does the same for maps.
Value ListOf(std::vector<Value> items) { return Value(List{std::move(items)}); }
Value MapOf(std::map<std::string, Value> entries) { return Value(Map{std::move(entries)}); }

TEST(ToStringTest, TextForms) {
  struct Case {
    std::string name;
    Value value;
    std::string want;
  };
  // Times are written as offsets from the epoch, so the expected texts depend on neither clock nor
  // local zone. 1970 has 365 days, so 86400 * 365 seconds lead exactly to 1971-01-01.
  const absl::Time epoch = absl::UnixEpoch();
  // "<d>" is the default text handed to ToString; it differs from the other expected texts, so an
  // empty string that gives itself can be told from a value that falls back. The reference cases
  // pin down that emptiness is judged only at the top: 0.0 gives the default, a reference to 0.0
  // gives "0", and a reference to a nil list gives "null".
  const std::vector<Case> cases = {
      {"none", Value(), "<d>"},
      {"empty string is itself", Value(""), ""},
      {"string", Value("a b"), "a b"},
      {"true", Value(true), "true"},
      {"false is sent", Value(false), "false"},
      {"zero is sent", Value(int64_t{0}), "0"},
      {"negative", Value(int64_t{-42}), "-42"},
      {"int64 max", Value(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
      {"uint64 max", Value(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {"float fraction", Value(1.5f), "1.5"},
      {"float keeps its own precision", Value(0.1f), "0.1"},
      {"double whole", Value(100.0), "100"},
      {"double quarter", Value(0.25), "0.25"},
      {"double third", Value(1.0 / 3), "0.3333333333333333"},
      {"large double has no exponent", Value(1e21), "1000000000000000000000"},
      {"small double has no exponent", Value(1e-7), "0.0000001"},
      {"negative double", Value(-2.5), "-2.5"},
      {"double zero is empty", Value(0.0), "<d>"},
      {"negative zero is empty", Value(-0.0), "<d>"},
      {"float zero is empty", Value(0.0f), "<d>"},
      {"nan", Value(std::nan("")), "NaN"},
      {"infinity", Value(std::numeric_limits<double>::infinity()), "+Inf"},
      {"minus infinity", Value(-std::numeric_limits<float>::infinity()), "-Inf"},
      {"epoch", Value(epoch), "1970-01-01 00:00:00 +0000 UTC"},
      {"time with millis", Value(epoch + absl::Seconds(86400 * 365) + absl::Milliseconds(120)),
       "1971-01-01 00:00:00.12 +0000 UTC"},
      {"time with nanos", Value(epoch + absl::Nanoseconds(1)),
       "1970-01-01 00:00:00.000000001 +0000 UTC"},
      {"time before the epoch", Value(epoch - absl::Milliseconds(500)),
       "1969-12-31 23:59:59.5 +0000 UTC"},
      {"uuid", Value(Uuid{"123e4567-e89b-12d3-a456-426614174000"}),
       "123e4567-e89b-12d3-a456-426614174000"},
      {"record is always empty", Value(Record{R"({"a":1})"}), "<d>"},
      {"reference to a record gives its JSON", Value::RefTo(Value(Record{R"({"a":1})"})),
       R"({"a":1})"},
      {"nil map", Value(Map{}), "<d>"},
      {"empty map", MapOf({}), "{}"},
      {"map sorted by key", MapOf({{"b", int64_t{1}}, {"a", "x"}}), R"({"a":"x","b":1})"},
      {"nil list", Value(List{}), "<d>"},
      {"empty list", ListOf({}), "[]"},
      {"list", ListOf({int64_t{1}, "a<b", true, Value::NilRef(), 1.5}),
       R"([1,"a\u003cb",true,null,1.5])"},
      {"list that JSON cannot hold", ListOf({std::nan("")}), "<d>"},
      {"string list", Value(StringList{{"a", "b"}}), R"(["a","b"])"},
      {"empty string list", Value(StringList{}), "<d>"},
      {"int64 list", Value(Int64List{{1, -2}}), "[1,-2]"},
      {"reference to nothing", Value::NilRef(), "<d>"},
      {"reference to an empty string", Value::RefTo(Value("")), ""},
      {"reference to false", Value::RefTo(Value(false)), "false"},
      {"reference to zero float is followed, not judged", Value::RefTo(Value(0.0)), "0"},
      {"reference to a reference", Value::RefTo(Value::RefTo(Value(int64_t{7}))), "7"},
      {"reference to a nil list", Value::RefTo(Value(List{})), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToString(c.value, "<d>"), c.want) << c.name;
}

TEST(BracketedIpv6Test, BracketsIpv6AddressesOnly) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"2001:db8::7", "[2001:db8::7]"},
      {"[2001:db8::7]", "[2001:db8::7]"},
      {"2001:db8:0:0:0:0:0:7", "[2001:db8:0:0:0:0:0:7]"},
      {"::ffff:10.2.3.4", "[::ffff:10.2.3.4]"},
      {"::", "[::]"},
      {"10.2.3.4", std::nullopt},
      {"[10.2.3.4]", std::nullopt},
      {"cluster.example", std::nullopt},
      {"a b:1", std::nullopt},
      {"2001:db8::7]", std::nullopt},
      {"[2001:db8::7", std::nullopt},
      {"[[2001:db8::7]]", std::nullopt},
      {"2001:db8::7/64", std::nullopt},
      {"fe80::7%eth0", std::nullopt},
      {"2001:db8::zz", std::nullopt},
      {std::string("2001:db8::7\0x", 13), std::nullopt},
      {std::string(100, ':'), std::nullopt},
      {"[]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(BracketedIpv6(in), out) << in;
}

TEST(QueryEscapeTest, KeepsUnreservedAndEscapesTheRest) {
  // "\xc3\xa9" is one character in two bytes, and each byte gets its own escape. The input with
  // the zero byte needs its explicit length, since a string built from the bare literal would end
  // before that byte.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"azAZ09-._~", "azAZ09-._~"},       {"a b", "a+b"},   {"a/b?c=d&e", "a%2Fb%3Fc%3Dd%26e"},
      {"10.2.3.4:443", "10.2.3.4%3A443"}, {"+%", "%2B%25"}, {"\xc3\xa9", "%C3%A9"},
      {std::string("\0\n", 2), "%00%0A"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(QueryEscape(in), out) << in;
}

TEST(AppendUrlWithTemplateParametersTest, Replacements) {
  struct Case {
    std::string name;
    std::string url;
    Params params;
    std::string want;
  };
  // The same text "a b/c" appears as a string and behind a reference, because only the second is
  // escaped. None and a reference to nothing differ too: the first leaves "{id}" standing, the
  // second removes it and leaves "/x//y", with the double slash untouched by this helper.
  const std::vector<Case> cases = {
      {"no parameters", "https://h/{id}", {}, "https://h/{id}"},
      {"string unescaped", "/x/{id}", {{"id", "a b/c"}}, "/x/a b/c"},
      {"reference escaped", "/x/{id}", {{"id", Value::RefTo(Value("a b/c"))}}, "/x/a+b%2Fc"},
      {"none keeps the placeholder", "/x/{id}", {{"id", Value()}}, "/x/{id}"},
      {"reference to nothing empties it", "/x/{id}/y", {{"id", Value::NilRef()}}, "/x//y"},
      {"integer", "/x/{id}", {{"id", int64_t{7}}}, "/x/7"},
      {"every occurrence", "/{id}/{id}", {{"id", int64_t{7}}}, "/7/7"},
      {"string list joined", "/x/{ids}", {{"ids", StringList{{"a b", "c"}}}}, "/x/a b/c"},
      {"int64 list joined", "/x/{ids}", {{"ids", Int64List{{1, 2}}}}, "/x/1/2"},
      {"boolean", "/x/{b}", {{"b", Value::RefTo(Value(true))}}, "/x/true"},
      {"unknown names left alone", "/x/{id}", {{"other", int64_t{1}}}, "/x/{id}"},
      {"several", "/{a}/{b}", {{"a", "1"}, {"b", int64_t{2}}}, "/1/2"},
      {"address of the base URI",
       "https://{cluster_vip}/v1",
       {{"cluster_vip", Value::RefTo(Value("a b:c"))}},
       "https://a+b%3Ac/v1"},
  };
  for (const Case& c : cases) {
    auto got = AppendUrlWithTemplateParameters(c.url, c.params);
    // Must be an ASSERT: it leaves the test before the next line reads the value of a failed
    // result.
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
  auto empty = AppendUrlWithTemplateParameters("", {{"id", "1"}});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().text(), "Given value for parameter \"queryBuilder\" is invalid.");
}

TEST(AppendUrlWithQueryParametersTest, Pieces) {
  struct Case {
    std::string name;
    std::string url;
    Params params;
    std::string want;
  };
  // The expected order of pieces is the key order of std::map, so "ids" comes before "isActive".
  // In the long "left out" case no parameter yields a piece, and the result must not even gain a
  // "?". An empty string inside a list behaves otherwise than one on its own: the element gives
  // "n=", the lone value nothing.
  const std::vector<Case> cases = {
      {"no parameters", "https://h/x", {}, "https://h/x"},
      {"list and reference",
       "https://h/x",
       {{"ids", ListOf({int64_t{1}, int64_t{2}})}, {"isActive", Value::RefTo(Value(false))}},
       "https://h/x?ids=1&ids=2&isActive=false"},
      {"existing query", "https://h/x?a=1", {{"b", int64_t{2}}}, "https://h/x?a=1&b=2"},
      {"question mark only at the start does not count", "?a", {{"b", int64_t{2}}}, "?a?b=2"},
      {"left out: reference to nothing, empty string, empty and nil lists, none, float zero, "
       "record",
       "https://h/x",
       {{"a", Value::NilRef()},
        {"b", ""},
        {"c", ListOf({})},
        {"d", Value(List{})},
        {"e", Value()},
        {"f", 0.0},
        {"g", Value(Record{"{}"})},
        {"h", Value(StringList{})}},
       "https://h/x"},
      {"integer zero is sent", "https://h/x", {{"n", int64_t{0}}}, "https://h/x?n=0"},
      {"names and values escaped", "https://h/x", {{"a b", "c&d"}}, "https://h/x?a+b=c%26d"},
      {"empty element still gives name=",
       "https://h/x",
       {{"n", ListOf({"", "x"})}},
       "https://h/x?n=&n=x"},
      {"string list",
       "https://h/x",
       {{"names", StringList{{"p 1", "p/2"}}}},
       "https://h/x?names=p+1&names=p%2F2"},
      {"int64 list", "https://h/x", {{"ids", Int64List{{3}}}}, "https://h/x?ids=3"},
      {"map as JSON",
       "https://h/x",
       {{"m", MapOf({{"k", int64_t{1}}})}},
       "https://h/x?m=%7B%22k%22%3A1%7D"},
      {"first piece after skipped ones", "https://h/x", {{"a", ""}, {"b", "1"}}, "https://h/x?b=1"},
  };
  for (const Case& c : cases) {
    auto got = AppendUrlWithQueryParameters(c.url, c.params);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
  auto empty = AppendUrlWithQueryParameters("", {{"a", "1"}});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().text(), "Given value for parameter \"queryBuilder\" is invalid.");
}

TEST(CleanUrlTest, CollapsesSlashesInThePathOnly) {
  // Slashes behind the "?" survive, also when the query follows the host directly. A run at the
  // end shrinks to one slash and is not removed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://h//quarnservices//api/v1//public/x?a=b//c",
       "https://h/quarnservices/api/v1/public/x?a=b//c"},
      {"http://h//a///b", "http://h/a/b"},
      {"https://h", "https://h"},
      {"https://h/", "https://h/"},
      {"https://h/a//", "https://h/a/"},
      {"http://h?x//y", "http://h?x//y"},
      {"https://10.2.3.4/quarnservices/api/v1/public/accessTokens",
       "https://10.2.3.4/quarnservices/api/v1/public/accessTokens"},
  };
  for (const auto& [in, out] : cases) {
    auto got = CleanUrl(in);
    // The message is evaluated only when the check fails, so error() is not asked of a successful
    // result.
    ASSERT_TRUE(got.has_value()) << in << ": " << got.error().text();
    EXPECT_EQ(*got, out) << in;
  }
}

TEST(CleanUrlTest, RefusesWhatIsNoHttpUrl) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Invalid Url."},
      {"ftp://h/x", "Invalid Url format."},
      {"https:///x", "Invalid Url format."},
      {"https:///quarnservices/api/v1/public/accessTokens", "Invalid Url format."},
      {"https://", "Invalid Url format."},
      {"HTTPS://h/x", "Invalid Url format."},
      {"h/x", "Invalid Url format."},
  };
  for (const auto& [in, error] : cases) {
    auto got = CleanUrl(in);
    ASSERT_FALSE(got.has_value()) << in;
    EXPECT_EQ(got.error().text(), error) << in;
  }
}

TEST(APIErrorTest, TextCarriesCodeAndBodyButNotReason) {
  // The reason "HTTP Response Not OK" must not show up, and the blank after the body is part of
  // the text.
  EXPECT_EQ(NewAPIError(404, "HTTP Response Not OK", "nope").Error(),
            "Response status code: 404, Response: nope ");
  // Going through Error keeps the text. With an empty body, the blanks before and after it stand
  // together.
  EXPECT_EQ(Error(NewAPIError(0, "Error", "")).text(), "Response status code: 0, Response:  ");
}

}  // namespace
}  // namespace apihelper
