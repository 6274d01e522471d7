/*
 * Runs the logger for real and compares what comes out: either the bytes that reach fd 2, caught
 * through a pipe, or the lines handed to a sink installed for the test. The sink and fd 2 belong
 * to the whole process, so a test that changes them puts them back before it ends. The host's
 * level rules are checked from a plain table, with no output involved.
 */
#include "tfplugin/log.h"

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tfplugin {
namespace {

// Points fd 2 at a pipe for the lifetime of the object and collects what
// arrives on a reader thread.
class StderrCapture {
 public:
  StderrCapture() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // fd 2 is saved before dup2 replaces it. Once fds[1] is closed, fd 2 is the pipe's only write
    // end, so restoring it in Finish is what gives the reader its end of file.
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    read_fd_ = fds[0];
    // Drains the pipe while the test still writes: the concurrent test sends 16,000,800 bytes
    // before it calls Finish, and its writers would block for good on a full pipe.
    reader_ = std::thread([this] {
      char buf[65536];
      ssize_t n;
      while ((n = ::read(read_fd_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(n));
    });
  }
  // Restores fd 2 and returns everything written meanwhile.
  std::string Finish() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    // Returns once read reports end of file; only then may out_, which has no lock, be read here.
    reader_.join();
    ::close(read_fd_);
    return out_;
  }

 private:
  int saved_ = -1;
  int read_fd_ = -1;
  // Joined only in Finish, so each capture must reach it: destroying a joinable std::thread
  // terminates the process.
  std::thread reader_;
  std::string out_;
};

TEST(LogLineTest, WritesTheLineAsIsWithNewlineAndNoTimestamp) {
  StderrCapture cap;
  LogLine("[INFO] Authenticate with Trelvane cluster");
  Logf("[ERROR] %s: %d", "code", 42);
  EXPECT_EQ(cap.Finish(), "[INFO] Authenticate with Trelvane cluster\n[ERROR] code: 42\n");
}

// Lines longer than the pipe's atomic-write size would interleave without
// the single locked write.
TEST(LogLineTest, ConcurrentLongLinesArriveWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 100;
  constexpr size_t kLen = 20000;
  StderrCapture cap;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread repeats its own letter, 'a' to 'h', so a line mixed from two threads holds a
      // second letter.
      const std::string line(kLen, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) LogLine(line);
    });
  }
  for (auto& th : threads) th.join();
  const std::string out = cap.Finish();

  std::vector<int> per_thread(kThreads, 0);
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    ASSERT_NE(nl, std::string::npos) << "trailing partial line";
    std::string line = out.substr(pos, nl - pos);
    ASSERT_EQ(line.size(), kLen);
    ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "interleaved line";
    per_thread[line[0] - 'a']++;
    pos = nl + 1;
  }
  // Whole lines alone would not show a lost or repeated one; the count for each letter does.
  EXPECT_THAT(per_thread, ::testing::Each(kLines));
}

TEST(LogLineTest, SinkReceivesLinesInsteadOfStderr) {
  std::vector<std::string> got;
  SetLogSinkForTesting(
      [](std::string_view line, void* ctx) {
        static_cast<std::vector<std::string>*>(ctx)->emplace_back(line);
      },
      &got);
  StderrCapture cap;
  LogLine("[INFO] one");
  Logf("%s", "two");
  std::string stderr_text = cap.Finish();
  // The sink holds a pointer to the local `got`, so it is removed before `got` goes away.
  SetLogSinkForTesting(nullptr, nullptr);
  EXPECT_THAT(got, ::testing::ElementsAre("[INFO] one", "two"));
  EXPECT_EQ(stderr_text, "");
}

// Whatever a line holds, it reaches the host as that one line, in valid
// UTF-8: a name from the cluster cannot forge a line of another level.
TEST(LogLineTest, WritesOneLineOfValidUtf8WithoutControlCharacters) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\x9b31m"
  // would not end at 9b. U+009B (c2 9b) is one character and gives one blank, CR LF gives two, and
  // U+00A0 (c2 a0), just past the C1 controls, stays.
  const struct {
    const char* name;
    std::string line;
    std::string want;
  } kCases[] = {
      {"line break", "[INFO] source vc01\n[ERROR] injected by the cluster",
       "[INFO] source vc01 [ERROR] injected by the cluster"},
      {"carriage return", "[INFO] a\r\n[WARN] b\r", "[INFO] a  [WARN] b "},
      {"terminal escapes",
       "name \x1b[2J\x1b]0;t\x07 \xc2\x9b"
       "31m \x7f",
       "name  [2J ]0;t   31m  "},
      {"invalid UTF-8", "cluster busy \x9b\xff", "cluster busy \xef\xbf\xbd\xef\xbf\xbd"},
      {"ISO-8859-1",
       "r\xe9"
       "essayez",
       "r\xef\xbf\xbd"
       "essayez"},
      {"cut sequence at the end", "caf\xc3", "caf\xef\xbf\xbd"},
      {"tab and valid text stay", "[INFO] a\tb caf\xc3\xa9 \xe2\x82\xac \xc2\xa0",
       "[INFO] a\tb caf\xc3\xa9 \xe2\x82\xac \xc2\xa0"},
  };
  std::vector<std::string> got;
  SetLogSinkForTesting(
      [](std::string_view line, void* ctx) {
        static_cast<std::vector<std::string>*>(ctx)->emplace_back(line);
      },
      &got);
  for (const auto& c : kCases) LogLine(c.line);
  // Comes before the ASSERT below, which may leave the test early with `got` destroyed.
  SetLogSinkForTesting(nullptr, nullptr);
  ASSERT_EQ(got.size(), std::size(kCases));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_EQ(got[i], kCases[i].want);
  }

  StderrCapture cap;
  LogLine(kCases[0].line);
  EXPECT_EQ(cap.Finish(), kCases[0].want + "\n");
}

TEST(HostLogsTraceTest, FollowsTheHostsLevelRules) {
  const struct {
    const char* provider;  // TF_LOG_PROVIDER
    const char* log;       // TF_LOG
    bool want;
  } kCases[] = {
      {"", "", false},           {"", "TRACE", true}, {"", "trace", true},
      {"", "JSON", true},        {"", "1", true},  // not a level: the host logs everything
      {"", "DEBUG", false},      {"", "info", false}, {"", "WARN", false},
      {"", "ERROR", false},      {"", "off", false},  {"TRACE", "", true},
      {"TRACE", "ERROR", true},  // the provider's own level wins
      {"DEBUG", "TRACE", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("TF_LOG_PROVIDER=") + c.provider + " TF_LOG=" + c.log);
    EXPECT_EQ(HostLogsTrace(c.provider, c.log), c.want);
  }
}

}  // namespace
}  // namespace tfplugin
