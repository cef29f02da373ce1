/*
 * Runs a machine with no sound card in an empty folder, with SetupConfirmation watching every
 * monitor frame. The test checks that no key turns up while the program is busy starting. It then
 * checks that each of two key reads is answered with Enter only after the confirmation's hold of
 * frames has passed.
 */
#include "host/setup_confirmation.h"

#include <gtest/gtest.h>

#include "tests/support/test_show.h"

namespace host {
namespace {

// The key word for Enter, with the scan code in the high byte and the character in the low byte.
constexpr uint16_t kEnterKeyWord = 0x1C0D;

TEST(SetupConfirmationTest, AnswersEachWaitForAKeyWithEnterAfterAHold) {
    testing_support::ScratchFolder folder;
    SetupConfirmation confirmation;
    // Set only once the machine exists; frames that come before that are ignored by the sink.
    machine::Machine* running = nullptr;
    machine::MachineSinks sinks;
    sinks.frames = [&](const machine::MonitorFrame&) {
        if (running) confirmation.frame(*running);
    };
    machine::MachineConfig config;
    config.cardPort.reset();
    config.currentDirectory = folder.path();
    machine::Machine pc(config, std::move(sinks));
    running = &pc;

    // Start-up takes its time; nothing is typed while the program is busy.
    while (pc.framesCompleted() < 100) pc.spin();
    EXPECT_FALSE(pc.keyAvailable());

    for (int wait = 0; wait < 2; ++wait) {
        const uint64_t askedAt = pc.framesCompleted();
        EXPECT_EQ(pc.readKey(), kEnterKeyWord);
        // The frames that went by while readKey waited for its answer.
        const uint64_t waited = pc.framesCompleted() - askedAt;
        // At least the hold, and at most one frame over it.
        EXPECT_GE(waited, SetupConfirmation::kHoldFrames);
        EXPECT_LE(waited, SetupConfirmation::kHoldFrames + 1);
        // The machine runs on for 20,000 spins before the second read, so the first key's release
        // is over first.
        for (int i = 0; i < 20'000; ++i) pc.spin();  // the key's release goes by
    }
}

}  // namespace
}  // namespace host
