#include "platform/slot_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace tavo {
namespace {

// One block: a whole large page of the x86-64 kernel's transparent huge pages.
constexpr std::size_t block_bytes = std::size_t{2} << 20;

// A block aligned to its own size, so that the kernel can map it as one
// large page; the over-allocated ends are unmapped again.
void* map_aligned_block() {
    void* raw = mmap(nullptr, 2 * block_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + block_bytes - 1) & ~(block_bytes - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + 2 * block_bytes;
    if (end > aligned + block_bytes) munmap(reinterpret_cast<void*>(aligned + block_bytes), end - aligned - block_bytes);
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: without large pages the block works as well, page by page.
    madvise(block, block_bytes, MADV_HUGEPAGE);
    return block;
}

}  // namespace

SlotPool::SlotPool(std::size_t size, std::size_t alignment) : stride_((size + alignment - 1) & ~(alignment - 1)) {}

void SlotPool::add_block() {
    if (stride_ > block_bytes) throw std::bad_alloc();
    char* block = static_cast<char*>(map_aligned_block());
    const std::size_t slots = block_bytes / stride_;
    slots_ += slots;
    free_.reserve(slots_);
    // Taken from the back: the first slot taken is the block's first.
    for (std::size_t i = slots; i-- > 0;) free_.push_back(block + i * stride_);
}

void* SlotPool::take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) add_block();
    void* slot = free_.back();
    free_.pop_back();
    return slot;
}

void SlotPool::give_back(void* slot) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The vector holds a place for every slot of every block, so this never allocates.
    free_.push_back(slot);
}

}  // namespace tavo
