#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "PlayerFixture.h"

// Holds the decoding graphics' decodes at a gate while it is shut: a test keeps a loader in the
// middle of its work for as long as it likes, whatever the machine's speed. Shut while it lives,
// unless opened before; its state is static, as a loader may pass the open gate after the test.
class DecodeGate {
public:
    DecodeGate() {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_shut = true;
        DecodingGraphic::onDecode = pass;
    }
    ~DecodeGate() { open(); }
    DecodeGate(const DecodeGate&) = delete;
    DecodeGate& operator=(const DecodeGate&) = delete;

    static void open() {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_shut = false;
        s_changed.notify_all();
    }
    // Until a decode waits at the gate; the limit only turns a hang into a failure.
    static bool awaitWaitingDecode() {
        std::unique_lock<std::mutex> lock(s_mutex);
        return s_changed.wait_for(lock, std::chrono::seconds(20), [] { return s_waiting > 0; });
    }

private:
    static void pass(const char*) {
        std::unique_lock<std::mutex> lock(s_mutex);
        s_waiting++;
        s_changed.notify_all();
        s_changed.wait(lock, [] { return !s_shut; });
        s_waiting--;
    }

    static inline std::mutex s_mutex;
    static inline std::condition_variable s_changed;
    static inline bool s_shut = false;
    static inline long s_waiting = 0;
};
