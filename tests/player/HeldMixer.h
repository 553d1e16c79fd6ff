#pragma once

#include <AL/alc.h>
#include <AL/alext.h>

// Stops OpenAL's mixing while it lives. The null device plays voices out in real time, so a short
// sound may end before a test on a busy machine looks at it; held, a voice started meanwhile
// plays until the hold ends. Made once the sound device is open.
class HeldMixer {
public:
    HeldMixer() {
        m_device = alcGetContextsDevice(alcGetCurrentContext());
        if (!m_device || !alcIsExtensionPresent(m_device, "ALC_SOFT_pause_device")) return;
        m_pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(
            alcGetProcAddress(m_device, "alcDevicePauseSOFT"));
        m_resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(
            alcGetProcAddress(m_device, "alcDeviceResumeSOFT"));
        if (!m_pause || !m_resume) return;
        m_pause(m_device);
        m_held = true;
    }
    ~HeldMixer() { release(); }
    HeldMixer(const HeldMixer&) = delete;
    HeldMixer& operator=(const HeldMixer&) = delete;

    bool isHeld() const { return m_held; }
    void release() {
        if (m_held) m_resume(m_device);
        m_held = false;
    }

private:
    ALCdevice* m_device = nullptr;
    LPALCDEVICEPAUSESOFT m_pause = nullptr;
    LPALCDEVICERESUMESOFT m_resume = nullptr;
    bool m_held = false;
};
