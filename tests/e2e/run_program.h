// Runs a program (the viewer or a tool) with arguments in a working directory, its standard
// output and standard error kept apart, and reads PNG files back as pictures.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "xdriver.h"

namespace e2e {

class ProgramRun {
public:
    ProgramRun() = default;
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Starts binary with args in workDir (must exist) with these extra environment variables;
    // stdin is /dev/null. False with Error() when it cannot start.
    bool Start(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
               const std::vector<std::pair<std::string, std::string>>& env = {});
    // Waits (polling) until the program ends; true with its exit code (128 + signal) when it did.
    bool WaitExit(int timeoutMs, int* exitCode);
    // Ends the program with SIGKILL and reaps it (nothing when it has ended).
    void Kill();
    long Pid() const { return m_pid; }
    const std::string& Error() const { return m_error; }
    // What it wrote so far.
    std::string StdOut() const;
    std::string StdErr() const;

private:
    pid_t m_pid = -1;
    bool m_bExited = false;
    int m_nExitCode = -1;
    std::string m_outPath, m_errPath, m_error;
};

// Runs to the end (within timeoutMs); the exit code, or -1 when it did not end (then killed).
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};
RunResult RunToEnd(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
                   int timeoutMs = 120000, const std::vector<std::pair<std::string, std::string>>& env = {});

// A fresh directory under /tmp (removed by the object unless E2E_KEEP_WORKDIR is set).
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// A PNG file as a picture; empty when it cannot be read.
xdriver::Image LoadPng(const std::string& path);
// The number of pixels in which two pictures of the same size differ (all when sizes differ).
long DifferingPixels(const xdriver::Image& a, const xdriver::Image& b);
// The lines of a text.
std::vector<std::string> Lines(const std::string& text);
// Copies the demo's 3DS folder (SCENE.3ds and its texture) into dir/3DS.
bool CopyDemoScene(const std::string& dir);

}  // namespace e2e
