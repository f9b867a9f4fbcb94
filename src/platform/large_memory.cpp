#include "platform/large_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace nagare::platform {

namespace {

std::string readWholeFile(const char* path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the kernel can back `bytes` with huge pages from blocks it already has free. The table's
// probes land anywhere in it, and with 4 KB pages most of them also miss the address translation;
// huge pages took a tenth off the whole process (No. 1 x0.93, No. 99 with No. 100 x0.88). But where
// the kernel has to compact memory on a fault to find a huge page, filling a 2 GB table once cost
// 15 s of system time, far more than it saved; so they are asked for only while the free memory in
// blocks of a huge page or more would hold the whole block.
bool hugePagesComeFree(size_t bytes) {
    const long pageBytes = sysconf(_SC_PAGESIZE);
    const std::string hugeText = readWholeFile("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    const uint64_t hugeBytes = std::strtoull(hugeText.c_str(), nullptr, 10);
    if (pageBytes <= 0 || hugeBytes <= uint64_t(pageBytes) || !std::has_single_bit(hugeBytes) ||
        bytes < hugeBytes)
        return false;
    const int order = std::countr_zero(hugeBytes) - std::countr_zero(uint64_t(pageBytes));
    const uint64_t pagesWanted = (bytes + pageBytes - 1) / pageBytes;
    return freePagesInBlocks(readWholeFile("/proc/buddyinfo"), order) >= pagesWanted;
}

}  // namespace

void* allocateLargeBlock(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* block =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    // Advice only: without huge pages the block works the same.
    if (hugePagesComeFree(bytes)) madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

uint64_t freePagesInBlocks(std::string_view buddyinfo, int order) {
    constexpr uint64_t MOST = std::numeric_limits<uint64_t>::max();
    uint64_t pages = 0;
    size_t start = 0;
    while (start < buddyinfo.size()) {
        const size_t end = std::min(buddyinfo.find('\n', start), buddyinfo.size());
        const std::string_view line = buddyinfo.substr(start, end - start);
        start = end + 1;
        const size_t zone = line.find("zone");
        if (zone == std::string_view::npos) continue;
        // The counts follow the zone's name.
        const char* p = line.data() + zone + 4;
        const char* const last = line.data() + line.size();
        while (p < last && *p == ' ') ++p;
        while (p < last && *p != ' ') ++p;
        for (int blockOrder = 0; blockOrder < 64; ++blockOrder) {
            while (p < last && *p == ' ') ++p;
            uint64_t count = 0;
            const auto [next, error] = std::from_chars(p, last, count);
            if (error != std::errc()) break;
            p = next;
            if (blockOrder < order) continue;
            const uint64_t blockPages = count > (MOST >> blockOrder) ? MOST : count << blockOrder;
            pages = blockPages > MOST - pages ? MOST : pages + blockPages;
        }
    }
    return pages;
}

bool populateLargeBlock(void* start, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // The system works in whole pages: the range starts at the page that holds `start`.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t offset = reinterpret_cast<uintptr_t>(start) % page;
    return madvise(static_cast<char*>(start) - offset, bytes + offset, MADV_POPULATE_WRITE) == 0;
#else
    (void)start;
    (void)bytes;
    return false;
#endif
}

void releaseLargeBlock(void* block, size_t bytes) {
    if (block != nullptr) munmap(block, bytes);
}

}  // namespace nagare::platform
