#pragma once

#include <string>

// The per-user folder that holds the settings, the log and the saved games: made whole, owned by
// one copy of the game at a time, and the place where a file the game cannot use is kept aside
// rather than written over.
class ZStateFolder {
public:
    enum TakeResult {
        eTaken,         // this process owns the folder until release, or until it ends
        eTakenByOther,  // another process owns it
        eNotTaken,      // the folder cannot be locked (reason says why): nobody owns it
    };

    ZStateFolder() = default;
    ~ZStateFolder();
    ZStateFolder(const ZStateFolder&) = delete;
    ZStateFolder& operator=(const ZStateFolder&) = delete;

    // Makes every missing folder of the path, which is used as it is. False, with the system's
    // reason, when the path is not a folder afterwards.
    static bool make(const char* path, std::string& reason);

    // Locks the folder for this process, through the file kLockName in it (made when missing).
    // The system drops the lock when the process ends, however it ends, so a crash never leaves
    // the folder owned; a process forked meanwhile holds it too until it ends or the owner
    // releases it.
    TakeResult take(const char* path, std::string& reason);
    void release();
    static const char kLockName[];

    // Whether something (a file, a folder, a link) is at the path. A path that cannot be looked
    // at (a folder that may not be searched) counts as there, so that nothing is written over it;
    // one through a file names nothing.
    static bool exists(const char* path);
    // Why the file at path cannot be read whole; empty when it can.
    static std::string whyUnreadable(const char* path);
    // Moves the file to its name plus ".bad", over an older one. False with the reason.
    static bool keepAside(const char* path, std::string& keptAs, std::string& reason);

private:
    int m_lock = -1;
};
