#include "unirest/body_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace unirest {
namespace {

// Each helper takes the next block of this size: small enough that the
// writer rarely waits behind a block being mapped, large enough that the
// helpers rarely meet on the lock.
constexpr uintptr_t kBlockBytes = uintptr_t{2} << 20;

// Up to four helpers, leaving at least half of the processors to the writer
// and everyone else; one on a machine with one or two.
size_t HelperCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores / 2, 1, 4);
}

}  // namespace

BodyPages::BodyPages(const std::string& body) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  data_ = reinterpret_cast<uintptr_t>(body.data());
  // Whole pages only: the partly written page at the start is mapped
  // already, and the last one may be shared with another allocation.
  const uintptr_t begin = (data_ + body.size() + page - 1) & ~(page - 1);
  const uintptr_t end = (data_ + body.capacity()) & ~(page - 1);
  if (end <= begin || end - begin < kMinBytes) return;
  end_ = end;
  next_ = begin;
  limit_ = published_ = data_ + body.size() + kAheadBytes;
  const size_t count = HelperCount();
  try {
    helpers_.reserve(count);
    for (size_t i = 0; i < count; ++i) helpers_.emplace_back([this] { Fill(); });
  } catch (const std::exception&) {
    // No thread (or no memory) to be had: the helpers started so far map
    // the pages, or the writer faults them in itself.
  }
}

BodyPages::~BodyPages() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  more_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void BodyPages::Written(size_t size) {
  // Nothing to tell once the helpers may map up to the end.
  if (helpers_.empty() || published_ >= end_) return;
  const uintptr_t limit = data_ + size + kAheadBytes;
  // The helpers wake once per block written, not once per write.
  if (limit < published_ + kBlockBytes && limit < end_) return;
  published_ = limit;
  {
    std::lock_guard<std::mutex> lock(mu_);
    limit_ = std::max(limit_, limit);
  }
  more_.notify_all();
}

void BodyPages::Wait() {
  std::unique_lock<std::mutex> lock(mu_);
  idle_.wait(lock, [this] {
    return parked_ == helpers_.size() && (stop_ || next_ >= std::min(limit_, end_));
  });
}

void BodyPages::Fill() {
  while (true) {
    uintptr_t at = 0;
    {
      std::unique_lock<std::mutex> lock(mu_);
      while (!stop_ && next_ < end_ && next_ >= limit_) {
        ++parked_;
        idle_.notify_all();
        more_.wait(lock);
        --parked_;
      }
      if (stop_ || next_ >= end_) {
        ++parked_;
        idle_.notify_all();
        return;
      }
      at = next_;
      next_ += std::min(kBlockBytes, end_ - at);
    }
    if (madvise(reinterpret_cast<void*>(at), std::min(kBlockBytes, end_ - at),
                MADV_POPULATE_WRITE) != 0) {
      // An older kernel, or no memory to back the pages now: the writer's own
      // faults decide what happens.
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
      more_.notify_all();
    }
  }
}

}  // namespace unirest
