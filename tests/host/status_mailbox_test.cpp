#include "portable/status_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// The mailbox is module-wide; each test starts from an empty slot.
class StatusMailbox : public ::testing::Test {
protected:
    void SetUp() override {
        std::string drained;
        TakeStatusMessage(drained);
        SetStatusPostedSignal(nullptr);
    }
    void TearDown() override { SetStatusPostedSignal(nullptr); }
};

std::atomic<int> g_signals{0};
void CountSignal() {
    g_signals.fetch_add(1);
}
} // namespace

// The producer posts in bursts (each post after the first of a burst finds
// the slot still full and must wait) and at a pace the consumer outruns; the
// consumer polls unevenly. Every text arrives once, in posting order.
TEST_F(StatusMailbox, TextsPostedFasterThanTakenArriveAllInOrder) {
    constexpr int kTexts = 600;
    g_signals = 0;
    SetStatusPostedSignal(&CountSignal);
    std::thread producer([] {
        for (int i = 0; i < kTexts; ++i) {
            PostStatusMessage("text " + std::to_string(i) + "\r\n");
            // Every 16th text follows the one before at once and finds the slot full.
            if (i % 16 != 15) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
    });
    std::vector<std::string> received;
    std::atomic<bool> producing{true};
    std::thread watch([&] {
        producer.join();
        producing = false;
    });
    std::string text;
    for (unsigned pass = 0; producing || g_bStatusFull.load() != 0; ++pass) {
        TakeStatusMessage(text);
        if (!text.empty()) {
            received.push_back(text);
        }
        if (pass % 64 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        } else {
            std::this_thread::yield();
        }
    }
    watch.join();
    ASSERT_EQ(received.size(), static_cast<size_t>(kTexts));
    for (int i = 0; i < kTexts; ++i) {
        ASSERT_EQ(received[i], "text " + std::to_string(i) + "\r\n");
    }
    EXPECT_EQ(g_signals.load(), kTexts);
    EXPECT_EQ(g_lStatusLock.load(), 0);
}

// An empty slot gives the empty text at once, even while the spin flag is
// held elsewhere, and leaves the flag as it was.
TEST_F(StatusMailbox, EmptyTakeDoesNotTouchTheSpinFlag) {
    g_lStatusLock = 1;
    std::string text = "stale";
    auto start = Clock::now();
    TakeStatusMessage(text);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(text, "");
    EXPECT_EQ(g_lStatusLock.load(), 1);
    g_lStatusLock = 0;
}

// A full slot is taken only under the spin flag: the take waits for it.
TEST_F(StatusMailbox, FullTakeWaitsForTheSpinFlag) {
    PostStatusMessage("Erasing FLASH...");
    g_lStatusLock = 1;
    std::string text;
    std::atomic<bool> taken{false};
    std::thread consumer([&] {
        TakeStatusMessage(text);
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(taken.load());
    g_lStatusLock = 0;
    consumer.join();
    EXPECT_EQ(text, "Erasing FLASH...");
    EXPECT_EQ(g_bStatusFull.load(), 0);
}

// A producer that finds the slot full waits until the consumer takes the
// text; the last text posted before the producer ends stays in the slot.
TEST_F(StatusMailbox, ProducerWaitsWhileTheSlotIsFull) {
    PostStatusMessage("first");
    std::atomic<bool> posted{false};
    std::thread producer([&] {
        PostStatusMessage("last");
        posted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(posted.load());
    std::string text;
    TakeStatusMessage(text);
    EXPECT_EQ(text, "first");
    producer.join();
    EXPECT_EQ(g_bStatusFull.load(), 1);
    TakeStatusMessage(text);
    EXPECT_EQ(text, "last");
    TakeStatusMessage(text);
    EXPECT_EQ(text, "");
}
