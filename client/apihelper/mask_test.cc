/*
 * Runs MaskSecrets over a table of texts and secrets and compares the whole output, so a remainder
 * of a secret left behind fails a case just as a mask in the wrong place does.
 */
#include "apihelper/mask.h"

#include <string>
#include <vector>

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
  // "longer first" lists "pass" before "old-pass" on purpose: masked in the given order, the text
  // would keep "old-" in front of the mask. The secret that equals the mask shows that the search
  // resumes behind the inserted text; resuming at its start would never end.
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

}  // namespace
}  // namespace apihelper
