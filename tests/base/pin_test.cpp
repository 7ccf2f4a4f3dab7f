#include "base/pin.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/base/kvsync_test_support.h"

namespace {

// A callback record that writes its number into a log when it runs.
struct Logged {
    // Must stay the first member, because log_number casts the record's address straight to the
    // logged_t around it.
    pin_callback_t record{};
    int number = 0;
    std::vector<int>* log = nullptr;
};

void log_number(pin_callback_t* record) {
    auto* logged = reinterpret_cast<Logged*>(record);
    logged->log->push_back(logged->number);
}

class PinCallbacks : public ::testing::Test {
protected:
    Logged& callback(int number) {
        records[number].number = number;
        records[number].log = &log;
        return records[number];
    }
    bool add(pin_i* to, int number) { return to->add(log_number, &callback(number).record); }

    Logged records[4];
    std::vector<int> log;
    // Declared after the records and the log, so it is destroyed before them, while whatever may
    // still be attached exists.
    kvsync_pin_c pin;
};

TEST_F(PinCallbacks, CancelRunsCallbacksInTheOrderAddedAndOnlyOnce) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(add(&pin, i));
    EXPECT_EQ(pin.cancelled(), 0);
    pin.cancel();
    EXPECT_EQ(pin.cancelled(), 1);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
    pin.cancel();
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(PinCallbacks, AddOnACancelledPinFailsAndTheCallerRunsTheCallback) {
    pin.cancel();
    // A refused add neither keeps nor runs the callback, so running it is left to the caller;
    // pin_add_or_run below does both steps in one call.
    EXPECT_FALSE(add(&pin, 0));
    EXPECT_TRUE(log.empty());
    pin_add_or_run(&pin, log_number, &callback(1).record);
    EXPECT_EQ(log, (std::vector<int>{1}));
}

TEST_F(PinCallbacks, RemoveDetachesOnlyWhileAttached) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(add(&pin, i));
    EXPECT_TRUE(pin.remove(&records[1].record));  // from the middle of the list
    // False means that the record is no longer attached, whether it was removed or has run, so a
    // caller can tell if it was in time to stop the callback.
    EXPECT_FALSE(pin.remove(&records[1].record));
    pin.cancel();
    EXPECT_EQ(log, (std::vector<int>{0, 2}));
    EXPECT_FALSE(pin.remove(&records[0].record));  // it has fired
}

TEST_F(PinCallbacks, PulseRunsCallbacksAndLeavesThePinUncancelled) {
    ASSERT_TRUE(add(&pin, 0));
    pin.pulse();
    EXPECT_EQ(log, (std::vector<int>{0}));
    EXPECT_EQ(pin.cancelled(), 0);
    // The pulse has used up record 0. Were it still attached, the cancel would log it again and
    // the result would be 0, 0, 1.
    EXPECT_TRUE(add(&pin, 1));
    pin.cancel();
    EXPECT_EQ(log, (std::vector<int>{0, 1}));
}

TEST_F(PinCallbacks, ConstantPinsNeverChange) {
    pin_i* never = shared_pin(shared_pin_never);
    ASSERT_TRUE(add(never, 0));
    never->cancel();
    never->pulse();
    EXPECT_EQ(never->cancelled(), 0);
    EXPECT_TRUE(log.empty());
    // Neither cancel nor pulse ran the callback on this pin, so remove still reports success.
    EXPECT_TRUE(never->remove(&records[0].record));

    pin_i* always = shared_pin(shared_pin_always);
    always->pulse();
    EXPECT_EQ(always->cancelled(), 1);
    EXPECT_FALSE(add(always, 1));
    EXPECT_TRUE(log.empty());
}

TEST(SharedPins, IndexesAboveTenAreTheAlwaysCancelledPin) {
    pin_i* always = shared_pin(11);
    for (u32 index : {11u, 12u, 42u, 0xFFFFFFFFu}) EXPECT_EQ(shared_pin(index), always) << index;
    EXPECT_EQ(always->cancelled(), 1);
    EXPECT_EQ(shared_pin(0)->cancelled(), 0);
    EXPECT_EQ(shared_pin(shared_pin_ready)->cancelled(), 1);  // cancelled by the table's set-up
    // Indexes 0 to 11 stand for twelve different pins; each pair is compared once, 66 in all.
    for (u32 a = 0; a <= 11; ++a)
        for (u32 b = a + 1; b <= 11; ++b) EXPECT_NE(shared_pin(a), shared_pin(b)) << a << " " << b;
}

struct PinWaitCase {
    const char* shows;
    u32 first;   // shared pin index, or none_index for a null pin
    u32 second;  // shared pin index, or none_index for no second pin
    u32 timeout_ms;
    bool expected;
};

// shared_pin accepts this value too and would return the always-cancelled pin, so a case's index
// has to go through pin_or_none to become a null pin.
constexpr u32 none_index = 0xFFFFFFFFu;

pin_i* pin_or_none(u32 index) { return index == none_index ? nullptr : shared_pin(index); }

TEST(PinWait, ReturnsWhetherTheFirstPinWasCancelled) {
    const PinWaitCase cases[] = {
        {"an always-cancelled pin returns at once", 11, none_index, kvsync_no_timeout, true},
        {"a never-cancelled pin times out", 0, none_index, 0, false},
        {"a never-cancelled pin times out after a while", 0, none_index, 1, false},
        {"a cancelled second pin ends the wait", 0, 11, kvsync_no_timeout, false},
        {"both cancelled", 11, 11, kvsync_no_timeout, true},
        {"a null first pin is never cancelled", none_index, none_index, 0, false},
        {"a null first pin with a cancelled second", none_index, 11, kvsync_no_timeout, false},
    };
    for (const PinWaitCase& c : cases)
        EXPECT_EQ(pin_wait(pin_or_none(c.first), pin_or_none(c.second), c.timeout_ms), c.expected)
            << c.shows;
}

TEST(PinWait, WakesWhenTheFirstPinIsCancelledOrPulsedElsewhere) {
    for (bool pulse : {false, true}) {
        kvsync_pin_c pin;
        kvsync_pin_c second;
        std::thread canceller([&] {
            sleep_ms(5);  // usually after the wait has begun; either order must work
            if (pulse)
                pin.pulse();
            else
                pin.cancel();
        });
        EXPECT_TRUE(pin_wait(&pin, &second, kvsync_no_timeout)) << pulse;
        canceller.join();
        // The true above reports that the first pin fired, not the state it is in: after a pulse
        // the pin reads 0 again.
        EXPECT_EQ(pin.cancelled(), pulse ? 0 : 1);
    }
}

TEST_F(PinCallbacks, ATimedOutWaitLeavesBothPinsAsBefore) {
    kvsync_pin_c second;
    ASSERT_TRUE(add(&pin, 0));
    ASSERT_TRUE(add(&second, 1));
    EXPECT_FALSE(pin_wait(&pin, &second, 0));
    // Both callbacks must still run, once each, which shows that the wait left the pins' own
    // records attached.
    pin.cancel();
    second.cancel();
    EXPECT_EQ(log, (std::vector<int>{0, 1}));
}

TEST(PinWait, CancelRacingWithATimeoutEndsCleanly) {
    for (int round = 0; round < 200; ++round) {
        kvsync_pin_c pin;
        std::thread canceller([&] { pin.cancel(); });
        // The limit alternates between 0 and 1 ms, so the cancel may land before, during or after
        // the wait. Either result is right, but true must go with a cancelled pin.
        const bool fired = pin_wait(&pin, nullptr, u32(round % 2));
        // The thread refers to this round's pin and must end before the pin is destroyed.
        canceller.join();
        if (fired) {
            EXPECT_EQ(pin.cancelled(), 1);
        }
    }
}

}  // namespace
