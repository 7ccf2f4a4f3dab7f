#include "process/console_signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The system under the state machine. Its window thread is a real thread that announces its
// window, then waits for a stop (destroying the window, or ending without doing so) or for the
// end of the session; "sleeping forever" blocks until the fixture ends.
class FakeSystem final : public ConsoleSignalsSystem {
public:
    enum class OnStop { destroy, vanish };

    // Sleepers are released before the join, since a window thread parked in `sleep_forever` would
    // otherwise block it for good. This does not wake a thread still waiting for a stop or a
    // session end, so a test that starts the window must cause one of them first.
    ~FakeSystem() {
        {
            std::lock_guard guard(mutex);
            sleepers_released = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }

    void install_handler() override { ++installs; }
    void remove_handler() override { ++removes; }
    bool has_console() override { return console; }

    // Returns only after the window is announced, so init never continues with a half-started
    // thread. The object's own address serves as the thread handle, which the wait and close calls
    // check.
    void* start_window_thread() override {
        ++thread_starts;
        if (thread_fails) return nullptr;
        thread = std::thread([this] { window_thread(); });
        std::unique_lock guard(mutex);
        changed.wait(guard, [this] { return window_announced; });
        return this;
    }

    // The count outlasts the notification, so a stop posted before the window thread begins to
    // wait is not lost.
    void post_stop(void* window) override {
        EXPECT_EQ(window, &window_token);
        std::lock_guard guard(mutex);
        ++stops;
        changed.notify_all();
    }

    bool wait_thread(void* handle, u32 timeout_ms) override {
        EXPECT_EQ(handle, this);
        ++thread_waits;
        if (timeout_ms == thread_wait_without_limit) ++unlimited_waits;
        std::unique_lock guard(mutex);
        // The unlimited value gets its own branch because `wait_for` would treat it as a finite
        // number of milliseconds.
        if (timeout_ms == thread_wait_without_limit) {
            changed.wait(guard, [this] { return thread_ended; });
        } else {
            changed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                             [this] { return thread_ended; });
        }
        return thread_ended;
    }

    void close_thread(void* handle) override {
        EXPECT_EQ(handle, this);
        ++closes;
    }

    // The sleeper is counted before it blocks, which lets a test wait for its arrival. With
    // `sleepers_released` already set, the call is counted and returns at once.
    void sleep_forever() override {
        std::unique_lock guard(mutex);
        ++sleepers;
        changed.notify_all();
        changed.wait(guard, [this] { return sleepers_released; });
    }

    void request_session_end() {
        std::lock_guard guard(mutex);
        session_end_requested = true;
        changed.notify_all();
    }

    void wait_for_sleepers(int count) {
        std::unique_lock guard(mutex);
        changed.wait(guard, [&] { return sleepers >= count; });
    }

    bool ended() {
        std::lock_guard guard(mutex);
        return thread_ended;
    }

    ConsoleSignals* signals = nullptr;
    bool console = true;
    bool thread_fails = false;
    OnStop on_stop = OnStop::destroy;
    bool sleepers_released = false;  // guarded by mutex once threads run

    std::atomic<int> installs{0}, removes{0}, thread_starts{0}, thread_waits{0}, unlimited_waits{0},
        closes{0};
    std::atomic<int> stops{0}, sleepers{0};  // changed under the mutex
    char window_token = 0;

private:
    void window_thread() {
        signals->window_created(&window_token);
        std::unique_lock guard(mutex);
        window_announced = true;
        changed.notify_all();
        changed.wait(guard, [this] { return stops > 0 || session_end_requested; });
        if (stops == 0) {
            guard.unlock();
            signals->session_ending();
            guard.lock();
        } else if (on_stop == OnStop::destroy) {
            guard.unlock();
            signals->window_destroyed();
            guard.lock();
        }
        thread_ended = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    bool window_announced = false;
    bool session_end_requested = false;
    bool thread_ended = false;
};

class ConsoleSignalsTest : public ::testing::Test {
protected:
    void SetUp() override { system.signals = &signals; }

    bool init() { return signals.init(system, &pin); }

    // The fake goes first and joins its thread while the state and the pin it uses still exist.
    kvsync_pin_c pin;
    ConsoleSignals signals;
    FakeSystem system;
};

TEST_F(ConsoleSignalsTest, OnlyTheFirstInitInstallsAndTheExitHookRunsOnce) {
    system.console = false;
    EXPECT_TRUE(init());
    EXPECT_FALSE(init());
    EXPECT_EQ(system.installs, 1);
    // The second init must not reach the fake's thread start: assigning over a joinable
    // `std::thread` would terminate the program.
    EXPECT_EQ(system.thread_starts, 1);

    signals.exit_hook();
    signals.exit_hook();
    EXPECT_EQ(system.removes, 1);
    EXPECT_EQ(system.closes, 1);
}

TEST_F(ConsoleSignalsTest, WithAConsoleThereIsNoWindow) {
    EXPECT_TRUE(init());
    EXPECT_EQ(system.thread_starts, 0);
    signals.exit_hook();
    EXPECT_EQ(system.thread_waits, 0);
    EXPECT_EQ(system.closes, 0);
}

TEST(ConsoleSignalsHandler, StopRequestsCancelTheInterruptAndAreHandled) {
    struct {
        u32 type;
        bool handled;
    } const cases[] = {
        {ctrl_c_event, true}, {ctrl_break_event, true},  {ctrl_close_event, true},    {3, false},
        {4, false},           {ctrl_logoff_event, true}, {ctrl_shutdown_event, true}, {7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        kvsync_pin_c pin;
        ConsoleSignals signals;
        FakeSystem system;
        system.sleepers_released = true;
        system.signals = &signals;
        signals.init(system, &pin);
        EXPECT_EQ(signals.ctrl_handler(c.type), c.handled);
        EXPECT_EQ(pin.cancelled(), c.handled ? 1 : 0);
        // Only the close event waits for the system to end the process.
        EXPECT_EQ(system.sleepers, c.type == ctrl_close_event ? 1 : 0);
        signals.exit_hook();
    }
}

TEST_F(ConsoleSignalsTest, HandlersThatStartAfterTheExitHookDoNothing) {
    init();
    signals.exit_hook();
    // A late handler still reports the event as handled, though it leaves the pin alone.
    EXPECT_TRUE(signals.ctrl_handler(ctrl_c_event));
    EXPECT_EQ(pin.cancelled(), 0);
}

// A callback attached to the pin ahead of the state's, which holds the handler that cancels the
// pin until the test lets it go.
struct Blocker {
    // Must stay the first member, because the callback casts the record's address back to the
    // whole blocker.
    pin_callback_t record{};
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

void block_until_released(pin_callback_t* record) {
    auto* blocker = reinterpret_cast<Blocker*>(record);
    blocker->entered = true;
    while (!blocker->released) std::this_thread::sleep_for(1ms);
}

TEST_F(ConsoleSignalsTest, TheExitHookWaitsForAHandlerInProgress) {
    Blocker blocker;
    ASSERT_TRUE(pin.add(block_until_released, &blocker.record));
    init();
    std::thread handler([this] { EXPECT_TRUE(signals.ctrl_handler(ctrl_c_event)); });
    while (!blocker.entered) std::this_thread::sleep_for(1ms);

    std::atomic<bool> hook_returned{false};
    std::thread hook([&] {
        signals.exit_hook();
        hook_returned = true;
    });
    while (system.removes == 0) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(hook_returned) << "the exit hook returned while a handler was running";

    blocker.released = true;
    handler.join();
    hook.join();
    EXPECT_TRUE(hook_returned);
}

TEST(ConsoleSignalsExit, StopsTheWindowAndWaitsForItsThread) {
    for (auto on_stop : {FakeSystem::OnStop::destroy, FakeSystem::OnStop::vanish}) {
        SCOPED_TRACE(on_stop == FakeSystem::OnStop::destroy ? "destroys" : "vanishes");
        kvsync_pin_c pin;
        ConsoleSignals signals;
        FakeSystem system;
        system.signals = &signals;
        system.console = false;
        system.on_stop = on_stop;
        signals.init(system, &pin);

        signals.exit_hook();
        EXPECT_TRUE(system.ended()) << "the window thread outlived the exit hook";
        EXPECT_EQ(system.stops, 1);
        EXPECT_EQ(system.closes, 1);
        EXPECT_EQ(pin.cancelled(), 0);
    }
}

TEST_F(ConsoleSignalsTest, AnInterruptStopsTheWindowAndItsThreadIsNotWaitedFor) {
    system.console = false;
    init();
    pin.cancel();
    signals.exit_hook();
    // At least one, since both the cancellation and the exit hook may post a stop.
    EXPECT_GE(system.stops, 1);
    EXPECT_EQ(system.thread_waits, 0);
    EXPECT_EQ(system.closes, 0);  // forgotten, not closed
}

TEST_F(ConsoleSignalsTest, TheEndOfTheSessionCancelsTheInterruptAndTheExitHookDoesNotHang) {
    system.console = false;
    init();
    system.request_session_end();
    // A sleeper shows that `session_ending` has got as far as its sleep, so the checks below do
    // not race with the window thread.
    system.wait_for_sleepers(1);
    EXPECT_EQ(pin.cancelled(), 1);

    signals.exit_hook();
    EXPECT_FALSE(system.ended());
    // A wait with a limit is allowed here; one without would hang, as the thread sleeps until the
    // fake is destroyed.
    EXPECT_EQ(system.unlimited_waits, 0);
}

TEST_F(ConsoleSignalsTest, ASessionEndAfterAnEarlierInterruptIsNotWaitedForEither) {
    // Interrupted before init: the callback runs at once, and the window thread started after
    // it stays known to the exit hook.
    pin.cancel();
    system.console = false;
    init();
    system.request_session_end();
    system.wait_for_sleepers(1);

    signals.exit_hook();
    EXPECT_FALSE(system.ended());
    EXPECT_EQ(system.unlimited_waits, 0);
    // One close, unlike an interrupt after init, where the handle is forgotten and the count stays
    // 0.
    EXPECT_EQ(system.closes, 1);
}

TEST_F(ConsoleSignalsTest, WithoutAWindowThreadTheHandlerIsStillInstalled) {
    system.console = false;
    // A null handle from the thread start leaves the exit hook nothing to wait for, while Ctrl+C
    // still cancels the pin.
    system.thread_fails = true;
    init();
    EXPECT_EQ(system.installs, 1);
    EXPECT_TRUE(signals.ctrl_handler(ctrl_c_event));
    EXPECT_EQ(pin.cancelled(), 1);
    signals.exit_hook();
    EXPECT_EQ(system.thread_waits, 0);
}

}  // namespace
