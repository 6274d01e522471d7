// Exchanges with in-process HTTPS servers on 127.0.0.10 - 127.0.0.29: every
// test uses addresses of its own so that tests can run in parallel.
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/https_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_ca.h"
#include "unirest/unirest.h"

namespace unirest {
namespace {

using apihelper::Value;
using ::testing::HasSubstr;
using tests::support::HttpsServer;
using tests::support::RecordedRequest;
using tests::support::Reply;
using tests::support::ScopedEnv;

using Seconds = std::chrono::duration<double>;

// Each case sends one request to a server that answers any path and compares what the server
// recorded. The absent lists matter as much as the present ones: libcurl by itself adds Accept to
// requests and Expect to large uploads, and both must be held back unless the caller sets them.
TEST(TransportTest, SendsOnlyTheHeadersAPlainClientSends) {
  HttpsServer server("127.0.0.10");
  server.SetFallback([](const RecordedRequest&) { return Reply::Json(R"({"ok":true})"); });
  ASSERT_TRUE(server.Start());

  struct Case {
    std::string name;
    Request request;
    std::string method;
    std::string body;
    std::vector<std::pair<std::string, std::string>> present;  // header -> value
    // Must not arrive at all, not even blank. X-Empty is listed for the post although its request
    // sets it: a header given an empty value is dropped.
    std::vector<std::string> absent;
  };
  // The bodies pin down the lengths: null is 4 bytes, raw is 3, and the patch is two brackets
  // around 2 << 20 spaces, 2097152 + 2 = 2097154 bytes. The spaces must arrive untouched, so JSON
  // is sent as given and not reformatted. A JSON body brings its Content-Type along, a plain
  // string brings none.
  const std::vector<Case> cases = {
      {"get without headers",
       Get(server.Url("/g?b=2&a=1"), {}),
       "GET",
       "",
       {{"Host", "127.0.0.10"}, {"Accept-Encoding", "gzip"}},
       {"User-Agent", "Accept", "Content-Type", "Content-Length", "Expect", "Cookie",
        "Authorization"}},
      {"post of a nil record",
       Post(server.Url("/p"),
            {{"user-agent", "UA/1"},
             {"accept", "application/json"},
             {"x-empty", ""},
             {"authorization", "Bearer t"}},
            Body::Json("null")),
       "POST",
       "null",
       {{"User-Agent", "UA/1"},
        {"Accept", "application/json"},
        {"Content-Type", "application/json; charset=utf-8"},
        {"Content-Length", "4"},
        {"Authorization", "Bearer t"}},
       {"X-Empty", "Expect"}},
      {"put of a string",
       Put(server.Url("/s"), {}, Body::String("raw")),
       "PUT",
       "raw",
       {{"Content-Length", "3"}},
       {"Content-Type", "Expect"}},
      {"large patch",
       Patch(server.Url("/l"), {}, Body::Json("[" + std::string(2 << 20, ' ') + "]")),
       "PATCH",
       "[" + std::string(2 << 20, ' ') + "]",
       {{"Content-Length", std::to_string((2 << 20) + 2)}},
       {"Expect"}},
      {"delete without body",
       Delete(server.Url("/d"), {}, std::nullopt),
       "DELETE",
       "",
       {},
       {"Content-Length", "Content-Type"}},
  };
  for (const Case& c : cases) {
    // Forgets the requests of the case before, so that the count of 1 and the first recorded
    // request below belong to this case.
    server.ClearRequests();
    auto response = AsString(c.request, false);
    // Has to be an ASSERT, as the next lines read the response; a failure here ends the whole
    // test, not just this case.
    ASSERT_TRUE(response.has_value()) << c.name << ": " << response.error().text();
    EXPECT_EQ(response->Code, 200) << c.name;
    EXPECT_EQ(response->Body, R"({"ok":true})") << c.name;
    // Exactly one request also means that nothing was retried, and it guards the access to the
    // first element.
    ASSERT_EQ(server.request_count(), 1u) << c.name;
    const RecordedRequest got = server.requests()[0];
    EXPECT_EQ(got.method, c.method) << c.name;
    EXPECT_EQ(got.body, c.body) << c.name;
    for (const auto& [name, value] : c.present)
      EXPECT_EQ(got.Header(name), value) << c.name << " " << name;
    for (const std::string& name : c.absent)
      EXPECT_FALSE(got.HasHeader(name)) << c.name << " " << name;
  }
  // The query goes out as written.
  auto response = AsString(Get(server.Url("/g?b=2&a=1&c=%2F"), {}), false);
  ASSERT_TRUE(response.has_value());
  // The key b stays ahead of a, and %2F is not decoded to a slash. The list still holds the delete
  // of the last case, hence back() and not the first element.
  EXPECT_EQ(server.requests().back().target, "/g?b=2&a=1&c=%2F");
}

// A status is part of the answer and not a failure: 404 and 500 must come back as values with
// their code and body, the same way as 200. The later checks look at how headers are merged and at
// the number of requests made.
TEST(TransportTest, AnswersComeBackWhateverTheirStatus) {
  HttpsServer server("127.0.0.11");
  Reply gz = Reply::Json(R"({"packed":"yes"})");
  // The client must hand back the unpacked text, and no Content-Encoding with it, since that
  // header would no longer describe the body.
  gz.gzip = true;
  server.Handle("GET", "/gzip", gz);
  // 24 << 20 is 25165824 bytes, enough that the body has to be put together from many reads.
  const std::string big(24 << 20, 'x');
  server.Handle("GET", "/big", Reply::Text(big));
  Reply headers = Reply::Text("nope", 404);
  // The two spellings differ only in case, so they must end up under the single key X-Trace, with
  // both values in the order they were sent.
  headers.headers = {{"x-trace", "a"}, {"X-TRACE", "b"}};
  server.Handle("GET", "/404", headers);
  server.Handle("GET", "/204", Reply::Status(204));
  server.Handle("GET", "/304", Reply::Status(304));
  // Carries a target like the other redirects, but 300 leaves the choice to the caller, so the
  // client must return it as it is.
  server.Handle("GET", "/300", Reply::Redirect(300, "/elsewhere"));
  server.Handle("GET", "/500", Reply::Text("broken", 500));
  ASSERT_TRUE(server.Start());

  struct Case {
    std::string path;
    int64_t code;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"/gzip", 200, R"({"packed":"yes"})"},
      {"/big", 200, big},
      {"/404", 404, "nope"},
      {"/204", 204, ""},
      {"/304", 304, ""},
      {"/300", 300, ""},
      {"/500", 500, "broken"},
  };
  for (const Case& c : cases) {
    auto response = AsString(Get(server.Url(c.path), {}), false);
    ASSERT_TRUE(response.has_value()) << c.path << ": " << response.error().text();
    EXPECT_EQ(response->Code, c.code) << c.path;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch, 24 MiB
    // each for /big; the message gives the size instead.
    EXPECT_TRUE(response->RawBody == c.body)
        << c.path << ": " << response->RawBody.size() << " bytes";
    // Every body must leave at least kBodyPadding allocated bytes after its end, and that includes
    // the empty ones of 204 and 304.
    EXPECT_GE(response->RawBody.capacity(), response->RawBody.size() + kBodyPadding) << c.path;
  }
  auto gzip = AsString(Get(server.Url("/gzip"), {}), false);
  ASSERT_TRUE(gzip.has_value());
  EXPECT_EQ(gzip->Headers.count("Content-Encoding"), 0u);
  EXPECT_EQ(gzip->Headers.at("Content-Type"), (std::vector<std::string>{"application/json"}));
  // The second request beyond the table. With 7 cases the server must have seen 7 + 2 = 9 in the
  // end; following the 300 would make it 10.
  auto not_found = AsString(Get(server.Url("/404"), {}), false);
  ASSERT_TRUE(not_found.has_value());
  EXPECT_EQ(not_found->Headers.at("X-Trace"), (std::vector<std::string>{"a", "b"}));
  // Only the redirect, not its target, was fetched for 300.
  EXPECT_EQ(server.requests().size(), cases.size() + 2);
}

// Two rule sets are checked in turn: which method and body a redirected request has, by status
// code, and whether Authorization goes along, by the host it is sent to. Custom headers such as
// X-Custom must survive every hop in both parts.
TEST(TransportTest, RedirectsFollowMethodBodyAndCredentialRules) {
  // Stands for three hosts at once: its address, api.test and sub.api.test. Redirects between the
  // two names therefore change the host without changing the server.
  HttpsServer home("127.0.0.12", {.dns_names = {"api.test", "sub.api.test"}});
  HttpsServer other("127.0.0.13");
  const std::string other_url = other.Url("/landed");
  home.SetFallback([](const RecordedRequest&) { return Reply::Json("home"); });
  other.SetFallback([](const RecordedRequest&) { return Reply::Json("other"); });
  for (int code : {301, 302, 303, 307, 308}) {
    // The POST redirects give a relative target and the PUT ones an absolute URL, so both forms of
    // Location are resolved.
    home.Handle("POST", "/r" + std::to_string(code), Reply::Redirect(code, "/landed"));
    home.Handle("PUT", "/r" + std::to_string(code),
                Reply::Redirect(code, "https://api.test/landed"));
  }
  home.Handle("GET", "/to-other", Reply::Redirect(302, other_url));
  home.Handle("GET", "/to-sub", Reply::Redirect(302, "https://sub.api.test/landed"));
  // Goes from api.test to the other server's /back and from there to api.test again, so three
  // requests are made in all.
  home.Handle("GET", "/away-and-back", Reply::Redirect(302, other.Url("/back")));
  other.Handle("GET", "/back", Reply::Redirect(302, "https://api.test/landed"));
  ASSERT_TRUE(home.Start());
  ASSERT_TRUE(other.Start());

  struct Case {
    std::string name;
    HttpMethod method;
    std::string path;
    std::string landed_method;
    std::string landed_body;
    std::string landed_content_type;  // "" when absent
  };
  // 301, 302 and 303 turn a POST into a GET without body or Content-Type; 307 and 308 repeat
  // method and body unchanged. The PUT rows show that 303 rewrites other methods as well, while
  // 308 keeps them.
  const std::vector<Case> cases = {
      {"301 post", HttpMethod::kPost, "/r301", "GET", "", ""},
      {"302 post", HttpMethod::kPost, "/r302", "GET", "", ""},
      {"303 post", HttpMethod::kPost, "/r303", "GET", "", ""},
      {"307 post", HttpMethod::kPost, "/r307", "POST", R"({"a":1})",
       "application/json; charset=utf-8"},
      {"308 post", HttpMethod::kPost, "/r308", "POST", R"({"a":1})",
       "application/json; charset=utf-8"},
      {"303 put", HttpMethod::kPut, "/r303", "GET", "", ""},
      {"308 put", HttpMethod::kPut, "/r308", "PUT", R"({"a":1})",
       "application/json; charset=utf-8"},
  };
  const apihelper::Params headers = {{"authorization", "Bearer secret"}, {"x-custom", "kept"}};
  for (const Case& c : cases) {
    home.ClearRequests();
    // The table holds only POST and PUT; a row with any other method would silently be sent as
    // PUT.
    Request request = c.method == HttpMethod::kPost
                          ? Post("https://api.test" + c.path, headers, Body::Json(R"({"a":1})"))
                          : Put("https://api.test" + c.path, headers, Body::Json(R"({"a":1})"));
    // Gives the name its address without DNS, where names under .test do not exist. The mapping
    // must hold for the second hop too, as the PUT redirects name api.test again.
    request.transport.host_addresses = {{"api.test", "127.0.0.12"}};
    auto response = AsString(request, false);
    ASSERT_TRUE(response.has_value()) << c.name << ": " << response.error().text();
    EXPECT_EQ(response->Body, "home") << c.name;
    const std::vector<RecordedRequest> got = home.requests();
    // The first request and the landing, no more; the checks below index the second one.
    ASSERT_EQ(got.size(), 2u) << c.name;
    EXPECT_EQ(got[1].path, "/landed") << c.name;
    EXPECT_EQ(got[1].method, c.landed_method) << c.name;
    EXPECT_EQ(got[1].body, c.landed_body) << c.name;
    // Where the body was dropped its Content-Type must go as well, or the GET would describe
    // content that it does not have.
    EXPECT_EQ(got[1].Header("Content-Type"), c.landed_content_type) << c.name;
    EXPECT_EQ(got[1].Header("X-Custom"), "kept") << c.name;
    // The landing is on the same host, so the credentials stay even where the method and body
    // changed.
    EXPECT_EQ(got[1].Header("Authorization"), "Bearer secret") << c.name;
  }

  struct AuthCase {
    std::string path;
    bool kept;
  };
  // Another host loses Authorization, and a subdomain of the first host keeps it. On the way away
  // and back the header stays lost: returning to api.test must not bring it back.
  for (const AuthCase& c :
       std::vector<AuthCase>{{"/to-other", false}, {"/to-sub", true}, {"/away-and-back", false}}) {
    home.ClearRequests();
    other.ClearRequests();
    Request request = Get("https://api.test" + c.path, headers);
    // Both names lead to the same address, so what is kept is decided by the host name and not by
    // the address connected to.
    request.transport.host_addresses = {{"api.test", "127.0.0.12"}, {"sub.api.test", "127.0.0.12"}};
    auto response = AsString(request, false);
    ASSERT_TRUE(response.has_value()) << c.path << ": " << response.error().text();
    // Puts home's requests first, and every case starts at home, so the first element is the
    // original request. Beyond it the order need not be that of the hops: for /away-and-back,
    // /landed comes before /back. That does no harm, as all hops share one expectation.
    std::vector<RecordedRequest> all = home.requests();
    for (const RecordedRequest& r : other.requests()) all.push_back(r);
    // Without at least one hop the loop below would check nothing and pass.
    ASSERT_GE(all.size(), 2u) << c.path;
    // Starts at 1 because the original request carries Authorization in every case.
    for (size_t i = 1; i < all.size(); ++i) {
      EXPECT_EQ(all[i].HasHeader("Authorization"), c.kept) << c.path << " hop to " << all[i].path;
      EXPECT_EQ(all[i].Header("X-Custom"), "kept") << c.path;
    }
  }
}

TEST(TransportTest, TenRedirectsAreFollowedAndTheEleventhFails) {
  HttpsServer server("127.0.0.14");
  // /chain/<left>: redirects to /chain/<left-1> until 0, which answers.
  server.SetFallback([](const RecordedRequest& r) {
    // For /chain/10 the last slash is at index 6, so the text from index 7 is 10.
    const int left = std::stoi(r.path.substr(r.path.rfind('/') + 1));
    if (left == 0) return Reply::Json("end");
    return Reply::Redirect(302, "/chain/" + std::to_string(left - 1));
  });
  ASSERT_TRUE(server.Start());

  auto ten = AsString(Get(server.Url("/chain/10"), {}), false);
  ASSERT_TRUE(ten.has_value()) << ten.error().text();
  EXPECT_EQ(ten->Body, "end");
  // The original request and ten redirects: /chain/10 down to /chain/0 makes 11.
  EXPECT_EQ(server.request_count(), 11u);

  server.ClearRequests();
  auto eleven = AsString(Get(server.Url("/chain/11"), {}), false);
  ASSERT_FALSE(eleven.has_value());
  EXPECT_THAT(eleven.error().text(), HasSubstr("stopped after 10 redirects"));
  // The server was asked for /chain/11 down to /chain/1, again 11 requests. The answer to /chain/1
  // is the eleventh redirect, which is not followed, so /chain/0 is never asked for.
  EXPECT_EQ(server.request_count(), 11u);
}

// The server accepts the connection but does not complete the handshake. The request sets no limit
// of its own, so this measures the default one.
TEST(TransportTest, TlsHandshakeTimesOutAfterTwoSeconds) {
  tests::support::StallingServer server("127.0.0.15");
  ASSERT_TRUE(server.Start());
  const auto start = std::chrono::steady_clock::now();
  auto response = AsString(Get("https://127.0.0.15/x", {}), false);
  const double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().text(), HasSubstr("TLS handshake timed out"));
  // The lower bound leaves a little room for timer rounding around 2 seconds, the upper one for a
  // busy machine. A single accepted connection shows that the handshake was not tried a second
  // time.
  EXPECT_GE(elapsed, 1.9);
  EXPECT_LT(elapsed, 4.0);
  EXPECT_EQ(server.accepted(), 1u);
}

// Two separate limits are at work: one on the wait for the headers, one on a body that stops
// arriving. Each gets its own request and its own error text.
TEST(TransportTest, SlowHeadersAndStalledBodiesTimeOut) {
  HttpsServer server("127.0.0.16");
  Reply slow = Reply::Json("late");
  // Far longer than any bound below, so only the client's own limit can end the request in time.
  slow.delay = std::chrono::minutes(10);
  server.Handle("POST", "/slow", slow);
  Reply stalled = Reply::Text(std::string(1000, 'b'));
  // The headers and 10 of the 1000 bytes go out first, so the wait for headers is already over and
  // only the progress check can notice the silence.
  stalled.stall_after_bytes = 10;
  server.Handle("GET", "/stalled", stalled);
  ASSERT_TRUE(server.Start());

  Request slow_request = Post(server.Url("/slow"), {}, Body::Json("{}"));
  slow_request.transport.response_header_timeout = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  auto response = AsString(slow_request, false);
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().text(), HasSubstr("timed out awaiting the answer's headers"));
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 3.0);

  Request stalled_request = Get(server.Url("/stalled"), {});
  // Limits the time without progress and not the whole transfer, which is why a stall after the
  // first bytes is what trips it.
  stalled_request.transport.progress_window = std::chrono::milliseconds(300);
  start = std::chrono::steady_clock::now();
  response = AsString(stalled_request, false);
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().text(), HasSubstr("stalled"));
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 3.0);
}

// Runs the same request under different settings of the two variables and of the skip flag. The
// failing cases must name the certificate as the reason, so a refused connection would not pass
// for a rejected one.
TEST(TransportTest, CertificatesAreVerifiedAgainstSystemAndEnvironmentRoots) {
  HttpsServer trusted("127.0.0.17");
  HttpsServer unknown("127.0.0.18", {.trusted = false, .dns_names = {}});
  trusted.Handle("GET", "/x", Reply::Json("ok"));
  unknown.Handle("GET", "/x", Reply::Json("ok"));
  ASSERT_TRUE(trusted.Start());
  ASSERT_TRUE(unknown.Start());
  // The table below keeps only pointers into this string and the two after it, so all three must
  // outlive the loop.
  const std::string ca_file = tests::support::TestCa::Trusted().cert_file();
  const std::string ca_dir = tests::support::TestCa::Trusted().WriteHashedDir();
  // The first entry does not exist; it must add nothing and not stop the search from reaching the
  // second.
  const std::string ca_dir_list = "/nonexistent:" + ca_dir;

  struct Case {
    std::string name;
    const HttpsServer* server;
    const char* cert_file;
    const char* cert_dir;
    bool skip_ssl;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"CA in SSL_CERT_FILE", &trusted, ca_file.c_str(), nullptr, false, true},
      {"CA in SSL_CERT_DIR", &trusted, nullptr, ca_dir.c_str(), false, true},
      {"CA in a later SSL_CERT_DIR entry", &trusted, nullptr, ca_dir_list.c_str(), false, true},
      {"CA not named", &trusted, nullptr, nullptr, false, false},
      {"CA not named, verification skipped", &trusted, nullptr, nullptr, true, true},
      {"unknown CA", &unknown, ca_file.c_str(), nullptr, false, false},
      {"unknown CA, verification skipped", &unknown, ca_file.c_str(), nullptr, true, true},
  };
  for (const Case& c : cases) {
    // Set anew for each case and in force only within the loop body. The shared store compares its
    // sources with the environment on every request, so each change here takes effect without a
    // restart.
    ScopedEnv file("SSL_CERT_FILE", c.cert_file);
    ScopedEnv dir("SSL_CERT_DIR", c.cert_dir);
    auto response = AsString(Get(c.server->Url("/x"), {}), c.skip_ssl);
    EXPECT_EQ(response.has_value(), c.ok)
        << c.name << ": " << (response ? "" : response.error().text());
    // Both conditions are needed: a case that should fail but succeeded has no error text to read.
    if (!c.ok && !response) {
      EXPECT_THAT(response.error().text(), HasSubstr("certificate")) << c.name;
    }
  }
}

TEST(TransportTest, TransportFailuresAreErrorsNotExceptions) {
  // Nothing listens on this address.
  auto refused = AsString(Get("https://127.0.0.19/x", {}), false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().text(), HasSubstr("127.0.0.19"));
  // The reason travels beside the text, which libcurl words vaguely.
  EXPECT_EQ(refused.error().os_error(), ECONNREFUSED);

  // The bracket of the IPv6 address is never closed, so the URL cannot be parsed; only the failure
  // is checked, not its wording.
  auto bad_url = AsString(Get("https://[::1/x", {}), false);
  EXPECT_FALSE(bad_url.has_value());

  // A line break in a value would start a new header line. Nothing listens at this address either,
  // so the text shows that the value is reported and not the refused connection.
  auto bad_header = AsString(Get("https://127.0.0.19/x", {{"x-bad", "a\nb"}}), false);
  ASSERT_FALSE(bad_header.has_value());
  EXPECT_THAT(bad_header.error().text(), HasSubstr("invalid header field value"));
}

}  // namespace
}  // namespace unirest
