// The checking pass never vouches for text the parser refuses, and reading
// text through JsonView gives what reading the parsed value gives.
#include "json/json_scan.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "json/json_view.h"
#include "json/raw_json.h"
#include "json/testkit/json_view_dump.h"

namespace json {
namespace {

bool ParserAccepts(const std::string& text) {
  return ParseJsonDocument(std::string_view(text)).has_value();
}

// Values that stress the parts of the check: strings with escapes and
// multi-byte characters, numbers near the limits, literals, nesting.
const std::vector<std::string> kValid = {
    R"({"a":[1,-0,0.5,-1.5e-3,1E+2,12345678901234567,9223372036854775807,-9223372036854775808]})",
    R"(["q\"uote\\ \/ \b\f\n\r\t \u0041\u00e9\ud83d\ude00","é😀","\u0000",""])",
    R"({"k\"ey":"v}]","":{},"x":[],"t":true,"f":false,"n":null})",
    " \n[ {\t\"a\" :\r [ 1 , {\"b\" : [ ] } ,\"s\" ] , \"c\" : 2 } ] \n",
    R"("just a string")",
    "42",
    "null",
    R"([[[[[[[[[[{"deep":[[[[[]]]]]}]]]]]]]]]])",
    R"(["\\", "\\\\", "a\\\"b", "\"", "\\\"\\"])",
    R"(["9999999999999999999","18446744073709551615"])",
    "[9999999999999999999]",
};

// Text the parser refuses, and text the check declines although the parser
// takes it (numbers it does not vouch for): both must not be vouched for.
const std::vector<std::string> kRefused = {
    "",
    "  ",
    "[",
    "]",
    "{}}",
    "[1,]",
    "[,1]",
    "[1 2]",
    "{\"a\"}",
    "{\"a\":}",
    "{\"a\" 1}",
    "{1:2}",
    "{\"a\":1,}",
    "[tru]",
    "[truex]",
    "[nul]",
    "[-]",
    "[01]",
    "[1.]",
    "[.5]",
    "[1e]",
    "[+1]",
    "[0x10]",
    "[1]x",
    "[1][2]",
    "[\"abc]",
    "[\"\\x\"]",
    "[\"\\u12\"]",
    "[\"\\u12G4\"]",
    "[\"\\ud800\"]",
    "[\"\\udc00\"]",
    "[\"\\ud800\\u0041\"]",
    "[\"\\\\ud800\\udc00\"]",
    "[\"\t\"]",
    "[\"\x01\"]",
    "[\"\xc3\"]",
    "[\"\xed\xa0\x80\"]",
    "[\xc3\xa9]",
    "\xef\xbb\xbf[1]",
    "[\"a\"\"b\"]",
    "[1\"a\"]",
    "[\"a\":1]",
    "{\"a\":1:2}",
    "[\x0b]",
    "[1e400]",
    "[123456789012345678901234]",
    "[-9223372036854775809]",
    "[1.2345678901234567890e5]",
};

// `text` with `pad` blanks before it, so that every byte meets every place
// of a 64-byte block.
std::string Shifted(const std::string& text, size_t pad) { return std::string(pad, ' ') + text; }

TEST(VouchTest, VouchesOnlyForWhatTheParserAccepts) {
  for (const std::string& text : kValid) {
    for (size_t pad = 0; pad < 70; ++pad) {
      const std::string shifted = Shifted(text, pad);
      ASSERT_TRUE(ParserAccepts(shifted)) << text;
      EXPECT_TRUE(scan::Vouch(shifted)) << pad << ": " << text;
      EXPECT_TRUE(scan::internal::VouchWithoutAvx2(shifted)) << pad << ": " << text;
    }
  }
  for (const std::string& text : kRefused) {
    for (size_t pad = 0; pad < 70; ++pad) {
      EXPECT_FALSE(scan::Vouch(Shifted(text, pad))) << pad << ": " << text;
      EXPECT_FALSE(scan::internal::VouchWithoutAvx2(Shifted(text, pad))) << pad << ": " << text;
    }
  }
}

TEST(VouchTest, NestingUpToTheParsersLimit) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(scan::Vouch(nested(scan::kMaxScanDepth)));
  EXPECT_FALSE(scan::Vouch(nested(scan::kMaxScanDepth + 1)));
  EXPECT_TRUE(ParserAccepts(nested(scan::kMaxScanDepth)));
}

TEST(VouchTest, FindsTheLargeElementsOfListsAndTheLargeContainers) {
  const std::string big = "{\"x\":\"" + std::string(5000, 'a') + "\"}";
  const std::string text = "[{\"name\":\"n\",\"nodes\":[1," + big + ",\"s\"],\"other\":[" + big +
                           "]},{\"nodes\":[" + big + "]},[" + big + "]]";
  std::vector<scan::Span> spans;
  scan::ContainerIndex index;
  const scan::ListElements lists{.root_is_list = true,
                                 .is_list_key = [](std::string_view k) { return k == "nodes"; },
                                 .min_element = 100,
                                 .index = &index};
  ASSERT_TRUE(scan::Vouch(text, &lists, &spans));
  ASSERT_EQ(spans.size(), 2u);  // not under "other", not in a list that is no object
  for (const scan::Span& s : spans) EXPECT_EQ(text.substr(s.begin, s.end - s.begin), big);
  // Every container of kMinBytes or more, and nothing else, can be skipped
  // by look-up, and a look-up ends where a scan ends.
  size_t listed = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '{' && text[at] != '[') continue;  // no brackets inside strings here
    const char* p = text.data() + at;
    const char* scanned = scan::SkipValue(p, text.data() + text.size());
    const bool large = static_cast<size_t>(scanned - p) >= scan::ContainerIndex::kMinBytes;
    EXPECT_EQ(index.EndOf(p), large ? scanned : nullptr) << at;
    listed += large;
  }
  EXPECT_EQ(listed, 11u);  // the root, 2 objects, 4 lists and the 4 bigs
}

// Documents whose values JsonView reads, both ways.
std::vector<std::string> ViewCases() {
  std::vector<std::string> out = kValid;
  out.push_back(R"({"dup":1,"dup":2,"Dup":3,"nam\u0065":"escaped key","name":"plain"})");
  out.push_back(R"([1.0,1e3,-7.9,9223372036854775808,1e200,-0.0,0])");
  // Long strings and containers, so that skipping runs over whole blocks,
  // with quotes, brackets and escapes on every side of a block edge.
  for (size_t n : {0, 1, 13, 62, 63, 64, 65, 127, 200}) {
    const std::string fill(n, 'x');
    out.push_back("{\"a\":\"" + fill + "\\\"]}\",\"b\":[\"" + fill + "\\\\\",{\"c\":\"" + fill +
                  "[\"}],\"d\":{\"e\":[[" + std::to_string(n % 7) + "]]},\"f\":\"" + fill +
                  "\\\\\\\\\"}");
    out.push_back("[" + std::string(n, ' ') + "{\"k\":[" + std::string(n % 5, '[') +
                  std::string(n % 5, ']') + "]},\"" + std::string(n, '\\') +
                  std::string(n % 2, '\\') + "\"]");
  }
  return out;
}

TEST(JsonViewTest, TextReadsAsTheParsedValue) {
  for (const std::string& text : ViewCases()) {
    for (size_t pad : {0, 1, 31, 63}) {
      std::string padded = Shifted(text, pad);
      const size_t begin = padded.find_first_not_of(" \t\r\n");
      const size_t end = padded.find_last_not_of(" \t\r\n") + 1;
      if (!scan::Vouch(padded)) {
        ADD_FAILURE() << "not vouched for: " << text;
        continue;
      }
      auto parsed = RawJson::Parse(padded);
      ASSERT_TRUE(parsed.has_value()) << text;
      auto owned = std::make_shared<std::string>(padded);
      const RawJson held = RawJson::FromText(owned, begin, end);
      EXPECT_TRUE(held.is_text());
      EXPECT_EQ(testkit::Dump(held.view()), testkit::Dump(parsed->view())) << text;
      // Parsing the text on demand gives the same value again.
      EXPECT_EQ(held.ToJson(), parsed->ToJson()) << text;
      // Skipping ends where it ends on processors without 32-byte vectors.
      const char* first = owned->data() + begin;
      EXPECT_EQ(scan::SkipValue(first, owned->data() + end),
                scan::internal::SkipValueWithoutAvx2(first, owned->data() + end))
          << text;
      EXPECT_EQ(scan::SkipValue(first, owned->data() + end), owned->data() + end) << text;
    }
  }
}

TEST(JsonViewTest, MemberFindsTheFirstExactKey) {
  auto value = RawJson::Parse(R"({"dup":1,"dup":2,"Dup":3,"nam\u0065":"escaped","name":"plain"})");
  ASSERT_TRUE(value.has_value());
  auto text = std::make_shared<std::string>(
      R"({"dup":1,"dup":2,"Dup":3,"nam\u0065":"escaped","name":"plain"})");
  for (const JsonView& v : {value->view(), RawJson::FromText(text, 0, text->size()).view()}) {
    SCOPED_TRACE(v.is_text() ? "text" : "parsed");
    std::string scratch;
    EXPECT_EQ(v.Member("dup")->Int64(), 1);
    EXPECT_EQ(v.Member("Dup")->Int64(), 3);
    EXPECT_EQ(v.Member("name")->String(scratch), "escaped");
    EXPECT_FALSE(v.Member("DUP").has_value());
    EXPECT_FALSE(v.Member("dup")->Member("x").has_value());  // not an object
  }
}

}  // namespace
}  // namespace json
