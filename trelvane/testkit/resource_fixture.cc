/*
 * Runs the simulator over HTTPS for tests and turns its request log into plain records they can
 * compare. Start issues a certificate for the address, writes it and its key to temporary files,
 * and hands their paths to the simulator. It must run before Requests, which reads the simulator
 * it creates.
 */
#include "trelvane/testkit/resource_fixture.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

namespace trelvane::testkit {

// `cluster_json` is pasted in unquoted, so it must be a complete JSON value.
std::string Seed(std::string_view cluster_json, int form, int destroy) {
  return absl::StrFormat(
      R"({"cluster": %s, "users": [{"username": "admin", "password": "%s", "domain": "LOCAL"}],
          "settings": {"clusterFormQueries": %d, "clusterDestroyQueries": %d}})",
      cluster_json, kPassword, form, destroy);
}

bool SimCluster::Start(const std::string& seed) {
  auto issued = tests::support::TestCa::Trusted().Issue(ip_, {});
  simulator::Options options;
  options.address = ip_;
  options.seed_text = seed;
  options.cert_file = WritePem([&](FILE* f) { return PEM_write_X509(f, issued->cert); });
  options.key_file = WritePem([&](FILE* f) {
    // The null cipher leaves the key unencrypted, so it loads without a passphrase.
    return PEM_write_PrivateKey(f, issued->key, nullptr, nullptr, 0, nullptr, nullptr);
  });
  options.log_secrets = true;
  options.threads = threads_;
  sim_ = std::make_unique<simulator::Simulator>(options);
  if (auto err = sim_->Start()) {
    // ADD_FAILURE does not end the test, so the caller has to act on the false result.
    ADD_FAILURE() << "simulator on " << ip_ << ": " << *err;
    return false;
  }
  return true;
}

std::vector<Sent> SimCluster::Requests() const {
  std::vector<Sent> out;
  for (const simulator::bjson::value& e : sim_->requests().Entries()) {
    const simulator::bjson::object& o = e.as_object();
    std::string path(o.at("path").as_string());
    constexpr std::string_view kBase = "/quarnservices/api/v1";
    // "/quarnservices/api/v1/public/accessTokens" becomes "/public/accessTokens", the form Count
    // and Calls compare with; a path outside the base stays whole.
    if (path.starts_with(kBase)) path.erase(0, kBase.size());
    const simulator::bjson::value* body = o.if_contains("body");
    // A request logged without a body gets "", the same as one with an empty body.
    Sent sent{std::string(o.at("method").as_string()), path,
              body != nullptr ? std::string(body->as_string()) : ""};
    if (const simulator::bjson::value* query = o.if_contains("query")) {
      for (const simulator::bjson::value& pair : query->as_array()) {
        sent.query.emplace_back(pair.as_array().at(0).as_string(),
                                pair.as_array().at(1).as_string());
      }
    }
    out.push_back(std::move(sent));
  }
  return out;
}

std::string SimCluster::WritePem(const std::function<int(FILE*)>& write) {
  char path[] = "/tmp/trelvane-sim-cluster-XXXXXX.pem";
  // The 4 is the length of ".pem", which mkstemps keeps while it replaces the X's and leaves the
  // real name in `path`.
  int fd = mkstemps(path, 4);
  EXPECT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  EXPECT_EQ(write(f), 1);
  // Closing flushes the PEM text to disk before the path is handed out; the destructor removes the
  // files listed here.
  fclose(f);
  files_.emplace_back(path);
  return path;
}

}  // namespace trelvane::testkit
