// The callback prologue against loopback HTTPS servers (127.0.0.81-127.0.0.82, 127.0.0.93)
// and the poll loop on the virtual clock.
#include "trelvane/callback.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "tests/support/https_server.h"
#include "tests/support/test_ca.h"
#include "tfplugin/log.h"
#include "tfplugin/resource_data.h"
#include "tfplugin/schema.h"
#include "tfplugin/testkit/fake_clock.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane {
namespace {

using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testkit::LogCapture;

// PollUntil runs on a FakeClock, so the 7200-second budgets cost no real waiting. Each row pins
// the end reason, the number of checks and the exact sleeps together, because a loop can get one
// of them right and still poll too often or wait too long.
TEST(PollUntilTest, BudgetAndSleeps) {
  struct Case {
    const char* name;
    int64_t budget;
    int done_at;  // check number that reports done; 0: never
    // Zero means that no stop is scheduled; a positive number is handed to StopAfterSleeps below.
    int stop_after_sleeps;
    PollEnd want_end;
    int want_checks;
    std::vector<seconds> want_sleeps;
  };
  // The 60-second row fixes the order of steps: check, sleep 30, check, sleep 30, and then the
  // budget is spent without a third check. With 45 seconds, one sleep leaves 15 over, which still
  // buys a second check and a full 30-second sleep.
  const std::vector<Case> cases = {
      {"no budget sends no check", 0, 1, 0, PollEnd::kBudgetSpent, 0, {}},
      {"negative budget sends no check", -60, 1, 0, PollEnd::kBudgetSpent, 0, {}},
      {"done at once does not sleep", 7200, 1, 0, PollEnd::kDone, 1, {}},
      {"done at the third check", 7200, 3, 0, PollEnd::kDone, 3, {seconds(30), seconds(30)}},
      {"one minute: two checks, each followed by a sleep",
       60,
       0,
       0,
       PollEnd::kBudgetSpent,
       2,
       {seconds(30), seconds(30)}},
      {"a budget that is no multiple of the interval rounds up",
       45,
       0,
       0,
       PollEnd::kBudgetSpent,
       2,
       {seconds(30), seconds(30)}},
      {"stop during a sleep ends the wait",
       7200,
       0,
       2,
       PollEnd::kStopped,
       2,
       {seconds(30), seconds(30)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clock and override are rebuilt for each row, so recorded sleeps and a pending stop do not
    // leak into the next one. The override is declared after the clock and is therefore destroyed
    // first, while the clock it points to still exists.
    tfplugin::FakeClock clock;
    tfplugin::ScopedClockForTesting use(&clock);
    if (c.stop_after_sleeps > 0) clock.StopAfterSleeps(c.stop_after_sleeps);
    int checks = 0;
    // The count is raised before the comparison, so the first call compares 1. That makes done_at
    // 1 mean "done at once", and done_at 0 can never match.
    PollEnd end = PollUntil({.budget_seconds = c.budget}, [&] { return ++checks == c.done_at; });
    EXPECT_EQ(end, c.want_end);
    EXPECT_EQ(checks, c.want_checks);
    // The table is written in whole seconds, so the recorded durations are brought to that unit
    // before the two lists are compared.
    std::vector<seconds> slept;
    for (auto d : clock.Sleeps()) slept.push_back(std::chrono::duration_cast<seconds>(d));
    EXPECT_EQ(slept, c.want_sleeps);
  }
}

// A stop that is already pending does not suppress the first check, so work that has finished can
// still be reported as done. The predicate would turn true only at its sixth call, so kStopped
// after one call shows that the stop ended the loop.
TEST(PollUntilTest, StopRequestedBeforeTheWaitAllowsOneCheck) {
  tfplugin::FakeClock clock;
  tfplugin::ScopedClockForTesting use(&clock);
  clock.RequestStop();
  int checks = 0;
  EXPECT_EQ(PollUntil({.budget_seconds = 7200}, [&] { return ++checks > 5; }), PollEnd::kStopped);
  EXPECT_EQ(checks, 1);
}

// The reason in parentheses depends on both the end and the budget. 7200 seconds read as 120
// minutes, 60 as a singular minute, and a budget of 0 gets its own wording instead of "after 0
// minutes". An interrupted wait names Terraform and leaves the time out.
TEST(WarnWaitGaveUpTest, SaysWhatWasWaitedForAndForHowLong) {
  struct Case {
    const char* name;
    PollEnd end;
    int64_t budget_seconds;
    std::string want_summary;  // empty: no warning, no line
  };
  const Case cases[] = {
      {"finished", PollEnd::kDone, 7200, ""},
      {"budget spent", PollEnd::kBudgetSpent, 7200,
       "Stopped waiting for the run of \"nightly\" to finish (after 120 minutes)"},
      {"one minute", PollEnd::kBudgetSpent, 60,
       "Stopped waiting for the run of \"nightly\" to finish (after 1 minute)"},
      {"stopped", PollEnd::kStopped, 7200,
       "Stopped waiting for the run of \"nightly\" to finish (interrupted by Terraform)"},
      {"no budget", PollEnd::kBudgetSpent, 0,
       "Stopped waiting for the run of \"nightly\" to finish (at once, as operation_timeout "
       "allows no wait)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    tfplugin::CallbackResult result;
    WarnWaitGaveUp(result, c.end, "the run of \"nightly\" to finish", c.budget_seconds);
    // Giving up on a wait is a warning and never turns the result into an error; this holds for
    // each row, including the interrupted one.
    EXPECT_TRUE(result.ok());
    if (c.want_summary.empty()) {
      EXPECT_THAT(result.warnings(), IsEmpty());
      EXPECT_THAT(log.lines(), IsEmpty());
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below index element 0 and would read past the
    // end of an empty list.
    ASSERT_EQ(result.warnings().size(), 1u);
    EXPECT_EQ(result.warnings()[0].summary, c.want_summary);
    EXPECT_THAT(result.warnings()[0].detail, HasSubstr("may still be going on"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], ::testing::StartsWith("[WARN] Stopped waiting for the run of"));
  }
}

// Minutes are multiplied by 60 and negative input is clamped to 0. INT64_MAX minutes times 60 does
// not fit in 64 bits, so the multiplication has to be bounded; a wrapped, negative budget would
// make PollUntil return without a single check.
TEST(BudgetSecondsTest, MinutesToSeconds) {
  EXPECT_EQ(BudgetSeconds(120), 7200);
  EXPECT_EQ(BudgetSeconds(0), 0);
  EXPECT_EQ(BudgetSeconds(-5), 0);
  EXPECT_GT(BudgetSeconds(INT64_MAX), 0);  // no overflow into a negative budget
}

// Both occurrences are replaced, not just the first. The mask has eight asterisks although
// "hunter2" has seven characters, so it does not give away the length of the secret. The second
// call shows that the list of secrets may be left out.
TEST(LogErrorTextTest, MasksSecrets) {
  LogCapture log;
  LogErrorText("bad password hunter2 for hunter2", {"hunter2", ""});
  LogErrorText("plain text");
  EXPECT_THAT(log.lines(), ElementsAre("bad password ******** for ********", "plain text"));
}

TEST(LogCallbackErrorTest,
     MasksTheClusterPasswordAndEverySensitiveAttributeAsWrittenAndJsonEscaped) {
  const tfplugin::Schema schema = {
      {"id", tfplugin::Attribute::String().Optional().Computed()},
      {"password", tfplugin::Attribute::String().Required().Sensitive()},
      {"ca_certificate", tfplugin::Attribute::String().Optional().Sensitive()},
      {"endpoint", tfplugin::Attribute::String().Required()},
  };
  const tfplugin::Type type = tfplugin::BlockType(schema);
  // The line breaks and the quote matter: in JSON they are written as \n and \", so the
  // certificate in the echoed body differs from the attribute's value. Masking only the value as
  // written would miss it.
  const std::string cert = "-----BEGIN CERTIFICATE-----\nMIIB\"x\n-----END CERTIFICATE-----";
  tfplugin::Value prior =
      tfplugin::Value::ObjectOf(type, {{"password", tfplugin::Value::String("old-vc-pass")}});
  tfplugin::Value planned =
      tfplugin::Value::ObjectOf(type, {{"password", tfplugin::Value::String("vc-pass")},
                                       {"ca_certificate", tfplugin::Value::String(cert)},
                                       {"endpoint", tfplugin::Value::String("vc01")}});
  // The two states hold different passwords, so the secrets have to be collected from both. A
  // cluster may still quote "old-vc-pass" while the plan already says "vc-pass".
  tfplugin::ResourceDataImpl d(schema, prior, planned);
  const tfplugin::Meta meta = Config{.clusterVip = "1.2.3.4",
                                     .clusterUsername = "admin",
                                     .clusterPassword = "cluster-pass",
                                     .clusterDomain = "LOCAL"};

  LogCapture log;
  // The cluster echoes the request body: the certificate arrives JSON-escaped.
  LogCallbackError(
      R"(Response status code: 400, Response: {"password":"vc-pass","old":"old-vc-pass","caCertificate":)"
      R"("-----BEGIN CERTIFICATE-----\nMIIB\"x\n-----END CERTIFICATE-----","login":"cluster-pass","endpoint":"vc01"} )",
      d, meta);
  // This text holds no secret, so the expected line shows the effect of the tag alone: "[ERROR] "
  // in front of the text.
  LogCallbackError("refused", d, meta, /*tagged=*/true);
  // "vc01" stays readable because endpoint is not marked Sensitive. "cluster-pass" is masked
  // although no attribute holds it; it comes from the provider configuration in meta.
  EXPECT_THAT(
      log.lines(),
      ElementsAre(R"(Response status code: 400, Response: {"password":"********","old":"********",)"
                  R"("caCertificate":"********","login":"********","endpoint":"vc01"} )",
                  "[ERROR] refused"));
}

TEST(FailedCallTest, LogsTheCauseAndReturnsItMaskedAndCutAsTheDetail) {
  const tfplugin::Schema schema = {
      {"id", tfplugin::Attribute::String().Optional().Computed()},
      {"password", tfplugin::Attribute::String().Required().Sensitive()},
  };
  const tfplugin::Type type = tfplugin::BlockType(schema);
  tfplugin::Value state =
      tfplugin::Value::ObjectOf(type, {{"password", tfplugin::Value::String("vc-pass")}});
  // Prior and planned are the same value here, so the attribute's secret is "vc-pass" on both
  // sides; the other secret in the answer comes from meta.
  tfplugin::ResourceDataImpl d(schema, state, state);
  const tfplugin::Meta meta = Config{.clusterVip = "1.2.3.4",
                                     .clusterUsername = "admin",
                                     .clusterPassword = "cluster-pass",
                                     .clusterDomain = "LOCAL"};

  LogCapture log;
  // The line break between the two members of the answer has to become a blank in the detail as
  // well as in the log, so that each stays on one line.
  tfplugin::CallbackError e =
      FailedCall("Failed to register",
                 apihelper::NewAPIError(500, "HTTP Response Not OK",
                                        "{\"p\":\"vc-pass\",\n\"q\":\"cluster-pass\"}"),
                 d, meta);
  EXPECT_EQ(e.summary, "Failed to register");
  // The log keeps the client's own text; the detail says it in a sentence.
  EXPECT_EQ(e.detail, R"(the cluster at 1.2.3.4 answered 500: {"p":"********", "q":"********"})");
  EXPECT_THAT(
      log.lines(),
      ElementsAre(R"(Response status code: 500, Response: {"p":"********", "q":"********"} )"));

  // This text carries no status and no quoted URL, so there is no sentence to build from it, and
  // the detail shows only the effect of the cut.
  const std::string huge(100000, 'x');
  e = FailedCall("Failed to register", apihelper::Error(huge), d, meta, /*tagged=*/true);
  // The 40 bytes leave room for the note after the cut text; "(100000 bytes in all)" itself takes
  // 21 of them.
  EXPECT_LE(e.detail.size(), kMaxDetailBytes + 40);
  EXPECT_THAT(e.detail, ::testing::EndsWith("(100000 bytes in all)"));
}

// The log keeps the client's raw text, where a body that quotes the request
// inside its own JSON message carries each secret escaped twice; the detail
// reads the message, escaped once. Both must mask, also where a long text is
// cut right in the middle of a secret's form.
TEST(FailedCallTest, TheLogMasksEveryFormTheDetailMasks) {
  const tfplugin::Schema schema = {
      {"id", tfplugin::Attribute::String().Optional().Computed()},
      {"password", tfplugin::Attribute::String().Required().Sensitive()},
  };
  const tfplugin::Type type = tfplugin::BlockType(schema);
  // A quote and a backslash are the characters whose spelling changes with each level of JSON
  // escaping. Escaped once, the password reads vc\"pw\\back; escaped twice, it reads
  // vc\\\"pw\\\\back. Each form has to be masked in its own right.
  tfplugin::Value state =
      tfplugin::Value::ObjectOf(type, {{"password", tfplugin::Value::String("vc\"pw\\back")}});
  tfplugin::ResourceDataImpl d(schema, state, state);
  const tfplugin::Meta meta = Config{.clusterVip = "1.2.3.4",
                                     .clusterUsername = "admin",
                                     .clusterPassword = "Clu\"sterPW",
                                     .clusterDomain = "LOCAL"};
  const std::string nested =
      R"({"message":"refused {\"password\":\"vc\\\"pw\\\\back\",\"login\":\"Clu\\\"sterPW\"}"})";
  // Sends one body through FailedCall and checks the log line and the detail alike. Pass false for
  // mask_shown when the cut may fall before or inside the mask: then only the absence of the
  // secrets can be demanded, not the presence of the asterisks.
  const auto expect_masked = [&](const std::string& body, bool mask_shown) {
    LogCapture log;
    tfplugin::CallbackError e = FailedCall(
        "Failed to register", apihelper::Error(apihelper::NewAPIError(400, "", body)), d, meta);
    // A failed ASSERT returns from this lambda only; the remaining bodies are still tried.
    ASSERT_EQ(log.lines().size(), 1u);
    for (const std::string& shown : {log.lines()[0], e.detail}) {
      if (mask_shown) {
        EXPECT_THAT(shown, HasSubstr("********"));
      }
      // The pieces are the runs of letters around the escaped characters, so a secret that is
      // masked only in part, or cut in two, is still found whatever its escaping.
      for (const char* piece : {"Clu", "sterPW", "vc", "back"}) {
        EXPECT_THAT(shown, Not(HasSubstr(piece))) << shown;
      }
    }
  };
  {
    SCOPED_TRACE("quoted request");
    expect_masked(nested, true);
  }
  {
    SCOPED_TRACE("URL-encoded");
    // In a URL the quote becomes %22 and the backslash %5C, a form that JSON escaping does not
    // produce and that needs masking of its own.
    expect_masked(R"({"message":"GET /x?password=vc%22pw%5Cback&login=Clu%22sterPW"})", true);
  }
  // The twice-escaped form at every place across the log's cut, and the once
  // escaped one across the detail's.
  const size_t before_vc =
      std::string_view("Response status code: 400, Response: ").size() + nested.find("vc");
  // The padding moves the "vc" of the twice-escaped password to byte `at` of the log line. That
  // form is 16 bytes long, so the loop starts where the secret ends exactly at the cut, passes
  // through each split of it, and ends with the secret starting just past the cut.
  for (size_t at = kMaxLoggedErrorBytes - 16; at < kMaxLoggedErrorBytes + 2; ++at) {
    SCOPED_TRACE(absl::StrCat("log's cut, secret at ", at));
    expect_masked(std::string(at - before_vc, 'x') + nested, false);
  }
  for (size_t at = kMaxDetailBytes - 80; at < kMaxDetailBytes + 2; ++at) {
    SCOPED_TRACE(absl::StrCat("detail's cut, secret at ", at));
    expect_masked(
        R"({"message":")" + std::string(at - 49, 'x') + R"(\"password\":\"vc\\\"pw\\\\back\"}"})",
        false);
  }
}

TEST(LogErrorTextTest, KeepsHostileAnswersToOneBoundedLine) {
  LogCapture log;
  // Each control character becomes one blank instead of being dropped: \r\n leaves two blanks
  // after <html>, the single \n leaves one before </html>.
  LogErrorText("Response status code: 500, Response: <html>\r\n<body>down</body>\n</html> ");
  // A 1 MiB answer whose cut falls inside a two-byte character.
  std::string huge =
      "Response status code: 500, Response: " + std::string(kMaxLoggedErrorBytes - 38, 'x') +
      "\xC3\xA9" + std::string(1 << 20, 'y');
  // The prefix is 37 bytes long, so with kMaxLoggedErrorBytes - 38 fillers the byte \xC3 is the
  // last one within the limit and \xA9 the first one past it. A cut that counts bytes alone would
  // separate them.
  LogErrorText(huge);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0],
            "Response status code: 500, Response: <html>  <body>down</body> </html> ");
  const std::string& cut = log.lines()[1];
  // The limit applies to the text that is kept; the 64 bytes allow for the note about the full
  // length.
  EXPECT_LE(cut.size(), kMaxLoggedErrorBytes + 64);
  EXPECT_THAT(cut, HasSubstr(absl::StrCat("... (", huge.size(), " bytes in all)")));
  EXPECT_EQ(cut.find("\xC3 "), std::string::npos) << "a UTF-8 sequence was split";
}

// A control that takes fewer bytes on the line than in the text (a C1
// control is two bytes, its blank one) must not hide the cut of a long text:
// the line still notes the full length and never ends in half a character.
TEST(LogErrorTextTest, NotesTheCutOfALongTextWhoseControlsShrink) {
  const std::string nel = "\xC2\x85";  // NEXT LINE, a C1 control
  // std::string(n, c) repeats a single byte only, and the pieces here are two bytes long.
  const auto times = [](const std::string& piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  // In the second row, kMaxLoggedErrorBytes + 1 controls are twice that many bytes of text but
  // only one byte more than the limit once blanked. In the third, the controls fill the limit as
  // text yet only half of it as blanks, so two-byte characters lie at the cut.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"one C1 control", nel + std::string(100000, 'x')},
      {"C1 controls only", times(nel, kMaxLoggedErrorBytes + 1)},
      {"C1 controls, then two-byte characters",
       times(nel, kMaxLoggedErrorBytes / 2) + times("\xC3\xA9", kMaxLoggedErrorBytes)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    LogErrorText(c.text);
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string& line = log.lines()[0];
    EXPECT_LE(line.size(), kMaxLoggedErrorBytes + 64);
    // The note counts the bytes of the text as it was passed in, not those of the shortened line.
    EXPECT_THAT(line, ::testing::EndsWith(absl::StrCat("... (", c.text.size(), " bytes in all)")));
    // These three bytes are U+FFFD, the character commonly put in place of a broken UTF-8
    // sequence.
    EXPECT_THAT(line, Not(HasSubstr("\xEF\xBF\xBD"))) << "a character was split";
  }
}

constexpr char kTokenPath[] = "/quarnservices/api/v1/public/accessTokens";

// User name and domain are fixed because a test below compares the whole body of the token
// request.
Config ConfigFor(const std::string& ip, const std::string& password) {
  return Config{.clusterVip = ip,
                .clusterUsername = "admin",
                .clusterPassword = password,
                .clusterDomain = "LOCAL"};
}

TEST(AuthenticatedClientTest, BuildsAnAuthorizedClient) {
  tests::support::HttpsServer server("127.0.0.81");
  server.Handle("POST", kTokenPath,
                tests::support::Reply::Json(
                    R"({"accessToken":"tok","tokenType":"Bearer","privileges":[]})", 201));
  // Replies are registered before the server starts, so no request can arrive ahead of its answer.
  ASSERT_TRUE(server.Start());
  LogCapture log;

  auto client = AuthenticatedClient(tfplugin::Meta(ConfigFor("127.0.0.81", "pw")));
  ASSERT_TRUE(client.has_value()) << ::testing::PrintToString(log.lines());
  ASSERT_NE((*client)->Configuration()->AccessToken(), nullptr);
  EXPECT_EQ((*client)->Configuration()->AccessToken()->AccessToken.value_or(""), "tok");
  EXPECT_THAT(log.lines(), IsEmpty());
  // Nothing but AuthenticatedClient has run by now, so the one request shows that the token is
  // fetched there, once, and not at the first use of the client.
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].body, R"({"domain":"LOCAL","password":"pw","username":"admin"})");
}

// The token appears in no attribute and not in the configuration; it exists only after the cluster
// has answered. LogCallbackError gets just d and the same meta, so AuthenticatedClient must have
// made the token known for masking.
TEST(AuthenticatedClientTest, TheClientsTokenIsMaskedInLaterErrorTexts) {
  tests::support::HttpsServer server("127.0.0.93");
  server.Handle(
      "POST", kTokenPath,
      tests::support::Reply::Json(R"({"accessToken":"tok-7f3a9c","tokenType":"Bearer"})", 201));
  ASSERT_TRUE(server.Start());
  const tfplugin::Meta meta(ConfigFor("127.0.0.93", "pw"));
  auto client = AuthenticatedClient(meta);
  ASSERT_TRUE(client.has_value());

  const tfplugin::Schema schema = {{"id", tfplugin::Attribute::String().Optional().Computed()}};
  // The schema has no sensitive attribute and both states are default values, so d contributes no
  // secret and cannot be the reason for the mask.
  tfplugin::ResourceDataImpl d(schema, tfplugin::Value(), tfplugin::Value());
  LogCapture log;
  // An answer that echoes the request's headers.
  LogCallbackError(R"(Response status code: 400, Response: {"authorization":"Bearer tok-7f3a9c"} )",
                   d, meta);
  EXPECT_THAT(
      log.lines(),
      ElementsAre(R"(Response status code: 400, Response: {"authorization":"Bearer ********"} )"));
}

TEST(AuthenticatedClientTest, FailureLogsTheCauseAndReturnsTheFixedSentence) {
  tests::support::HttpsServer server("127.0.0.82");
  // An answer that echoes the password must not carry it into the log.
  server.Handle("POST", kTokenPath,
                tests::support::Reply::Json(R"({"message":"bad password s3cret"})", 401));
  ASSERT_TRUE(server.Start());
  // The client's own text with the echoed password masked; the tagged row expects the same text
  // behind "[ERROR] ".
  const std::string refused =
      R"(Response status code: 401, Response: {"message":"bad password ********"} )";

  struct Case {
    const char* name;
    tfplugin::Meta meta;
    PrologueOptions options;
    std::vector<std::string> want_lines;
  };
  // The first two rows differ in their options only: announce adds a line before the request, and
  // tag_failure marks the failure. A Meta that was never configured ends in the same text as an
  // empty address, so callers get an ordinary error for it.
  const std::vector<Case> cases = {
      {"refused token request", tfplugin::Meta(ConfigFor("127.0.0.82", "s3cret")), {}, {refused}},
      {"tagged and announced",
       tfplugin::Meta(ConfigFor("127.0.0.82", "s3cret")),
       {.announce = true, .tag_failure = true},
       {"[INFO] Authenticate with Trelvane cluster", "[ERROR] " + refused}},
      {"empty address", tfplugin::Meta(ConfigFor("", "s3cret")), {}, {"Invalid Url format."}},
      {"provider never configured", tfplugin::Meta(), {}, {"Invalid Url format."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto client = AuthenticatedClient(c.meta, c.options);
    ASSERT_FALSE(client.has_value());
    // The summary is the same whatever went wrong; the rows are told apart by what they log.
    EXPECT_EQ(client.error().summary, "Failed to authenticate with Trelvane");
    EXPECT_EQ(log.lines(), c.want_lines);
  }
}

}  // namespace
}  // namespace trelvane
