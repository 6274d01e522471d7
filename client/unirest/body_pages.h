// Faulting in the pages of a large answer buffer ahead of its bytes.
//
// Writing an answer of 100 MB into a freshly reserved buffer faults in
// 25,000 pages of 4 KiB one at a time, on the thread that writes; each fault
// takes a zeroed page from the kernel (in a virtual machine, often one the
// host has to back anew) and costs about as much as copying the page's bytes.
// BodyPages has a few helper threads fault in the buffer's spare capacity
// from its start, in blocks, while the writer fills it, so that the writer
// mostly finds its pages mapped. The helpers only ask the kernel to map the
// pages writable (madvise MADV_POPULATE_WRITE): they never read or write the
// buffer, so they do not race with the writer, and a page the writer reached
// first is left as it is.
//
// The helpers keep at most kAheadBytes ahead of what the writer has written:
// an answer that announces more than it sends (a false length, a transfer
// cut short) costs that much memory beyond its bytes, not its whole
// announced length.
//
//   std::string body;
//   ReserveBody(body, length + kBodyPadding);
//   BodyPages pages(body);  // returns at once
//   ... body.append(...); pages.Written(body.size()); ...
//   // pages' destructor stops the helpers and waits for them
//
// The buffer must stay allocated, and not be reallocated, while the object
// lives. Buffers smaller than kMinBytes, and kernels without the call, get no
// helpers.
#ifndef TRELVANE_UNIREST_BODY_PAGES_H_
#define TRELVANE_UNIREST_BODY_PAGES_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace unirest {

class BodyPages {
 public:
  // Spare capacity below this is written in place: starting threads would
  // cost more than the faults.
  static constexpr size_t kMinBytes = size_t{8} << 20;
  // How far the helpers map ahead of the bytes written.
  static constexpr size_t kAheadBytes = size_t{32} << 20;

  BodyPages() = default;
  // Starts faulting in `body`'s spare capacity, the bytes between its size
  // and its capacity.
  explicit BodyPages(const std::string& body);
  BodyPages(const BodyPages&) = delete;
  BodyPages& operator=(const BodyPages&) = delete;
  // Stops the helpers between blocks and waits for them.
  ~BodyPages();

  // The buffer holds `size` bytes now (its size()): the helpers may map up
  // to kAheadBytes past them. Called by the writing thread.
  void Written(size_t size);

  // Waits until the helpers have mapped every page they may map now (for
  // tests).
  void Wait();
  // How many helper threads run (0: none).
  size_t helpers() const { return helpers_.size(); }

 private:
  void Fill();

  uintptr_t data_ = 0;
  uintptr_t end_ = 0;
  uintptr_t published_ = 0;  // the writer's last limit (its own thread only)

  std::mutex mu_;
  std::condition_variable more_;  // the limit moved, or stop
  std::condition_variable idle_;  // a helper parked or ended
  uintptr_t next_ = 0;            // the next block to map
  uintptr_t limit_ = 0;           // no block that begins here or later is mapped yet
  bool stop_ = false;
  size_t parked_ = 0;  // helpers waiting for the limit to move, or ended
  std::vector<std::thread> helpers_;
};

}  // namespace unirest

#endif  // TRELVANE_UNIREST_BODY_PAGES_H_
