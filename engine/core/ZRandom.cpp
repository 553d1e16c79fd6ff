#include "ZRandom.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace {

// Made on first use, so no other unit's static initialiser can draw before it exists.
std::mt19937& generator() {
    static std::mt19937 engine;
    return engine;
}

bool g_bSeeded = false;

// The monotonic clock in microseconds, as ZMiscTools::getSeedValue gives it.
unsigned long clockSeed() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

void ZRandom::seed(unsigned long s) {
    generator().seed(static_cast<uint32_t>(s));
    g_bSeeded = true;
}

unsigned long ZRandom::getRandom() {
    if (!g_bSeeded) seed(clockSeed());
    return generator()();
}

float ZRandom::getRandomFloat() {
    return static_cast<float>(getRandom()) * (1.0f / 4294967296.0f);
}

double ZRandom::getRandomDouble() {
    return static_cast<double>(getRandom()) * (1.0 / 4294967296.0);
}
