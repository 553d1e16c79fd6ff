#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "PlayerFixture.h"
#include "RecordingBatch.h"

// A decoding graphic whose decodes wait at a gate while it is shut: a test holds a loader in the
// middle of its work for as long as it likes, whatever the machine's speed.
class GatedGraphic : public DecodingGraphic {
public:
    // Shuts the gate while it lives, unless opened before.
    struct Shut {
        Shut() { shut(); }
        ~Shut() { open(); }
        Shut(const Shut&) = delete;
        Shut& operator=(const Shut&) = delete;
    };

    static void shut() {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_shut = true;
    }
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
    static ZGraphic* make() { return new GatedGraphic(); }
    static ZBatch* makeBatch() { return new RecordingBatch(); }

    bool loadPicture(const char* path, bool trueColor, bool alpha, bool splice, long phase,
                     ZGraphicSpliceStruct* splices) override {
        if (phase != 2) {
            std::unique_lock<std::mutex> lock(s_mutex);
            s_waiting++;
            s_changed.notify_all();
            s_changed.wait(lock, [] { return !s_shut; });
            s_waiting--;
        }
        return DecodingGraphic::loadPicture(path, trueColor, alpha, splice, phase, splices);
    }

private:
    static inline std::mutex s_mutex;
    static inline std::condition_variable s_changed;
    static inline bool s_shut = false;
    static inline long s_waiting = 0;
};
