// Serves one kind of bad answer of tests/support/bad_answers.h on port 443
// of an address, for measuring what a client does with it (see
// bench/answer_memory.sh):
//
//   bad_answer_server ADDRESS MODE BIG_BYTES CA_OUT READY_FILE [METHOD PATH JSON]...
//
// MODE names a row of BadAnswerModes() ("gzip bomb", "endless chunks", ...),
// BIG_BYTES its size. Each METHOD PATH JSON triple is answered well, with
// status 200 and that body. The certificate's CA goes to CA_OUT; READY_FILE
// is written once the server listens. Runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/bad_answers.h"
#include "tests/support/test_ca.h"

int main(int argc, char** argv) {
  if (argc < 6 || (argc - 6) % 3 != 0) {
    std::cerr << "usage: bad_answer_server ADDRESS MODE BIG_BYTES CA_OUT READY_FILE "
                 "[METHOD PATH JSON]...\n";
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  tests::support::BadAnswerOptions options;
  options.big_bytes = std::strtoull(argv[3], nullptr, 10);
  for (int i = 6; i + 2 < argc; i += 3) {
    options.good_answers[std::string(argv[i]) + " " + argv[i + 1]] = argv[i + 2];
  }
  tests::support::BadAnswerServer server(argv[1], options);
  server.Answer(argv[2]);
  std::ofstream(argv[4]) << tests::support::TestCa::Trusted().cert_pem();
  if (!server.Start()) return 1;
  if (std::string(argv[2]) == "gzip bomb") {
    std::cerr << "gzip bomb of " << options.big_bytes
              << " bytes unpacked: " << tests::support::GzipBomb(options.big_bytes).size()
              << " bytes on the wire\n";
  }
  std::ofstream(argv[5]) << server.Url() << "\n";
  int signal = 0;
  sigwait(&stop, &signal);
  server.Stop();
  return 0;
}
