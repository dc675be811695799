// A scratch working directory for tests that read files relative to the working directory.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

// A fresh folder under /tmp, removed with everything in it when the object goes; the working
// directory stays.
class TempFolder {
public:
    // prefix names the folder, e.g. "formats_test" gives /tmp/formats_test_XXXXXX.
    explicit TempFolder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;  // empty when it could not be made
};

// A fresh directory under /tmp that is the working directory while the object lives; the
// previous working directory comes back and the directory tree is removed when it goes.
class TempWorkDir {
public:
    // prefix names the directory, e.g. "texture_load" gives /tmp/texture_load_XXXXXX.
    explicit TempWorkDir(const std::string& prefix) {
        char old[4096];
        if (!getcwd(old, sizeof old)) return;
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        m_path = pattern;
        if (chdir(m_path.c_str()) != 0) return;
        m_oldCwd = old;
    }
    ~TempWorkDir() {
        if (!m_oldCwd.empty() && chdir(m_oldCwd.c_str()) != 0) return;
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    // True when the directory exists and is the working directory.
    bool ok() const { return !m_oldCwd.empty(); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_oldCwd;
};
