#pragma once
// Memory for many objects of one size that live and die together, the
// spectra of a State above all: about 250 of them at 10 kB each, made at
// every start and on every worker thread. Taken one by one from the heap,
// each of their pages costs a page fault when it is first written; here they
// come from blocks that the kernel is asked to back with large pages, which
// takes a single run's start from about 25 ms to about 10 ms on a virtual
// machine. Slots given back are reused; the blocks stay for the process.

#include <cstddef>
#include <mutex>
#include <vector>

namespace tavo {

class SlotPool {
public:
    // Slots of size bytes at the given alignment (a power of two up to a
    // page).
    SlotPool(std::size_t size, std::size_t alignment);
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    // A slot; throws std::bad_alloc when no memory is left.
    void* take();
    // Gives back a slot from take(); thread-safe, as take() is.
    void give_back(void* slot) noexcept;

private:
    void add_block();
    std::size_t stride_;
    std::size_t slots_ = 0;  // of all blocks
    std::mutex mutex_;
    std::vector<void*> free_;
};

}  // namespace tavo
