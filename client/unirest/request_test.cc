/*
 * Checks the encoding of requests and the making of responses in memory, without a connection.
 * Requests are built with the verb functions and passed to EncodeRequest, and the tests then read
 * the header list and body it returns; answers are filled in by hand and passed to
 * NewBinaryResponse. Several tests run a table of cases and print the case's name or input when
 * one fails. One test swaps OpenSSL's process-wide random method and has to put it back for those
 * that follow. The macro must be defined before the OpenSSL header is included to have its effect.
 */
#define OPENSSL_SUPPRESS_DEPRECATED  // RAND_set_rand_method: the one seam into RAND_bytes
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "unirest/unirest.h"

namespace unirest {
namespace {

using apihelper::Value;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Matches the exact spelling, so a look-up also proves that the name was made canonical. The
// marker keeps a missing header apart from one with an empty value.
std::string HeaderOf(const WireRequest& wire, const std::string& name) {
  for (const auto& [n, v] : wire.headers) {
    if (n == name) return v;
  }
  return "<absent>";
}

// The numbers pin the enumerators' values; 0, 6 and -1 have no enumerator and take the default
// branch.
TEST(HttpMethodTest, TextForms) {
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "GET"},    {2, "POST"}, {3, "PUT"}, {4, "PATCH"},
      {5, "DELETE"}, {0, "GET"},  {6, "GET"}, {-1, "GET"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(ToString(static_cast<HttpMethod>(value)), text) << value;
  }
}

// In "1st-hop" the digit uses up the capital position, so the s stays small; in "a--b" the second
// hyphen keeps the next letter due for a capital; an underscore starts no new word.
TEST(CanonicalHeaderKeyTest, Forms) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"user-agent", "User-Agent"},
      {"accept", "Accept"},
      {"CONTENT-TYPE", "Content-Type"},
      {"x-api-KEY", "X-Api-Key"},
      {"authorization", "Authorization"},
      {"a--b", "A--B"},
      {"x_y", "X_y"},
      {"1st-hop", "1st-Hop"},
      // Not a valid header name: left as it is.
      {"bad key", "bad key"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CanonicalHeaderKey(in), out) << in;
}

// An empty string, a nil reference and a value of no kind all turn into empty text and are
// dropped, while 0 and false turn into text and are sent. A reference is followed to the value it
// holds.
TEST(EncodeRequestTest, HeadersAreCanonicalAndEmptyOnesAreLeftOut) {
  Request request = Get("https://h/x", {
                                           {"accept", "application/json"},
                                           {"x-empty", ""},
                                           {"x-nil", Value::NilRef()},
                                           {"x-none", Value()},
                                           {"x-zero", int64_t{0}},
                                           {"x-false", false},
                                           {"x-ref", Value::RefTo(Value("r"))},
                                       });
  auto wire = EncodeRequest(request);
  ASSERT_TRUE(wire.has_value()) << wire.error().text();
  EXPECT_EQ(wire->method, "GET");
  EXPECT_EQ(HeaderOf(*wire, "Accept"), "application/json");
  EXPECT_EQ(HeaderOf(*wire, "X-Zero"), "0");
  EXPECT_EQ(HeaderOf(*wire, "X-False"), "false");
  EXPECT_EQ(HeaderOf(*wire, "X-Ref"), "r");
  for (const char* absent : {"X-Empty", "X-Nil", "X-None", "Content-Type", "Content-Length"}) {
    EXPECT_EQ(HeaderOf(*wire, absent), "<absent>") << absent;
  }
  EXPECT_FALSE(wire->body.has_value());
}

// The JSON content type is set first and then replaced by the caller's. The length stays 3, the
// size of "[1]", and not the caller's 999.
TEST(EncodeRequestTest, HeaderMapReplacesBodyContentTypeButNotFraming) {
  Request request = Post(
      "https://h/x", {{"content-type", "text/csv"}, {"content-length", "999"}, {"host", "evil"}},
      Body::Json("[1]"));
  auto wire = EncodeRequest(request);
  ASSERT_TRUE(wire.has_value());
  EXPECT_EQ(HeaderOf(*wire, "Content-Type"), "text/csv");
  EXPECT_EQ(HeaderOf(*wire, "Content-Length"), "3");
  EXPECT_EQ(HeaderOf(*wire, "Host"), "<absent>");
}

TEST(EncodeRequestTest, HeaderThatWouldBreakFramingIsRefusedWithoutItsValue) {
  // The NUL case gives its length of 3 explicitly, since a string made from the bare literal would
  // end at "a" and be valid. The first two cases fail on the value and the last on the name, so
  // the test compares the part of the message that both errors share.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"authorization", "Bearer secret\r\nX-Injected: 1"},
      {"x-nul", std::string("a\0b", 3)},
      {"bad name", "v"},
  };
  for (const auto& [name, value] : cases) {
    auto wire = EncodeRequest(Get("https://h/x", {{name, value}}));
    ASSERT_FALSE(wire.has_value()) << name;
    EXPECT_THAT(wire.error().text(), StartsWith("invalid header field")) << name;
    EXPECT_THAT(wire.error().text(), Not(HasSubstr("secret"))) << name;
  }
}

TEST(EncodeRequestTest, BodyKinds) {
  struct Case {
    std::string name;
    Request request;
    std::string body;  // "<none>" for no body
    std::string content_type;
    std::string content_length;
  };
  // An empty string body and a missing body both announce length 0 on the methods that normally
  // carry one, but DELETE and GET without a body announce nothing. The form is written in name
  // order, not in the order given, and its empty list vanishes: a=1 (3), b=x+y%26z (9) and
  // list=first (10) with two separators make 24 bytes.
  const std::vector<Case> cases = {
      {"json null", Post("https://h/x", {}, Body::Json("null")), "null",
       "application/json; charset=utf-8", "4"},
      {"json on delete", Delete("https://h/x", {}, Body::Json("{}")), "{}",
       "application/json; charset=utf-8", "2"},
      {"string", Put("https://h/x", {}, Body::String("raw bytes")), "raw bytes", "<absent>", "9"},
      {"empty string", Patch("https://h/x", {}, Body::String("")), "", "<absent>", "0"},
      {"post without body", Post("https://h/x", {}, std::nullopt), "<none>", "<absent>", "0"},
      {"put without body", Put("https://h/x", {}, std::nullopt), "<none>", "<absent>", "0"},
      {"delete without body", Delete("https://h/x", {}, std::nullopt), "<none>", "<absent>",
       "<absent>"},
      {"get", Get("https://h/x", {}), "<none>", "<absent>", "<absent>"},
      {"url-encoded form",
       Post("https://h/x", {},
            Body::Form({{"b", "x y&z"},
                        {"a", int64_t{1}},
                        {"list", apihelper::StringList{{"first", "second"}}},
                        {"empty", apihelper::StringList{}}})),
       "a=1&b=x+y%26z&list=first", "application/x-www-form-urlencoded", "24"},
  };
  for (const Case& c : cases) {
    auto wire = EncodeRequest(c.request);
    // Must stop the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(wire.has_value()) << c.name;
    // The marker tells an absent body from an empty one, which the length header alone cannot do
    // for POST, PUT and PATCH.
    EXPECT_EQ(wire->body.value_or("<none>"), c.body) << c.name;
    EXPECT_EQ(HeaderOf(*wire, "Content-Type"), c.content_type) << c.name;
    EXPECT_EQ(HeaderOf(*wire, "Content-Length"), c.content_length) << c.name;
  }
}

// The quotes in the note's value stay as they are: escaping applies to names, which sit inside a
// quoted string, and not to data.
TEST(EncodeRequestTest, FormWithFileFieldIsMultipart) {
  auto wire = EncodeRequest(
      Post("https://h/x", {}, Body::Form({{"[file]", "FILEDATA"}, {"note", "hi \"you\""}})));
  ASSERT_TRUE(wire.has_value());
  const std::string type = HeaderOf(*wire, "Content-Type");
  ASSERT_THAT(type, StartsWith("multipart/form-data; boundary="));
  // The boundary differs from run to run, so it is read back from the header. The first '=' is the
  // one after "boundary".
  const std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(*wire->body,
            "--" + boundary +
                "\r\n"
                "Content-Disposition: form-data; name=\"file\"; filename=\"file_encode\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n"
                "FILEDATA\r\n"
                "--" +
                boundary +
                "\r\n"
                "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
                "hi \"you\"\r\n"
                "--" +
                boundary + "--\r\n");
  EXPECT_EQ(HeaderOf(*wire, "Content-Length"), std::to_string(wire->body->size()));
}

// A boundary must be random, or it could occur in a field: without random
// bytes the request is refused, not sent with a fixed boundary.
TEST(EncodeRequestTest, FormWithFileFieldFailsWithoutRandomBytes) {
  // Static because OpenSSL keeps the pointer rather than a copy of the table. Returning 0 from
  // bytes makes RAND_bytes fail, which reaches the caller as the error checked below.
  static RAND_METHOD failing = {};
  failing.bytes = [](unsigned char*, int) { return 0; };
  failing.status = [] { return 0; };
  const RAND_METHOD* saved = RAND_get_rand_method();
  ASSERT_EQ(RAND_set_rand_method(&failing), 1);
  auto wire = EncodeRequest(Post("https://h/x", {}, Body::Form({{"[file]", "FILEDATA"}})));
  // Restored before the assertions, since a failing ASSERT leaves the test at once and would leave
  // later tests without random bytes.
  RAND_set_rand_method(saved);
  ASSERT_FALSE(wire.has_value());
  EXPECT_EQ(wire.error().text(), "cannot make a multipart boundary: the random generator failed");
}

TEST(ResponseTest, BodyReadsRawBodyAndCopiesKeepPadding) {
  HttpAnswer answer;
  answer.status = 200;
  answer.body = "abc";
  // Two spellings of one name must end up under a single key, with the values in the order they
  // arrived.
  answer.headers = {{"content-type", "a"}, {"X-MULTI", "1"}, {"x-multi", "2"}};
  Response original = NewBinaryResponse(std::move(answer));
  EXPECT_EQ(original.Body, "abc");
  EXPECT_GE(original.RawBody.capacity(), original.RawBody.size() + kBodyPadding);
  EXPECT_EQ(original.Headers.at("X-Multi"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(original.Headers.at("Content-Type"), (std::vector<std::string>{"a"}));

  Response copy = original;
  // Changing the original after the copy shows that the copy owns its bytes.
  original.RawBody = "changed";
  EXPECT_EQ(copy.Body, "abc");
  // Body is a reference to the object's own RawBody. A copy that bound it to the source's string
  // would read the wrong bytes, or freed ones once the source is gone.
  EXPECT_EQ(&copy.Body, &copy.RawBody);
  EXPECT_GE(copy.RawBody.capacity(), copy.RawBody.size() + kBodyPadding);

  Response moved = std::move(copy);
  EXPECT_EQ(moved.Body, "abc");
  EXPECT_EQ(&moved.Body, &moved.RawBody);
  EXPECT_GE(moved.RawBody.capacity(), moved.RawBody.size() + kBodyPadding);

  // Assignment cannot rebind the reference, so it has to replace the contents of RawBody and
  // provide the padding again; a plain string copy need not keep spare capacity.
  copy = moved;
  EXPECT_EQ(copy.Body, "abc");
  EXPECT_GE(copy.RawBody.capacity(), copy.RawBody.size() + kBodyPadding);
}

// The two removed headers describe the packed bytes: 25 is not the length of "plain", which has 5.
// Content-Type describes the unpacked content too, so it stays.
TEST(ResponseTest, UnpackedAnswerLosesPackingHeaders) {
  HttpAnswer answer;
  answer.body = "plain";
  answer.unpacked = true;
  answer.headers = {
      {"Content-Encoding", "gzip"}, {"Content-Length", "25"}, {"Content-Type", "text/plain"}};
  Response response = NewBinaryResponse(std::move(answer));
  EXPECT_EQ(response.Headers.count("Content-Encoding"), 0u);
  EXPECT_EQ(response.Headers.count("Content-Length"), 0u);
  EXPECT_EQ(response.Headers.count("Content-Type"), 1u);
}

}  // namespace
}  // namespace unirest
