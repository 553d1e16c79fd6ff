/*
 * Makes, shares and removes a test's temporary folder, and reads and writes whole files. When the
 * named variable already holds a path, that folder is reused and not owned, so the destructor
 * leaves it alone. Otherwise mkdtemp makes a fresh folder and its path is published in the
 * variable.
 */
#include "TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempDir::TempDir(const char* inheritVariable) : m_variable(inheritVariable) {
    const char* inherited = m_variable ? getenv(m_variable) : nullptr;
    if (inherited && *inherited) {
        m_path = inherited;
        m_owned = false;
        return;
    }
    char pattern[] = "/tmp/bramble-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    // When mkdtemp fails the path stays empty, and the destructor removes nothing.
    m_path = made ? made : "";
    if (m_variable) setenv(m_variable, m_path.c_str(), 1);
}

TempDir::~TempDir() {
    if (!m_owned) return;
    if (m_variable) unsetenv(m_variable);
    std::error_code error;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

std::string makeLongFolder(const std::string& root, size_t length, char fill) {
    const size_t kLongestName = 200;
    std::string path = root;
    while (path.size() + 1 < length) {
        size_t name = std::min(kLongestName, length - path.size() - 1);
        // A last name of one character would leave the one before it a separator short.
        if (length - path.size() - 1 - name == 1) name--;
        path += "/" + std::string(name, fill);
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return path;
}
