// The whole clear-pairing procedure on the simulated machine with bad luck:
// each platform operation failing at each of its calls in turn (alone and
// with a call of another operation), and the
// receiver unplugged after each report, for a receiver that may be cleared,
// one whose mouse is on and one with protected answers. Every run must end
// in one of the procedure's outcomes within a bounded time and number of
// calls, leave every session slot free and no handle open beyond what a clean
// run leaves, and never show "成功" unless the receiver was cleared. (A mouse
// check that fails for a reason of its own lets the clear go on, as the
// procedure has it, so a receiver whose mouse is on may be cleared
// when the platform fails that check.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/clear_pairing.h"
#include "sdk/session_table.h"
#include "support/quiet_view.h"
#include "support/sim_machine.h"

namespace {

using platform::sim::Op;
using testsupport::ReceiverSetup;
using testsupport::SimMachine;

// A bad-luck scenario: which call fails, or after how many reports the
// receiver goes.
struct BadLuck {
    Op op = Op::Count;
    int nth = 0;
    int unplugAfterReports = 0;
    Op secondOp = Op::Count;  // a second failing call, for pairs
    int secondNth = 0;
};

struct Run {
    ClearOutcome outcome;
    bool cleared;
    bool markShown;
    bool buttonEnabled;
    int handlesLeft;
    uint64_t virtualMs;
    int calls[static_cast<int>(Op::Count)];
};

constexpr uint64_t TIME_BOUND_MS = 60000;  // three transactions with their waits, and pauses
constexpr int CALL_BOUND = 2000;

Run runOnce(const emu::ReceiverSettings& settings, const BadLuck& luck) {
    SimMachine machine;
    ReceiverSetup setup;
    setup.settings = settings;
    const size_t index = machine.addReceiver(setup);
    machine.addForeign(0x046D, 0xC077);
    if (luck.op != Op::Count) machine.sim.failNth(luck.op, luck.nth);
    if (luck.secondOp != Op::Count) machine.sim.failNth(luck.secondOp, luck.secondNth);
    machine.sim.interfaceAt(index).reportsBeforeUnplug = luck.unplugAfterReports;
    testsupport::QuietView view;
    uint32_t hDev = 0;
    Run run{};
    run.outcome = runClearPairing(view, hDev);
    run.cleared = !machine.model(0).paired();
    run.markShown = view.mark;
    run.buttonEnabled = view.buttonEnabled;
    run.handlesLeft = machine.sim.openHandles();
    run.virtualMs = machine.sim.nowMs();
    for (int op = 0; op < static_cast<int>(Op::Count); ++op) run.calls[op] = machine.sim.calls(static_cast<Op>(op));
    return run;
}

bool everySlotFree() {
    for (int slot = 0; slot < USB_DEV_SLOTS; ++slot) {
        UsbDev* dev = nullptr;
        if (getUsbDev(slot, &dev) != 0) return false;
    }
    return true;
}

void sweep(const char* receiver, const emu::ReceiverSettings& settings, ClearOutcome cleanOutcome) {
    const Run clean = runOnce(settings, BadLuck{});
    ASSERT_EQ(clean.outcome, cleanOutcome) << receiver;
    int runs = 0;
    const auto check = [&](const Run& run, const std::string& what) {
        ++runs;
        int calls = 0;
        for (int c : run.calls) calls += c;
        EXPECT_LE(run.virtualMs, TIME_BOUND_MS) << what;
        EXPECT_LE(calls, CALL_BOUND) << what;
        EXPECT_TRUE(everySlotFree()) << what;
        EXPECT_LE(run.handlesLeft, clean.handlesLeft) << what;
        EXPECT_TRUE(run.buttonEnabled) << what;
        EXPECT_EQ(run.markShown, run.outcome == ClearOutcome::Cleared) << what;
        EXPECT_TRUE(run.outcome != ClearOutcome::Cleared || run.cleared) << what;
    };
    for (int op = 0; op < static_cast<int>(Op::Count); ++op) {
        for (int nth = 1; nth <= clean.calls[op]; ++nth) {
            const BadLuck luck{static_cast<Op>(op), nth, 0};
            check(runOnce(settings, luck), std::string(receiver) + ": operation " + std::to_string(op) +
                                               " failing at call " + std::to_string(nth));
        }
    }
    // Every pair of failing calls of two different operations.
    for (int op = 0; op < static_cast<int>(Op::Count); ++op)
        for (int nth = 1; nth <= clean.calls[op]; ++nth)
            for (int second = op + 1; second < static_cast<int>(Op::Count); ++second)
                for (int secondNth = 1; secondNth <= clean.calls[second]; ++secondNth)
                    check(runOnce(settings, BadLuck{static_cast<Op>(op), nth, 0, static_cast<Op>(second), secondNth}),
                          std::string(receiver) + ": operations " + std::to_string(op) + "@" + std::to_string(nth) +
                              " and " + std::to_string(second) + "@" + std::to_string(secondNth) + " failing");
    const int reports = clean.calls[static_cast<int>(Op::WriteReport)] + clean.calls[static_cast<int>(Op::ReadReport)];
    for (int after = 1; after <= reports; ++after)
        check(runOnce(settings, BadLuck{Op::Count, 0, after}),
              std::string(receiver) + ": unplugged after " + std::to_string(after) + " reports");
    std::printf("%s: %d bad-luck runs\n", receiver, runs);
}

TEST(FaultSweep, AReceiverThatMayBeCleared) { sweep("receiver", emu::ReceiverSettings{}, ClearOutcome::Cleared); }

TEST(FaultSweep, AReceiverWhoseMouseIsOn) {
    emu::ReceiverSettings settings;
    settings.mouseOn = true;
    sweep("mouse on", settings, ClearOutcome::MouseStillOn);
}

TEST(FaultSweep, AReceiverWithProtectedAnswers) {
    emu::ReceiverSettings settings;
    settings.protectAnswers = true;
    sweep("protected answers", settings, ClearOutcome::Cleared);
}

}  // namespace
