/*
 * Searches display numbers 4000 to 4999 for the first one with no X lock file in /tmp and no
 * socket that accepts a connection, either as a file-system path or as the same path in the
 * abstract namespace. It returns that number as ":N", or an empty string if every number is taken.
 */
#include "UnusedDisplay.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

// Whether something accepts connections at the socket; abstract names begin with a zero byte.
bool listening(const std::string& name, bool abstract) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    size_t offset = abstract ? 1 : 0;
    if (name.size() + offset >= sizeof(address.sun_path)) return false;
    memcpy(address.sun_path + offset, name.data(), name.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A file path counts its terminating zero, and an abstract name counts its leading zero byte
    // instead. For the 20-byte path of :4000, both forms therefore pass 21 bytes after the family
    // field.
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                              name.size() + (abstract ? 0 : 1));
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
}

}  // namespace

std::string unusedDisplay() {
    for (int number = 4000; number < 5000; number++) {
        std::string digits = std::to_string(number);
        std::string socket = "/tmp/.X11-unix/X" + digits;
        struct stat info;
        if (stat(("/tmp/.X" + digits + "-lock").c_str(), &info) == 0) continue;
        if (listening(socket, false) || listening(socket, true)) continue;
        return ":" + digits;
    }
    return "";
}
