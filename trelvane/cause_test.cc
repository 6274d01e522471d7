// The detail of "Failed to authenticate with Trelvane" says why the token
// request failed, in a sentence and without a secret: against loopback HTTPS
// servers on 127.0.21.3-127.0.21.8 and 127.43.0.1-127.43.0.2 (the latter also
// named as IPv6 addresses); and the sentences for failures a test
// cannot bring about quickly (time-outs), from the client's texts.
#include "trelvane/cause.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/https_server.h"
#include "trelvane/callback.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testkit::LogCapture;
using tests::support::HttpsServer;
using tests::support::Reply;

constexpr char kTokenPath[] = "/quarnservices/api/v1/public/accessTokens";
// Looked for in the detail and the log line of each row, and quoted back by the echoing server.
constexpr char kPassword[] = "pw-Secr3t";

TEST(AuthenticationFailureTest, TheDetailSaysWhyWithoutSecrets) {
  HttpsServer refusing("127.0.21.3");
  refusing.Handle(
      "POST", kTokenPath,
      Reply::Json(R"({"errorCode":"kUnauthorized","message":"Invalid username or password"})",
                  401));
  ASSERT_TRUE(refusing.Start());
  HttpsServer echoing("127.0.21.4");
  // A server that quotes the refused request back, password included.
  echoing.Handle("POST", kTokenPath,
                 Reply::Json(R"({"message":"cannot sign in admin with \"pw-Secr3t\""})", 500));
  ASSERT_TRUE(echoing.Start());
  HttpsServer untrusted("127.0.21.5", {.trusted = false, .dns_names = {}});
  // The reply would be a success, so the row can fail only because the certificate is refused
  // before the request is answered.
  untrusted.Handle("POST", kTokenPath, Reply::Json("{}", 201));
  ASSERT_TRUE(untrusted.Start());
  HttpsServer hostile("127.0.21.8");
  // Terminal control sequences must not reach Terraform's output.
  hostile.Handle("POST", kTokenPath,
                 Reply::Json(R"({"message":"\u001b[2J\u001b]0;owned\u0007down"})", 500));
  // ESC and BEL each become one blank in the detail, and the harmless rest stays: hence " [2J
  // ]0;owned down" in the table below.
  ASSERT_TRUE(hostile.Start());
  // Its certificate names 127.43.0.2, not the IPv6 address the client asks for.
  HttpsServer mapped("127.43.0.2");
  // As with the untrusted server, a 201 is on offer, so the failure has to come from the
  // comparison of the address with the certificate.
  mapped.Handle("POST", kTokenPath, Reply::Json("{}", 201));
  ASSERT_TRUE(mapped.Start());
  HttpsServer plain("127.0.21.7");
  plain.Handle("POST", kTokenPath, Reply::Text("<html>Service Unavailable</html>", 503));
  ASSERT_TRUE(plain.Start());

  struct Case {
    const char* name;
    std::string vip;
    std::string want_detail;  // exact, or the beginning when want_prefix
    bool want_prefix = false;
  };
  const std::vector<Case> cases = {
      {"token refused", "127.0.21.3",
       "the cluster at 127.0.21.3 answered 401: Invalid username or password"},
      {"answer echoes the password", "127.0.21.4",
       R"(the cluster at 127.0.21.4 answered 500: cannot sign in admin with "********")"},
      {"an answer that is no JSON", "127.0.21.7",
       "the cluster at 127.0.21.7 answered 503: <html>Service Unavailable</html>"},
      {"an answer with control sequences", "127.0.21.8",
       "the cluster at 127.0.21.8 answered 500:  [2J ]0;owned down"},
      {"nothing listens", "127.0.21.6", "could not connect to 127.0.21.6:443: connection refused"},
      // An IPv6 address is reached, bare or in brackets, and named as URLs
      // write it (not escaped).
      {"nothing listens, bare IPv6", "::ffff:127.43.0.1",
       "could not connect to [::ffff:127.43.0.1]:443: connection refused"},
      {"nothing listens, IPv6 in brackets", "[::ffff:127.43.0.1]",
       "could not connect to [::ffff:127.43.0.1]:443: connection refused"},
      {"reached by a bare IPv6 address", "::ffff:127.43.0.2",
       "the certificate of the cluster at [::ffff:127.43.0.2] is not issued for that address (",
       true},
      {"untrusted certificate", "127.0.21.5",
       "the certificate of the cluster at 127.0.21.5 is not trusted (", true},
      {"no address", "",
       "no cluster address is set (cluster_vip in the provider block, or TRELVANE_IP)"},
      {"not an address", "10.0.0.1/x", R"(the cluster address "10.0.0.1/x" is not a host name)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const tfplugin::Meta meta(Config{.clusterVip = c.vip,
                                     .clusterUsername = "admin",
                                     .clusterPassword = kPassword,
                                     .clusterDomain = "LOCAL"});
    auto client = AuthenticatedClient(meta);
    // Each row must fail, including those whose server would answer 201. ASSERT, because the lines
    // below read client.error().
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().summary, "Failed to authenticate with Trelvane");
    if (c.want_prefix) {
      EXPECT_THAT(client.error().detail, StartsWith(c.want_detail));
    } else {
      EXPECT_EQ(client.error().detail, c.want_detail);
    }
    // Checked in addition to the exact comparison, since the rows that compare only a prefix would
    // not notice a password further on.
    EXPECT_THAT(client.error().detail, Not(HasSubstr(kPassword)));
    // The log keeps the client's own text, masked the same way.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], Not(HasSubstr(kPassword)));
  }
}

// DescribeCause gets the client's texts directly, so no server is involved and a 300-second
// time-out takes no time to test.
TEST(DescribeCauseTest, ClientTextsBecomeSentences) {
  // Has the shape DescribeCause splits: method, quoted URL, colon and blank. Each row that adds a
  // failure text to it therefore goes through TransportCause.
  const std::string url = R"(POST "https://10.2.3.4/quarnservices/api/v1/public/accessTokens": )";
  struct Case {
    std::string text;
    std::string want;
  };
  // Time-outs are spelled out, "2s" as "2 seconds", whereas the stalled row keeps "60s" because
  // its text is passed on as it stands. The host that cannot be resolved is named without port
  // 8443, since the name is taken from the client's words and not from the URL. The last row has
  // no quoted URL and matches nothing, so it is returned unchanged.
  const std::vector<Case> cases = {
      {url + "TLS handshake timed out after 2s",
       "the cluster at 10.2.3.4 did not complete the TLS handshake within 2 seconds"},
      {url + "timed out awaiting the answer's headers after 300s",
       "the cluster at 10.2.3.4 did not answer within 300 seconds"},
      {url + "the answer stalled: less than 1 KiB of it arrived in 60s (17 bytes in all)",
       "the answer of the cluster at 10.2.3.4 stalled: less than 1 KiB of it arrived in 60s (17 "
       "bytes in all)"},
      {url + "the request was cancelled before its answer was complete",
       "Terraform asked the provider to stop, so its request to the cluster at 10.2.3.4 was given "
       "up"},
      {url + "SSL: no alternative certificate subject name matches target host name '10.2.3.4'",
       "the certificate of the cluster at 10.2.3.4 is not issued for that address (SSL: no "
       "alternative certificate subject name matches target host name '10.2.3.4')"},
      {R"(GET "https://c1.example:8443/x": Could not resolve host: c1.example)",
       "could not resolve the host name c1.example"},
      {"json: cannot decode string into member clusterId of CreateClusterResult",
       "the cluster at 10.2.3.4 sent an answer that could not be read (json: cannot decode string "
       "into member clusterId of CreateClusterResult)"},
      {"The parameter 'body' is a required parameter and cannot be nil.",
       "The parameter 'body' is a required parameter and cannot be nil."},
  };
  // The address passed here appears in the sentences only where the text holds no URL, as in the
  // "json: " row; the others take the host from their URL.
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeCause(apihelper::Error(c.text), "10.2.3.4"), c.want) << c.text;
  }
  // With status 0 neither the "Error" text nor an empty answer is shown; the sentence says only
  // that no status came.
  EXPECT_EQ(DescribeCause(apihelper::NewAPIError(0, "Error", ""), "10.2.3.4"),
            "the cluster at 10.2.3.4 answered without a status");
}

}  // namespace
}  // namespace trelvane
