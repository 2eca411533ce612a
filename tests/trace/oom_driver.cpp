// kelvara-trace with an allocator that fails: KELVARA_FAIL_AFTER=N lets N allocations made after
// start-up succeed and fails every later one (KELVARA_FAIL_ONCE=1: only the next). The tests run
// it with many N to show that memory running out anywhere ends in an error line and status 1,
// never in a trace cut short that exits 0, nor in an abort. KELVARA_FAIL_AFTER=-1 counts the
// allocations of a whole run instead and prints their number on standard error.

#include "trace/program.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_left{-1};  // allocations still allowed; -1: every one
std::atomic<long> g_made{0};
bool g_once = false;

void* allocate(std::size_t size) {
    ++g_made;
    if (g_left.load() == 0) {
        if (g_once) g_left = -1;
        throw std::bad_alloc();
    }
    if (g_left.load() > 0) --g_left;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t /*size*/) noexcept { std::free(p); }

int main(int argc, char** argv) {
    const char* after = std::getenv("KELVARA_FAIL_AFTER");
    const long n = after != nullptr ? std::atol(after) : -1;
    const char* once = std::getenv("KELVARA_FAIL_ONCE");
    g_once = once != nullptr && once[0] == '1';
    g_made = 0;
    g_left = n;
    const int status = kelvara::trace::runProgram(argc, argv);
    if (n < 0) std::fprintf(stderr, "allocations %ld\n", g_made.load());
    return status;
}
