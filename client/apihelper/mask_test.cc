/*
 * Checks MaskSecrets from both sides: a secret must vanish in each encoding tried here, and the
 * text around it must survive unchanged. Some tables spell out the encoded text by hand. The
 * widest test instead builds it with the client's own AppendJsonString and QueryEscape, so it also
 * fails when one of those writers starts to emit something the masker cannot read back. The last
 * test feeds near misses and broken escapes, which must come back as they went in.
 */
#include "apihelper/mask.h"

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "absl/strings/str_replace.h"
#include "apihelper/json_writer.h"
#include "apihelper/url.h"
#include "gtest/gtest.h"

namespace apihelper {
namespace {

TEST(MaskSecretsTest, MasksAsWrittenAndAsJsonEscaped) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> secrets;
    std::string want;
  };
  // Plain secrets such as "hunter2" read the same through each form the masker tries, so one
  // occurrence yields several identical spans that must fold into one mask. In "longer first" the
  // shorter secret is listed first on purpose: "pass" covers bytes 4 to 8 inside "old-pass" at 0
  // to 8, and the result must not depend on the list order. In the last case " pw " masks the
  // blanks too, while its trimmed form finds the bare "pw" at the end.
  const std::vector<Case> cases = {
      {"every occurrence", "pw hunter2 and hunter2", {"hunter2"}, "pw ******** and ********"},
      {"empty secrets mask nothing", "plain text", {"", ""}, "plain text"},
      {"longer first", "old-pass then pass", {"pass", "old-pass"}, "******** then ********"},
      {"inside a JSON string", R"({"cert":"a\nb\"c"})", {"a\nb\"c"}, R"({"cert":"********"})"},
      {"escaped by either rule",
       R"({"sent":"p\bw<1","echo":"p\u0008w\u003c1"})",
       {"p\bw<1"},
       R"({"sent":"********","echo":"********"})"},
      {"a token beside its type",
       "Authorization: Bearer tok-1",
       {"tok-1"},
       "Authorization: Bearer ********"},
      {"a secret equal to the mask", "********", {"********"}, "********"},
      {"quoted without its closing line break",
       R"({"m":"bad caCertificate=-----BEGIN-----\nMII\n-----END-----"})",
       {"-----BEGIN-----\nMII\n-----END-----\n"},
       R"({"m":"bad caCertificate=********"})"},
      {"quoted without surrounding blanks",
       "user ' pw ' refused: pw",
       {" pw "},
       "user '********' refused: ********"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MaskSecrets(c.text, c.secrets), c.want);
  }
}

// Gives the inside of the JSON literal without its two quotes, so calls can be nested to get a
// string escaped twice: a quote becomes \" after one call and \\\" after two.
std::string Json(std::string_view s, JsonEscaping rule) {
  std::string quoted;
  AppendJsonString(&quoted, s, rule);
  return quoted.substr(1, quoted.size() - 2);
}

// Each secret echoed in each form an answer or a log line may carry it in
// must leave no trace, and the text around it must stay as it was.
TEST(MaskSecretsTest, MasksEveryFormOfEverySecret) {
  // Each secret stresses a different part of the decoding, and none begins or ends with a blank or
  // line break, so a match here does not rest on the trimmed variant.
  const std::vector<std::string> secrets = {
      "vc\"pw\\back",  // quote and backslash
      "a/b%c+d e",     // slash, percent, plus, blank
      "ctl\x01\x1f\x7f"
      "end",                                      // control characters
      "p\xc3\xa4ss\xe2\x82\xac\xf0\x9f\x98\x80",  // non-ASCII, one beyond the first plane
      "<html&js>\xe2\x80\xa8",                    // what the HTML-safe rule escapes
  };
  constexpr JsonEscaping kStd = JsonEscaping::kStandard;
  constexpr JsonEscaping kHtml = JsonEscaping::kHtmlSafe;
  struct Form {
    const char* name;
    // Each lambda has a type of its own; std::function lets them share one table.
    std::function<std::string(const std::string&)> echo;
  };
  const std::vector<Form> forms = {
      {"as written", [](const std::string& s) { return s; }},
      {"JSON, standard", [&](const std::string& s) { return Json(s, kStd); }},
      {"JSON, HTML-safe", [&](const std::string& s) { return Json(s, kHtml); }},
      {"JSON twice, standard", [&](const std::string& s) { return Json(Json(s, kStd), kStd); }},
      {"JSON twice, HTML-safe", [&](const std::string& s) { return Json(Json(s, kHtml), kHtml); }},
      {"JSON twice, HTML-safe in standard",
       [&](const std::string& s) { return Json(Json(s, kHtml), kStd); }},
      {"JSON twice, standard in HTML-safe",
       [&](const std::string& s) { return Json(Json(s, kStd), kHtml); }},
      {"URL, blank as +", [](const std::string& s) { return QueryEscape(s); }},
      {"URL, blank as %20",
       [](const std::string& s) {
         // QueryEscape writes a literal plus as %2B, so each "+" left in its output stands for a
         // blank and can be replaced: "d e" goes from "d+e" to "d%20e".
         return absl::StrReplaceAll(QueryEscape(s), {{"+", "%20"}});
       }},
      {"URL, lower-case hex",
       [](const std::string& s) {
         std::string out = QueryEscape(s);
         for (size_t i = 0; i < out.size(); ++i) {
           // QueryEscape writes a literal percent as %25, so a "%" here has two hex digits after
           // it and i + 2 stays in range. Only those digits are lowered; other letters belong to
           // the secret, which is matched by case.
           if (out[i] == '%') {
             out[i + 1] = static_cast<char>(std::tolower(out[i + 1]));
             out[i + 2] = static_cast<char>(std::tolower(out[i + 2]));
           }
         }
         return out;
       }},
      {"URL inside JSON", [&](const std::string& s) { return Json(QueryEscape(s), kHtml); }},
  };
  for (const std::string& secret : secrets) {
    for (const Form& form : forms) {
      const std::string echoed = form.echo(secret);
      SCOPED_TRACE(std::string(form.name) + ": " + echoed);
      // The braces touch the echoed secret on both sides, so a span one byte too short or too long
      // changes the result.
      EXPECT_EQ(MaskSecrets("refused {" + echoed + "} (400)", {secret}),
                "refused {********} (400)");
    }
  }
}

// Forms other JSON writers use: every character as a \u escape (in either
// letter case, with surrogate pairs), and "\/".
TEST(MaskSecretsTest, MasksJsonEscapesOfAnyWriter) {
  struct Case {
    const char* name;
    std::string text;
    std::string secret;
  };
  const std::vector<Case> cases = {
      {"\\u escapes, upper and lower case", R"(pw=\u0070\u00E4\u00e4)", "p\xc3\xa4\xc3\xa4"},
      {"a surrogate pair", R"(pw=x\ud83d\ude00)", "x\xf0\x9f\x98\x80"},
      {"escaped slash", R"(pw=a\/b)", "a/b"},
      {"escaped slash, twice", R"(pw=a\\\/b)", "a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MaskSecrets(c.text, {c.secret}), "pw=********");
  }
}

TEST(MaskSecretsTest, LeavesTextsWithoutTheSecretAsTheyAre) {
  const std::vector<std::string> texts = {
      "Response status code: 500, Response: {\"message\":\"busy\"} ",
      R"(half an escape \u00 and \ud83d alone, a bare % and %zz)",
      "hunter",
      "hunter3",
      "h%75nte",
      "\\hunter"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(MaskSecrets(text, {"hunter2"}), text);
  }
}

}  // namespace
}  // namespace apihelper
