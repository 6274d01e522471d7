// The request layer against every kind of bad answer of
// tests/support/bad_answers.h: each ends in an error that says what was
// wrong, soon, without holding more of the answer than its limit, or, for
// text that only the layers above can judge, returns it unchanged. Servers on
// 127.41.0.1 - 127.41.0.19.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/bad_answers.h"
#include "tests/support/https_server.h"
#include "unirest/unirest.h"

namespace unirest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tests::support::BadAnswerModes;
using tests::support::BadAnswerServer;
using tests::support::HttpsServer;
using tests::support::RecordedRequest;

using Seconds = std::chrono::duration<double>;
using std::string_literals::operator""s;

constexpr char kBody[] = R"({"password":"vc-secret"})";

// The knobs every case runs with: limits and windows small enough for a
// test, the rest as built in.
Transport SmallTransport() {
  Transport t;
  t.max_answer_bytes = size_t{1} << 20;
  t.answer_limit_note = "the limit in this test";
  t.progress_window = std::chrono::milliseconds(300);
  t.response_header_timeout = std::chrono::milliseconds(600);
  return t;
}

TEST(BadAnswersTest, EveryKindEndsInAnErrorThatSaysWhatWasWrong) {
  HttpsServer other("127.41.0.2");
  other.SetFallback([](const RecordedRequest&) { return tests::support::Reply::Json("{}"); });
  ASSERT_TRUE(other.Start());
  BadAnswerServer server("127.41.0.1", {.big_bytes = size_t{8} << 20,
                                        .drip_interval = std::chrono::milliseconds(20),
                                        .other_host = other.ip(),
                                        .echoed = {"vc-secret"}});
  ASSERT_TRUE(server.Start());

  struct Case {
    std::string mode;
    std::vector<std::string> want_error = {};  // substrings, in no order
    size_t want_requests = 1;                  // that the bad server read
    std::optional<size_t> limit = std::nullopt;
    size_t want_body_bytes = 0;  // when the case succeeds (want_error empty)
    // Or, for an answer the layer returns as it came: its status and
    // pieces of its body, byte for byte.
    int64_t want_status = 200;
    std::vector<std::string> want_body = {};
  };
  const std::vector<Case> cases = {
      {"oversized",
       {"the answer announces a body of 8388608 bytes, more than 1 MiB, the limit in this test; "
        "it was not read"}},
      {"oversized", {}, 1, size_t{16} << 20, size_t{8} << 20},
      {"length beyond any limit",
       {"the answer announces a body of 1099511627776 bytes, more than 1 MiB, the limit in this "
        "test; it was not read"}},
      {"length longer than the body", {"transfer closed with 990 bytes remaining to read"}},
      {"gzip bomb", {"the answer is larger than 1 MiB, the limit in this test"}},
      // The same bomb unpacks whole under a limit above it: the row above
      // is held to the limit, not refused as broken gzip.
      {"gzip bomb", {}, 1, size_t{16} << 20, size_t{8} << 20},
      {"bad gzip", {"unencoding"}},
      {"drip", {"the answer stalled: less than 1 KiB of it arrived in 300ms"}},
      // The headers count: they drip within their own time-out.
      {"dripping headers", {"the answer stalled: less than 1 KiB of it arrived in 300ms"}},
      {"endless chunks",
       {"the answer is larger than 1 MiB, the limit in this test; the rest was not read"}},
      {"never answers", {"timed out awaiting the answer's headers after 600ms"}},
      {"redirect to http",
       {R"(refused to follow a redirect (307) from https to "http://********@127.41.0.1/x")",
        "it would send the request without encryption"}},
      {"307 to another host",
       {R"(refused to follow a redirect (307) to "https://127.41.0.2/x")",
        "it would resend the request to another scheme, host or port"}},
      {"redirect loop", {"stopped after 10 redirects"}, 11},
      {"huge header", {"the answer's headers are larger than 64 KiB, the limit for them"}},
      {"many headers", {"the answer's headers are larger than 64 KiB, the limit for them"}},
      // Text is the layer above's to judge, repair and mask: it comes back
      // exactly as it was sent, bad bytes, controls, NULs and echoes alike.
      {.mode = "invalid UTF-8 in a body", .want_body = {"\"caf\xe9 \x9b\xff\""}},
      {.mode = "invalid UTF-8 in an error page",
       .want_status = 503,
       .want_body = {"cluster busy \x9b\xff, r\xe9"}},
      {.mode = "control characters",
       .want_status = 500,
       .want_body = {"busy\r\n[ERROR] injected", "\x1b[31m", "\xc2\x9b", "next\0end"s}},
      {.mode = "escaped control characters",
       .want_status = 500,
       .want_body = {R"(\u001b[31m red\u0007\u007f \u009b)"}},
      {.mode = "echoed secrets",
       .want_status = 400,
       .want_body = {"[vc-secret]", "Authorization: Bearer tok", kBody}},
      {.mode = "echoed secrets in JSON",
       .want_status = 400,
       .want_body = {R"({\"password\":\"vc-secret\"})"}},
  };
  // Every other bad answer that fails began with a status line that accepted
  // the request, so its error is marked accepted.
  const std::set<std::string> not_accepted = {"never answers", "redirect to http",
                                              "307 to another host", "redirect loop"};
  std::vector<std::string> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    covered.push_back(c.mode);
    server.Answer(c.mode);
    const size_t before = server.requests().size();
    Request request = Post(server.Url("/x"), {{"authorization", "Bearer tok"}}, Body::Json(kBody));
    request.transport = SmallTransport();
    if (c.limit) request.transport.max_answer_bytes = *c.limit;
    const auto start = std::chrono::steady_clock::now();
    auto answer = AsString(request, false);
    const double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(elapsed, 5.0);
    EXPECT_EQ(server.requests().size() - before, c.want_requests);
    if (c.want_error.empty()) {
      ASSERT_TRUE(answer.has_value()) << answer.error().text();
      EXPECT_EQ(answer->Code, c.want_status);
      if (c.want_body.empty()) {
        EXPECT_EQ(answer->RawBody.size(), c.want_body_bytes);
      }
      for (const std::string& want : c.want_body) EXPECT_THAT(answer->RawBody, HasSubstr(want));
      continue;
    }
    ASSERT_FALSE(answer.has_value());
    const std::string text = answer.error().text();
    EXPECT_THAT(text, HasSubstr(R"( "https://127.41.0.1/x": )"));
    for (const std::string& want : c.want_error) EXPECT_THAT(text, HasSubstr(want));
    EXPECT_THAT(text, Not(HasSubstr("hunter2")));
    EXPECT_EQ(answer.error().accepted(), !not_accepted.contains(c.mode));
  }
  // Nothing of the 307 reached the other host.
  EXPECT_EQ(other.request_count(), 0u);
  for (const auto& mode : BadAnswerModes()) {
    EXPECT_NE(std::find(covered.begin(), covered.end(), std::string(mode.name)), covered.end())
        << "no case for the bad answer \"" << mode.name << "\"";
  }
}

std::atomic<bool> cancel{false};
bool CancelRequested() { return cancel.load(); }

// Cancelling ends a request in flight at the next poll, and a request made
// afterwards sends nothing.
TEST(BadAnswersTest, CancelEndsRequestsInFlightAndAfter) {
  BadAnswerServer server("127.41.0.3",
                         {.on_bad_answer = [](const RecordedRequest&) { cancel.store(true); }});
  ASSERT_TRUE(server.Start());
  SetCancelCheck(&CancelRequested);
  struct Case {
    std::string mode;
    bool cancelled_first;
    std::string want_error;
    size_t want_requests;
  };
  const std::vector<Case> cases = {
      {"drip", false, "the request was cancelled before its answer was complete", 1},
      {"never answers", false, "the request was cancelled before its answer was complete", 1},
      {"drip", true, "the request was cancelled before it was sent", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    server.Answer(c.mode);
    cancel.store(c.cancelled_first);
    const size_t before = server.requests().size();
    const auto start = std::chrono::steady_clock::now();
    auto answer = AsString(Post(server.Url("/x"), {}, Body::Json(kBody)), false);
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 1.0);
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error().text(), HasSubstr(c.want_error));
    EXPECT_EQ(server.requests().size() - before, c.want_requests);
  }
  SetCancelCheck(nullptr);
}

}  // namespace
}  // namespace unirest
