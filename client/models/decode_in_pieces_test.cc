// Decoding an answer in pieces gives exactly what decoding it whole gives.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "json/json_split.h"
#include "models/json.h"
#include "models/testkit/json_split_check.h"

namespace models {
namespace {

// Nests depth arrays inside one another, the innermost empty: 2 gives [[]]. A depth of 0 gives an
// empty string, which is no JSON value, so callers need at least 1.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The name alone is 100000 bytes long. fill goes in unescaped, so it must not be a quote, a
// backslash or a control character.
std::string Large(char fill) {
  return R"({"protectionSource":{"name":")" + std::string(100000, fill) + R"("},"nodes":[1,2]})";
}

struct Case {
  const char* name;
  std::string body;
};

TEST(DecodeInPiecesTest, GivesTheSameResultOrErrorAsAWholeDecode) {
  const std::vector<Case> cases = {
      {"nested elements",
       R"([{"name":"a","nodes":[{"nodes":[{"x":[1,[2,{"y":null}]]}]},[],{}],"size":3}])"},
      {"escapes and unicode",
       R"([{"nodes":["q\"uote\\ \/ \b\f\n\r\t \u0041\u00e9\ud83d\ude00","é😀",{"k\"ey":"v}]"}],"name":"n\u00e9"}])"},
      {"empty lists and objects", R"([{"nodes":[],"moreNodes":[ ]},{},{"nodes":[{}]}])"},
      {"white space everywhere",
       " \n[ {\t\"nodes\" :\r [ 1 , {\"a\" : [ ] } ,\"s\" ] , \"size\" : 2 } ] \n"},
      {"scalars and nulls",
       R"([{"nodes":[null,true,false,0,-1.5e3,1e400,"",18446744073709551615]},null])"},
      {"null list", R"([{"nodes":null,"moreNodes":[1]}])"},
      {"small and large children",
       "[{\"nodes\":[1," + Large('x') + ",{\"a\":2}," + Large('y') + "]}]"},
      {"duplicate keys, last wins", R"([{"nodes":[1,2],"nodes":[3]}])"},
      {"exact key wins over other case",
       R"([{"nodes":[1],"NODES":[2]},{"Nodes":[3],"nodes":[4]}])"},
      {"other case only", R"([{"NoDeS":[{"a":1}],"MORENODES":[2]}])"},
      {"escaped key", R"([{"nod\u0065s":[{"a":1}]}])"},
      {"unknown keys holding lists", R"([{"other":[{"a":1}],"nodes":[{"b":2}]}])"},
      {"top-level elements that are not objects", R"([1,{"nodes":[1]},"s"])"},
      {"marker look-alike strings",
       R"([{"nodes":["\u00000:0","\u0000x:1"],"name":"\u00000:0","extra":"\u0000"}])"},
      {"untyped value next to lists", R"([{"extra":{"nodes":[1]},"nodes":[{"extra":2}]}])"},
      {"typed leaves", R"([{"leaves":[{"name":"l","size":1}],"nodes":[1]}])"},
      {"root is null", "null"},
      {"root is an object", R"({"nodes":[{"a":1},2],"name":"n"})"},
      {"nesting just within the limit",
       "[{\"nodes\":[1," + Nested(json::kMaxJsonDepth - 3) + "]}]"},
      {"nesting just past the limit", "[{\"nodes\":[" + Nested(json::kMaxJsonDepth - 2) + "]}]"},
      {"object root nesting within the limit",
       "{\"nodes\":[1," + Nested(json::kMaxJsonDepth - 2) + "]}"},
      {"object root nesting past the limit",
       "{\"nodes\":[" + Nested(json::kMaxJsonDepth - 1) + "]}"},
      // Failures.
      {"wrong type after the lists", R"([{"nodes":[{"a":1}],"size":"big"}])"},
      {"wrong type before the lists", R"([{"size":true,"nodes":[{"a":1}]}])"},
      {"list member not a list", R"([{"nodes":{"a":1}}])"},
      {"duplicate list member not a list", R"([{"nodes":[1],"nodes":5}])"},
      {"typed leaf of the wrong kind", R"([{"nodes":[1],"leaves":["x"]}])"},
      {"malformed element", R"([{"nodes":[{"a":}]}])"},
      {"unbalanced element", R"([{"nodes":[{"a":1]}]}])"},
      {"bad literal element", R"([{"nodes":[tru]}])"},
      {"missing element", R"([{"nodes":[1,,2]}])"},
      {"trailing comma", R"([{"nodes":[1,]}])"},
      {"unterminated string in element", R"([{"nodes":["abc]}])"},
      {"invalid UTF-8 in element", "[{\"nodes\":[\"\xc3\"]}]"},
      {"invalid UTF-8 split at the element", "[{\"nodes\":[\xc3{\"a\":1}]}]"},
      {"truncated body", R"([{"nodes":[{"a":1})"},
      {"trailing garbage", R"([{"nodes":[1]}] x)"},
      {"two roots", R"([{"nodes":[1]}][])"},
      {"empty body", ""},
      {"blank body", "  \n"},
  };
  for (const Case& c : cases) {
    std::string padded = c.body;
    padded.reserve(c.body.size() + simdjson::SIMDJSON_PADDING);
    const std::string exact = c.body;  // no spare capacity: elements near its end are copied
    EXPECT_EQ(testkit::Difference(padded), "") << c.name;
    EXPECT_EQ(testkit::Difference(std::string(exact.data(), exact.size())), "") << c.name;
    // Where two elements decode, they came from documents of their own (the
    // answer was not parsed whole after all).
    auto list = DecodeJsonList<SplitCheckNode>(padded, testkit::kPieces);
    if (list && !list->empty() && (*list)[0].Nodes && (*list)[0].Nodes->size() >= 2 &&
        c.body.find("\\u0065") == std::string::npos) {
      EXPECT_NE((*list)[0].Nodes->at(0).document(), (*list)[0].Nodes->at(1).document()) << c.name;
    }
    auto node = DecodeJson<SplitCheckNode>(padded, testkit::kPieces);
    if (node && *node && (*node)->Nodes && (*node)->Nodes->size() >= 2) {
      EXPECT_NE((*node)->Nodes->at(0).document(), (*node)->Nodes->at(1).document()) << c.name;
    }
  }
}

TEST(DecodeInPiecesTest, LargeElementsGetDocumentsOfTheirOwn) {
  const std::string body =
      "[{\"name\":\"top\",\"nodes\":[" + Large('a') + ",{\"small\":1}," + Large('b') + "]}]";
  // 64 << 10 is 65536, which lies between the 11 bytes of {"small":1} and the 100000-odd bytes of
  // each Large element.
  const json::DecodeOptions split{0, 64 << 10};
  auto pieces = DecodeJsonList<SplitCheckNode>(body, split);
  ASSERT_TRUE(pieces.has_value()) << pieces.error().text();
  // Refers into pieces, which must outlive every use of nodes below.
  const auto& nodes = *(*pieces)[0].Nodes;
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_NE(nodes[0].document(), nodes[2].document());
  EXPECT_NE(nodes[0].document(), nodes[1].document());
  EXPECT_EQ(nodes[1].ToJson(), R"({"small":1})");
  // The values stay usable after the answer is gone.
  std::string_view name;
  // name is a view into the document held by nodes[2], not a copy, so it must be compared while
  // pieces is alive.
  ASSERT_EQ(nodes[2].element()["protectionSource"]["name"].get(name), simdjson::SUCCESS);
  EXPECT_EQ(name, std::string(100000, 'b'));

  // Below the body threshold the answer is parsed whole.
  auto whole = DecodeJsonList<SplitCheckNode>(body);
  ASSERT_TRUE(whole.has_value());
  // Sharing one document shows that no split happened. Lowering the default split_body_bytes to
  // the size of this body, a little over 200000 bytes, could break this.
  EXPECT_EQ((*whole)[0].Nodes->at(0).document(), (*whole)[0].Nodes->at(2).document());
}

TEST(DecodeInPiecesTest, MarkersNameOnlyTheirOwnDecode) {
  json::split::Parts parts;
  // The NUL is built by count because a literal starting with one would convert to an empty
  // string.
  parts.prefix = std::string(1, '\0') + "abc:";
  parts.elements = {*json::RawJson::Parse("1"), *json::RawJson::Parse("2")};
  const std::string p = parts.prefix;
  // Compares addresses: Find must point at the stored element itself, chosen by the decimal index
  // after the prefix.
  EXPECT_EQ(parts.Find(p + "0"), &parts.elements[0]);
  EXPECT_EQ(parts.Find(p + "1"), &parts.elements[1]);
  // Rejected in turn: an index one past the end, no index, a trailing letter, a sign, a number too
  // large for 64 bits, another prefix, and the prefix without its NUL.
  for (const std::string& other : {p + "2", p, p + "01x", p + "-1", p + "99999999999999999999999",
                                   std::string(1, '\0') + "abd:0", std::string("abc:0")}) {
    EXPECT_EQ(parts.Find(other), nullptr) << other;
  }
}

}  // namespace
}  // namespace models
