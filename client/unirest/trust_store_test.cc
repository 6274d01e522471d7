// The shared store of trusted roots and where its roots come from, through
// requests to in-process HTTPS servers on 127.0.17.1 - 127.0.17.9.
#include "unirest/trust_store.h"

#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/https_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_ca.h"
#include "unirest/unirest.h"

namespace unirest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tests::support::HttpsServer;
using tests::support::Reply;
using tests::support::ScopedEnv;
using tests::support::TestCa;

// A file of its own under /tmp, removed with the object.
class TempFile {
 public:
  // mkstemps fills in the six X characters, keeps the last 4 characters (.pem) as a suffix and
  // creates the file, so every object gets a path of its own. The descriptor is closed at once
  // because Write opens the file by its path.
  explicit TempFile(const std::string& text) {
    char path[] = "/tmp/trelvane-trust-XXXXXX.pem";
    const int fd = mkstemps(path, 4);
    // EXPECT and not ASSERT, because a fatal assertion returns from its function in a way that a
    // constructor does not allow.
    EXPECT_GE(fd, 0);
    close(fd);
    path_ = path;
    Write(text);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Replaces the contents but keeps the path. The shared store compares paths only, so a rewrite
  // alone does not make it build again.
  void Write(const std::string& text) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// May be called on a success too: it then gives an empty string, where asking for the error would
// not be allowed.
std::string Text(const apihelper::Result<Response>& r) { return r ? "" : r.error().text(); }

// Lets 64 threads ask for a store that does not exist yet and counts the builds. The one that gets
// the lock first builds; the others wait for it and then find a store with matching sources.
TEST(TrustStoreTest, BuiltOnceForAnyNumberOfConcurrentRequests) {
  HttpsServer server("127.0.17.1");
  server.Handle("GET", "/x", Reply::Json("ok"));
  ASSERT_TRUE(server.Start());
  // A path no earlier test of this process trusted, so the store is new.
  TempFile ca(TestCa::Trusted().cert_pem());
  ScopedEnv file("SSL_CERT_FILE", ca.path().c_str());
  // Keeps a value from the surrounding environment out of the test, so that the file is the only
  // source that it sets.
  ScopedEnv dir("SSL_CERT_DIR", nullptr);
  // The counter covers the whole process, earlier tests included, so only the difference from here
  // means anything.
  const int64_t builds = TrustStoreBuilds();

  constexpr int kRequests = 64;
  // Holds every thread until all 64 have arrived, so that their requests begin together and really
  // compete for the first build.
  std::latch start(kRequests);
  // Sized up front with one slot per thread: no two threads write the same element and nothing is
  // reallocated, so no lock is needed. The results are checked on the main thread after the joins.
  std::vector<std::string> errors(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    // The index is copied because the loop goes on changing it; the rest is captured by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      Request request = Get(server.Url("/x"), {});
      // The server answers a few connections at a time; waiting in its queue
      // must not count as a stalled handshake.
      request.transport.tls_handshake_timeout = std::chrono::minutes(1);
      start.arrive_and_wait();
      auto response = AsString(request, false);
      errors[i] = response ? "" : response.error().text();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kRequests; ++i) EXPECT_EQ(errors[i], "") << "request " << i;
  EXPECT_EQ(server.request_count(), static_cast<size_t>(kRequests));
  // One build for 64 requests. A count of more than one would mean that the lock did not cover
  // both the check and the build.
  EXPECT_EQ(TrustStoreBuilds(), builds + 1);

  auto later = AsString(Get(server.Url("/x"), {}), false);
  EXPECT_TRUE(later.has_value()) << Text(later);
  EXPECT_EQ(TrustStoreBuilds(), builds + 1);
}

// Each unusable file must fail a checked request before anything is sent, with a reason that tells
// the cases apart but quotes nothing from the file. A request that skips the check must still
// succeed under the same setting.
TEST(TrustStoreTest, UnusableTrustFileFailsEveryCheckedRequest) {
  HttpsServer server("127.0.17.2");
  server.Handle("GET", "/x", Reply::Json("ok"));
  ASSERT_TRUE(server.Start());
  const std::string url = server.Url("/x");
  // Words that must never reach an error text.
  const std::string marker = "MARKER-7f3a";
  TempFile bad_pem("-----BEGIN CERTIFICATE-----\n" + marker +
                   "not base64!\n-----END CERTIFICATE-----\n");
  // The length 3 is given because the text starts with a zero byte; taken as a C string it would
  // be empty.
  TempFile bytes(std::string("\x00\x01\xfe", 3) + marker + "\xff\n");
  TempFile empty("");
  // An array and not a string literal, since mkdtemp writes the final name into it.
  char dir[] = "/tmp/trelvane-trust-dir-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);

  struct Case {
    std::string name;
    std::string path;
    std::string reason;
  };
  // The reasons are tested for in a fixed order: a path that cannot be looked up or read gives the
  // system's message, then a directory is named as such, and whatever is left counts as a file
  // without a certificate. That is why an empty file and binary garbage share one text.
  const std::vector<Case> cases = {
      {"certificate garbled", bad_pem.path(), "it holds no certificate in PEM form"},
      {"binary garbage", bytes.path(), "it holds no certificate in PEM form"},
      {"empty", empty.path(), "it holds no certificate in PEM form"},
      {"missing", "/tmp/trelvane-trust-absent.pem", "No such file or directory"},
      {"a directory", dir, "it is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    ScopedEnv file("SSL_CERT_FILE", c.path.c_str());
    // The store's error begins at the words cannot load; the method and the quoted URL ahead of it
    // are added by the request.
    const std::string want =
        "GET \"" + url + "\": cannot load trusted certificates from " + c.path + ": " + c.reason;
    // The first attempt builds and fails, the second is handed the failure that was kept. The text
    // must be the same both times.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto response = AsString(Get(url, {}), false);
      ASSERT_FALSE(response.has_value());
      EXPECT_EQ(response.error().text(), want);
      EXPECT_THAT(response.error().text(), Not(HasSubstr(marker)));
    }
    // Nothing was sent; a request that checks no certificate needs no roots.
    EXPECT_EQ(server.request_count(), 0u);
    // Skips verification, so the bad file that is still named in the environment must not matter.
    auto unchecked = AsString(Get(url, {}), true);
    EXPECT_TRUE(unchecked.has_value()) << Text(unchecked);
  }
  rmdir(dir);
}

// Rewrites the trusted file under a running process. The shared store must go on working from what
// it parsed, while a store built directly must see the new contents.
TEST(TrustStoreTest, TrustFileIsReadOnceAndAFreshStoreSeesItsReplacement) {
  HttpsServer server("127.0.17.5");
  server.Handle("GET", "/x", Reply::Json("ok"));
  ASSERT_TRUE(server.Start());
  TempFile ca(TestCa::Trusted().cert_pem());
  ScopedEnv file("SSL_CERT_FILE", ca.path().c_str());

  auto before = AsString(Get(server.Url("/x"), {}), false);
  ASSERT_TRUE(before.has_value()) << Text(before);
  // The path stays the same, so the sources still compare equal and the next request gets the
  // store it already has.
  ca.Write("garbage\n");
  // The roots were taken in when the store was built; the running process
  // keeps them, as it keeps any other setting it read at start.
  auto after = AsString(Get(server.Url("/x"), {}), false);
  EXPECT_TRUE(after.has_value()) << Text(after);

  // Goes past the shared store and parses the file again; the shared one is neither asked nor
  // replaced.
  auto rebuilt = BuildTrustStore(CurrentTrustSources());
  ASSERT_FALSE(rebuilt.has_value());
  EXPECT_EQ(rebuilt.error().text(), "cannot load trusted certificates from " + ca.path() +
                                        ": it holds no certificate in PEM form");
}

// Sharing the roots must not mean sharing a verdict. Accepted, rejected and unchecked requests
// alternate on one store, and the first two are repeated at the end to show that nothing in
// between changed the outcome.
TEST(TrustStoreTest, CachedStoreStillChecksIssuerAndName) {
  HttpsServer trusted("127.0.17.3", {.dns_names = {"api.test"}});
  HttpsServer unknown("127.0.17.4", {.trusted = false, .dns_names = {}});
  trusted.Handle("GET", "/x", Reply::Json("ok"));
  unknown.Handle("GET", "/x", Reply::Json("ok"));
  ASSERT_TRUE(trusted.Start());
  ASSERT_TRUE(unknown.Start());
  ScopedEnv file("SSL_CERT_FILE", TestCa::Trusted().cert_file().c_str());
  ScopedEnv dir("SSL_CERT_DIR", nullptr);

  struct Case {
    std::string name;
    std::string url;
    bool skip_ssl;
    // For a wrong name the text must contain the host asked for, for an unknown issuer the word
    // certificate.
    std::string error;  // part of the error text; "" for success
  };
  // In order: the first request builds the store, the others use it.
  const std::vector<Case> cases = {
      {"trusted CA", trusted.Url("/x"), false, ""},
      {"unknown CA", unknown.Url("/x"), false, "certificate"},
      {"name not in the certificate", "https://other.test/x", false, "other.test"},
      {"name in the certificate", "https://api.test/x", false, ""},
      {"unknown CA, not checked", unknown.Url("/x"), true, ""},
      {"name not in the certificate, not checked", "https://other.test/x", true, ""},
      {"unknown CA again", unknown.Url("/x"), false, "certificate"},
      {"trusted CA again", trusted.Url("/x"), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request = Get(c.url, {});
    // Both names lead to the trusted server, whose certificate names only api.test of the two. The
    // issuer is fine either way, so other.test can fail only on the name.
    request.transport.host_addresses = {{"api.test", "127.0.17.3"}, {"other.test", "127.0.17.3"}};
    auto response = AsString(request, c.skip_ssl);
    if (c.error.empty()) {
      EXPECT_TRUE(response.has_value()) << Text(response);
    } else {
      ASSERT_FALSE(response.has_value());
      EXPECT_THAT(response.error().text(), HasSubstr(c.error));
    }
  }
  // Three cases go to this server but only the unchecked one gets a request through; the other two
  // end in the handshake.
  EXPECT_EQ(unknown.request_count(), 1u);
}

// Calls the choosing function directly, with no environment and no files involved, so the paths
// here need not exist.
TEST(TrustStoreTest, EachVariableReplacesItsOwnHalfOfTheSystemRoots) {
  const SystemRoots both{"/sys/bundle.pem", "/sys/certs"};
  const SystemRoots bundle_only{"/sys/bundle.pem", ""};
  const SystemRoots none{"", ""};
  struct Case {
    std::string name;
    const char* cert_file;
    const char* cert_dirs;
    SystemRoots system;
    // What must come out: first the file, then the list of directories.
    TrustSources want;
  };
  // Empty pieces are skipped, so /a::/b: gives just /a and /b. In that case the system's bundle
  // comes back as the file: its hashed directory, which stood for the same roots, is no longer
  // used, and without the bundle those roots would be lost.
  const std::vector<Case> cases = {
      {"neither: the directory stands for the bundle",
       nullptr,
       nullptr,
       both,
       {"", {"/sys/certs"}}},
      {"neither, no hashed directory", nullptr, nullptr, bundle_only, {"/sys/bundle.pem", {}}},
      {"neither, no roots at all", nullptr, nullptr, none, {"", {}}},
      {"empty values count as unset", "", "", both, {"", {"/sys/certs"}}},
      {"file: instead of the bundle", "/my/ca.pem", nullptr, both, {"/my/ca.pem", {"/sys/certs"}}},
      {"file, no hashed directory", "/my/ca.pem", nullptr, bundle_only, {"/my/ca.pem", {}}},
      {"directories: instead of the system's",
       nullptr,
       "/a::/b:",
       both,
       {"/sys/bundle.pem", {"/a", "/b"}}},
      {"both: nothing of the system", "/my/ca.pem", "/a", both, {"/my/ca.pem", {"/a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TrustSources got = ChooseTrustSources(c.cert_file, c.cert_dirs, c.system);
    EXPECT_EQ(got.file, c.want.file);
    EXPECT_EQ(got.directories, c.want.directories);
  }
}

// Lays `entry` below `root`: "f:PATH" a file, "l:PATH=TARGET" a symbolic link.
void Lay(const std::string& root, const std::string& entry) {
  namespace fs = std::filesystem;
  // Drops the kind and its colon. For l:/etc/ssl/certs=../pki/tls/certs the part before the equals
  // sign is the link and the part after it the target. A file entry has no equals sign, so find
  // gives npos and the whole rest is taken as the path.
  const std::string what = entry.substr(2);
  const size_t eq = what.find('=');
  // Joined as strings on purpose: the entry begins with a slash, and the / operator of a path
  // would drop the root and point at the real system.
  const fs::path at = root + what.substr(0, eq);
  fs::create_directories(at.parent_path());
  if (entry[0] == 'f') {
    std::ofstream(at) << "-----BEGIN CERTIFICATE-----\n";
  } else {
    // The target is stored as written and is relative to the directory of the link, so it stays
    // below the root.
    fs::create_symlink(what.substr(eq + 1), at);
  }
}

// Builds small directory trees and lets FindSystemRoots search them in place of the real root, so
// the result does not depend on the machine that runs the test.
TEST(TrustStoreTest, SystemRootsAreTheFirstBundleAndHashedDirectoryOfTheDistributionsLayouts) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::string bundle;     // below the root; "" for none
    std::string directory;  // below the root; "" for none
  };
  // A directory counts as hashed only if it holds a name of eight lowercase hex digits, a dot and
  // a number. The look-alikes fail on the ending .pem, on capital letters and on having seven
  // digits. In the Red Hat 9 tree, /etc/ssl/certs leads to a directory with no such name, so the
  // search must go on to directory-hash.
  const std::vector<Case> cases = {
      {"Debian, Ubuntu",
       {"f:/etc/ssl/certs/ca-certificates.crt", "l:/etc/ssl/certs/1a2b3c4d.0=ca-certificates.crt"},
       "/etc/ssl/certs/ca-certificates.crt",
       "/etc/ssl/certs"},
      {"Red Hat 9: /etc/ssl/certs a link to a directory that holds the bundle only",
       {"f:/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
        "l:/etc/pki/tls/certs/ca-bundle.crt=../../ca-trust/extracted/pem/tls-ca-bundle.pem",
        "l:/etc/ssl/certs=../pki/tls/certs",
        "f:/etc/pki/ca-trust/extracted/pem/directory-hash/0a1b2c3d.0"},
       "/etc/pki/tls/certs/ca-bundle.crt",
       "/etc/pki/ca-trust/extracted/pem/directory-hash"},
      {"older Red Hat: no hashed directory",
       {"f:/etc/pki/tls/certs/ca-bundle.crt"},
       "/etc/pki/tls/certs/ca-bundle.crt",
       ""},
      {"SUSE",
       {"f:/etc/ssl/ca-bundle.pem", "f:/etc/ssl/certs/9f8e7d6c.0"},
       "/etc/ssl/ca-bundle.pem",
       "/etc/ssl/certs"},
      {"Alpine with the bundle only", {"f:/etc/ssl/cert.pem"}, "/etc/ssl/cert.pem", ""},
      {"names that only look hashed",
       {"f:/etc/ssl/certs/12345678.pem", "f:/etc/ssl/certs/ABCDEF01.0",
        "f:/etc/ssl/certs/1234567.0"},
       "",
       ""},
      {"a directory where a bundle is looked for",
       {"f:/etc/ssl/certs/ca-certificates.crt/0a1b2c3d.0"},
       "",
       ""},
      {"an empty root (a scratch container)", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop because mkdtemp overwrites the X characters; each case needs a
    // fresh template.
    char root[] = "/tmp/trelvane-trust-root-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    for (const std::string& entry : c.entries) Lay(root, entry);
    const SystemRoots found = FindSystemRoots(root);
    // Paths are reported with the root in front, but nothing found stays an empty string and not
    // the bare root.
    EXPECT_EQ(found.bundle, c.bundle.empty() ? "" : root + c.bundle);
    EXPECT_EQ(found.directory, c.directory.empty() ? "" : root + c.directory);
    std::filesystem::remove_all(root);
  }
}

// Writes the certificate to a buffer in memory and returns it as text. The certificate still
// belongs to the caller.
std::string PemOf(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  // The data points into the buffer's own memory and has no terminating zero, so it is copied by
  // length, and before the buffer is freed.
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

// How many certificates the shared store holds now.
int CertificatesIn(const TrustStorePtr& store) {
  // The list belongs to the store and must not be freed. It is read here without a lock, so count
  // only while no request is using the store.
  return sk_X509_OBJECT_num(X509_STORE_get0_objects(store->get()));
}

// Follows one store by its number of certificates: 1 from the file at the start, 2 once a chain
// has needed the root in the directory, and still 2 after a repeat and after a server whose issuer
// is not there.
TEST(TrustStoreTest, ARootOfAHashedDirectoryIsReadWhenAChainNeedsIt) {
  HttpsServer trusted("127.0.17.6");
  HttpsServer unknown("127.0.17.7", {.trusted = false, .dns_names = {}});
  trusted.Handle("GET", "/x", Reply::Json("ok"));
  unknown.Handle("GET", "/x", Reply::Json("ok"));
  ASSERT_TRUE(trusted.Start());
  ASSERT_TRUE(unknown.Start());
  // The file holds a certificate that signed neither server (of another name
  // than the roots: the store would offer a same-named one as the issuer);
  // the directory holds the trusted server's root; nothing of the system is
  // used.
  TempFile other_file(PemOf(TestCa::MakeUntrusted()->Issue("127.0.17.99", {})->cert));
  const std::string dir = TestCa::Trusted().WriteHashedDir();
  // The absent directory comes first, so the root is found only if the search goes on to the next
  // entry.
  const std::string dirs = "/tmp/trelvane-trust-absent-dir:" + dir;
  ScopedEnv file("SSL_CERT_FILE", other_file.path().c_str());
  ScopedEnv cert_dir("SSL_CERT_DIR", dirs.c_str());

  // Taken before any request. The environment does not change below, so the requests use this same
  // store and what they add shows up through this pointer.
  auto store = SharedTrustStore();
  ASSERT_TRUE(store.has_value()) << store.error().text();
  EXPECT_EQ(CertificatesIn(*store), 1) << "only the file is read up front";

  auto found = AsString(Get(trusted.Url("/x"), {}), false);
  EXPECT_TRUE(found.has_value()) << Text(found);
  EXPECT_EQ(CertificatesIn(*store), 2) << "the looked-up root is kept";
  auto again = AsString(Get(trusted.Url("/x"), {}), false);
  EXPECT_TRUE(again.has_value()) << Text(again);

  // The directory holds no file for this server's issuer, so the search ends without a root, the
  // handshake fails and the store does not grow.
  auto refused = AsString(Get(unknown.Url("/x"), {}), false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().text(), HasSubstr("certificate"));
  EXPECT_EQ(unknown.request_count(), 0u);
  EXPECT_EQ(CertificatesIn(*store), 2);
  std::filesystem::remove_all(dir);
}

// Checks that the named file takes the place of the system's bundle and is not added to it; the
// count of the store shows the difference.
TEST(TrustStoreTest, SslCertFileAloneIsReadInsteadOfTheSystemBundle) {
  HttpsServer trusted("127.0.17.8");
  trusted.Handle("GET", "/x", Reply::Json("ok"));
  ASSERT_TRUE(trusted.Start());
  TempFile ca(TestCa::Trusted().cert_pem());
  ScopedEnv file("SSL_CERT_FILE", ca.path().c_str());
  ScopedEnv dir("SSL_CERT_DIR", nullptr);

  // Only the file is compared, since the directories still come from the system here and differ
  // between machines.
  const TrustSources sources = CurrentTrustSources();
  EXPECT_EQ(sources.file, ca.path());
  auto store = SharedTrustStore();
  ASSERT_TRUE(store.has_value()) << store.error().text();
  // Not the hundred and more roots of a system bundle.
  EXPECT_EQ(CertificatesIn(*store), 1);
  // Sent after the count, since checking a chain may add roots from a directory to the store; the
  // one root from the file must be enough for this server.
  auto response = AsString(Get(trusted.Url("/x"), {}), false);
  EXPECT_TRUE(response.has_value()) << Text(response);
}

}  // namespace
}  // namespace unirest
