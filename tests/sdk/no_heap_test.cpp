// Shows that a whole chip command, from handle to reply through the
// transaction, link, framing, SM4 and the emulated receiver, takes nothing
// from the heap. The product's libraries are linked with malloc, calloc and
// realloc wrapped, and operator new is replaced, so every allocation passes
// through a counter.
#include <gtest/gtest.h>

// The replacement operator new below takes its memory from malloc, so its
// matching delete rightly gives it back with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cstdlib>
#include <new>

#include "emulator/emu_link_port.h"
#include "emulator/receiver_model.h"
#include "sdk/device_api.h"
#include "support/sessions.h"

namespace {
bool gCounting = false;
int gAllocations = 0;
// Keeps the compiler from eliding the allocations of the self-check.
void* volatile gEscape = nullptr;
void note() {
    if (gCounting) ++gAllocations;
}
}  // namespace

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __wrap_malloc(size_t n) {
    note();
    return __real_malloc(n);
}
void* __wrap_calloc(size_t n, size_t size) {
    note();
    return __real_calloc(n, size);
}
void* __wrap_realloc(void* p, size_t n) {
    note();
    return __real_realloc(p, n);
}
}

void* operator new(size_t n) {
    note();
    if (void* p = __real_malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

TEST(NoHeap, CounterSeesAnAllocation) {
    gAllocations = 0;
    gCounting = true;
    void* p = std::malloc(32);
    gEscape = p;
    int* q = new int(3);
    gEscape = q;
    gCounting = false;
    std::free(p);
    delete q;
    EXPECT_EQ(gAllocations, 2);
}

TEST(NoHeap, WholeChipCommandsAllocateNothing) {
    emu::ReceiverSettings settings;
    settings.protectAnswers = true;
    emu::ReceiverModel model(settings);
    emu::EmuLinkPort port(model);
    const uint32_t hDev = testsupport::openSession(0, port.table());
    DNM_CHIP_REPLY reply{};

    gAllocations = 0;
    gCounting = true;
    const uint32_t info = DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO);
    const uint32_t clear = DNM_FpcChip592Cmd(hDev, &reply, SUB_CLEAR_PAIRING);
    gCounting = false;

    EXPECT_EQ(info, 0u);
    EXPECT_EQ(clear, 0u);
    EXPECT_FALSE(model.paired());
    EXPECT_EQ(gAllocations, 0);
    testsupport::closeSession(0);
}

}  // namespace
