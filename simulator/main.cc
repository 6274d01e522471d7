// trelvane-sim: serves a simulated cluster's management API over HTTPS until
// SIGINT or SIGTERM.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "simulator/server.h"

namespace {

// Goes to stderr after a bad option and to stdout for --help. The defaults named here are plain
// text, not taken from Options, so a change there has to be repeated by hand.
constexpr char kUsage[] =
    "usage: trelvane-sim [options]\n"
    "  --listen ADDR       loopback address to listen on (default 127.0.0.1)\n"
    "  --port N            port (default 443)\n"
    "  --seed FILE         initial state (default: the built-in seed)\n"
    "  --cert FILE --key FILE  server certificate and key (default: a throwaway CA)\n"
    "  --ca-out FILE       write the CA certificate to trust here (for SSL_CERT_FILE)\n"
    "  --ready-file FILE   write this file once the server is listening\n"
    "  --request-log FILE  append every API request to FILE as JSON lines\n"
    "  --log-secrets       keep tokens and passwords in the request log\n"
    "  --threads N         worker threads (default 64)\n"
    "Seed users without a password take the one in TRELVANE_SIM_PASSWORD.\n";

// Replaces the file's earlier content. A stream that failed to open ignores the write and stays
// failed, so the one test at the end covers opening too.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  simulator::Options opt;
  std::string seed_file, ca_out, ready_file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves the loop's own index past it, so a branch must call it
    // exactly once. For "--port 8443" i ends on 8443 and the loop goes on behind it. The next
    // argument is taken even if it looks like an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "trelvane-sim: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--listen") {
      opt.address = value();
    } else if (a == "--port") {
      // Text that is no number becomes 0, which the range check after the loop refuses.
      opt.port = std::atoi(value().c_str());
    } else if (a == "--seed") {
      seed_file = value();
    } else if (a == "--cert") {
      opt.cert_file = value();
    } else if (a == "--key") {
      opt.key_file = value();
    } else if (a == "--ca-out") {
      ca_out = value();
    } else if (a == "--ready-file") {
      ready_file = value();
    } else if (a == "--request-log") {
      opt.request_log_file = value();
    } else if (a == "--log-secrets") {
      opt.log_secrets = true;
    } else if (a == "--threads") {
      opt.threads = std::atoi(value().c_str());
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "trelvane-sim: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  // The two tests differ just when one file is given without the other.
  if (opt.cert_file.empty() != opt.key_file.empty()) {
    std::cerr << "trelvane-sim: --cert and --key go together\n";
    return 2;
  }
  if (opt.port <= 0 || opt.port > 65535) {
    std::cerr << "trelvane-sim: invalid --port\n";
    return 2;
  }
  if (!seed_file.empty()) {
    std::ifstream in(seed_file);
    if (!in) {
      std::cerr << "trelvane-sim: cannot read seed " << seed_file << "\n";
      return 2;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    opt.seed_text = ss.str();
  }

  // Every thread the server starts inherits this mask, so the signals reach
  // only the sigwait below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Has to come before Start: a thread created earlier would keep the signals unblocked, and their
  // default action would end the process without Stop. The sigwait below needs them blocked as
  // well.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  simulator::Simulator sim(opt);
  // Start hands back an error text on failure and nullopt on success. Failures that end the
  // program from here on exit with 1, bad options and an unreadable seed with 2.
  if (auto err = sim.Start()) {
    std::cerr << "trelvane-sim: " << *err << "\n";
    return 1;
  }
  // Written before the ready file, so whoever waits for that file finds the CA certificate in
  // place.
  if (!ca_out.empty() && !WriteFile(ca_out, sim.ca_pem())) {
    std::cerr << "trelvane-sim: cannot write " << ca_out << "\n";
    return 1;
  }
  if (std::getenv("TRELVANE_SIM_PASSWORD") == nullptr && seed_file.empty()) {
    std::cerr << "trelvane-sim: TRELVANE_SIM_PASSWORD is not set, so the built-in user "
                 "cannot log in\n";
  }
  std::cerr << "trelvane-sim listening on " << sim.url() << std::endl;
  // A failure here is reported but the server keeps running, unlike one with the CA file.
  if (!ready_file.empty() && !WriteFile(ready_file, sim.url() + "\n")) {
    std::cerr << "trelvane-sim: cannot write " << ready_file << "\n";
  }
  int sig = 0;
  // A signal that arrived during start-up has stayed pending and makes this return at once.
  sigwait(&signals, &sig);
  sim.Stop();
  std::cerr << "trelvane-sim stopped\n";
  return 0;
}
