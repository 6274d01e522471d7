#include "unirest/body_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "unirest/unirest.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace unirest {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Whether this kernel maps pages on request at all (Linux 5.14 and later).
bool KernelPopulates() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  const bool ok = madvise(p, page, MADV_POPULATE_WRITE) == 0;
  munmap(p, page);
  return ok;
}

// How many of the pages in [from, to) bytes past `data` are mapped.
size_t MappedPages(const char* data, size_t from, size_t to, size_t* pages) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + from + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + to) & ~(page - 1);
  std::vector<unsigned char> in_core((end - begin) / page);
  *pages = in_core.size();
  if (mincore(reinterpret_cast<void*>(begin), end - begin, in_core.data()) != 0) return 0;
  size_t mapped = 0;
  for (unsigned char c : in_core) mapped += c & 1;
  return mapped;
}

TEST(BodyPagesTest, SmallBuffersGetNoHelpers) {
  std::string body;
  ReserveBody(body, BodyPages::kMinBytes / 2);
  BodyPages pages(body);
  EXPECT_EQ(pages.helpers(), 0u);
  body.append(1000, 'x');
  pages.Written(body.size());
  pages.Wait();
  EXPECT_EQ(body, std::string(1000, 'x'));
}

// The helpers map the 32 MiB ahead of the writer, no further than that past
// what it wrote (plus the block being mapped and a huge page's slack), and
// never change a byte the writer put there. The figure is the contract (what
// a lying length may cost beyond its bytes), so it is written here, not
// taken from the class.
TEST(BodyPagesTest, MapsAheadOfTheWriterWithinItsLimit) {
  if (!KernelPopulates()) GTEST_SKIP() << "the kernel maps no pages on request";
  const size_t capacity = 96 * kMiB;
  const size_t slack = 6 * kMiB;
  std::string body;
  ReserveBody(body, capacity + kBodyPadding);
  const std::string piece(16 << 10, 'a');
  {
    BodyPages pages(body);
    ASSERT_GT(pages.helpers(), 0u);

    struct Step {
      size_t written;  // bytes the writer has written by then
    };
    for (const Step step : {Step{0}, Step{24 * kMiB}}) {
      while (body.size() < step.written) {
        body.append(piece);
        body.back() = static_cast<char>('a' + body.size() / piece.size() % 26);
        pages.Written(body.size());
      }
      pages.Wait();
      const size_t limit = step.written + 32 * kMiB;
      size_t total = 0;
      EXPECT_EQ(MappedPages(body.data(), step.written, limit, &total), total)
          << "written " << step.written;
      EXPECT_EQ(MappedPages(body.data(), limit + slack, capacity, &total), 0u)
          << "written " << step.written;
    }
    while (body.size() < capacity) {
      body.append(piece);
      body.back() = static_cast<char>('a' + body.size() / piece.size() % 26);
      pages.Written(body.size());
    }
  }
  ASSERT_EQ(body.size(), capacity);
  for (size_t at = 0; at < capacity; at += piece.size()) {
    const size_t end = at + piece.size();
    ASSERT_EQ(std::memcmp(body.data() + at, piece.data(), piece.size() - 1), 0) << at;
    ASSERT_EQ(body[end - 1], static_cast<char>('a' + end / piece.size() % 26)) << at;
  }
}

}  // namespace
}  // namespace unirest
