// Program runs with separate output streams, scratch folders and PNG read-back (see run_program.h).
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/png_file.h"

#ifndef VIEWER_DEMO_DIR
#error "VIEWER_DEMO_DIR must name the demo folder"
#endif

namespace fs = std::filesystem;

namespace e2e {

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// The program is ended and reaped first, so it is no longer writing when its output files are
// removed.
ProgramRun::~ProgramRun() {
    Kill();
    std::error_code ec;
    if (!m_outPath.empty()) fs::remove(m_outPath, ec);
    if (!m_errPath.empty()) fs::remove(m_errPath, ec);
}

bool ProgramRun::Start(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
                       const std::vector<std::pair<std::string, std::string>>& env) {
    // These are writable arrays because mkstemp replaces the X's in place with the name it picked.
    char outTmpl[] = "/tmp/msaaviewer-run-out.XXXXXX";
    char errTmpl[] = "/tmp/msaaviewer-run-err.XXXXXX";
    int out = mkstemp(outTmpl);
    int err = mkstemp(errTmpl);
    if (out < 0 || err < 0) {
        m_error = "mkstemp failed";
        if (out >= 0) close(out);
        if (err >= 0) close(err);
        return false;
    }
    // Stored before the fork, so the destructor removes the files even when the fork fails.
    m_outPath = outTmpl;
    m_errPath = errTmpl;
    std::vector<std::string> argvStrings;
    argvStrings.push_back(binary);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argvPointers;
    // The pointers are taken only once argvStrings is complete, since a later push_back could move
    // the strings and leave them dangling.
    for (std::string& s : argvStrings) argvPointers.push_back(s.data());
    argvPointers.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        m_error = "fork failed";
        close(out);
        close(err);
        return false;
    }
    if (pid == 0) {
        // From here on the child can report failure only by its exit status: 126 for a bad
        // workDir, 127 when execv fails. Start has returned true by then, and WaitExit delivers
        // the code. A relative binary path is resolved against workDir, and _exit keeps the child
        // from running the parent's exit handlers.
        if (chdir(workDir.c_str()) != 0) _exit(126);
        for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(binary.c_str(), argvPointers.data());
        _exit(127);
    }
    // The parent reads the output later by path. Because these are files and not pipes, the
    // program cannot stall on output nobody has read yet.
    close(out);
    close(err);
    m_pid = pid;
    m_bExited = false;
    return true;
}

bool ProgramRun::WaitExit(int timeoutMs, int* exitCode) {
    if (m_pid < 0) return false;
    // A process can be reaped only once, so its result is kept and later calls answer from it.
    if (!m_bExited) {
        bool ended = xdriver::WaitUntil(
            [&] {
                int status = 0;
                // WNOHANG returns 0 while the program runs, which keeps the poll going.
                pid_t r = waitpid(m_pid, &status, WNOHANG);
                if (r != m_pid) return false;
                // An exit with 3 gives 3; an end by SIGSEGV (11) gives 128 + 11 = 139.
                m_nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                m_bExited = true;
                return true;
            },
            timeoutMs, 10);
        if (!ended) return false;
    }
    if (exitCode) *exitCode = m_nExitCode;
    return true;
}

void ProgramRun::Kill() {
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    if (m_pid < 0 || m_bExited) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_bExited = true;
    m_nExitCode = 128 + SIGKILL;
}

std::string ProgramRun::StdOut() const { return m_outPath.empty() ? "" : ReadWholeFile(m_outPath); }
std::string ProgramRun::StdErr() const { return m_errPath.empty() ? "" : ReadWholeFile(m_errPath); }

RunResult RunToEnd(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
                   int timeoutMs, const std::vector<std::pair<std::string, std::string>>& env) {
    RunResult result;
    ProgramRun run;
    if (!run.Start(binary, args, workDir, env)) {
        // exitCode keeps its initial -1 here, and err carries the reason instead of the program's
        // output.
        result.err = run.Error();
        return result;
    }
    if (!run.WaitExit(timeoutMs, &result.exitCode)) {
        run.Kill();
        // Kill records 137 in run, but the caller gets -1, which tells a timeout from a program
        // that died by a signal.
        result.exitCode = -1;
    }
    // Must be read before run goes out of scope, as its destructor deletes both files.
    result.out = run.StdOut();
    result.err = run.StdErr();
    return result;
}

ScratchDir::ScratchDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    // On failure m_path stays empty, which the destructor takes as nothing to remove.
    if (mkdtemp(pattern.data())) m_path = pattern;
}

ScratchDir::~ScratchDir() {
    if (m_path.empty() || std::getenv("E2E_KEEP_WORKDIR")) return;
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

xdriver::Image LoadPng(const std::string& path) {
    xdriver::Image img;
    std::string error;
    // Returns a new picture so that nothing half filled by a failed read gets out.
    if (!ReadPngFile(path, &img.width, &img.height, &img.rgb, &error)) return xdriver::Image{};
    return img;
}

// A final newline adds no extra line: "a\n\nb\n" gives "a", "" and "b", and an empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

long DifferingPixels(const xdriver::Image& a, const xdriver::Image& b) {
    // Counts the pixels of the larger picture: 1024x768 against an empty one gives 786,432.
    if (a.width != b.width || a.height != b.height) return static_cast<long>(std::max(a.rgb.size(), b.rgb.size()) / 3);
    long n = 0;
    // The comparison is exact, and a pixel counts once however many of its channels differ.
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ++n;
    return n;
}

bool CopyDemoScene(const std::string& dir) {
    std::error_code ec;
    // Without an overwrite option, a file already present in the target is an error, so a second
    // copy into the same dir returns false.
    fs::copy(fs::path(VIEWER_DEMO_DIR) / "3DS", fs::path(dir) / "3DS", fs::copy_options::recursive, ec);
    return !ec;
}

}  // namespace e2e
