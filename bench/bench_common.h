// Pieces the frame and measuring benchmarks share: the rendering window made as the
// application's second pass makes it (no dialog, the scene question answered by the benchmark),
// messages dispatched between frames, the median of rounds, and running the program again as
// a child.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/MainFrame.h"
#include "platform/afxwin.h"
#include "platform/wingl.h"

namespace bench {

// The answer the message-box hook gives the scene question, and the program named in the notes
// of other boxes.
inline int g_nSceneAnswer = IDYES;
inline const char* g_pszProgram = "bench";

// Answers the scene question as the benchmark needs; any other box (a model-file message) is
// noted on stderr and confirmed.
inline int BenchMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
    if (caption && std::strcmp(caption, "RederTest Selection") == 0) return g_nSceneAnswer;
    std::fprintf(stderr, "%s: message box \"%s\": %s\n", g_pszProgram, caption ? caption : "", text ? text : "");
    return IDOK;
}

// Dispatches every waiting message, as the run loop does between frames.
inline void DrainMessages(CWinApp& app) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!app.PumpMessage()) return;
    }
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Creates pFrame (new, not yet created) as the rendering window in this pixel format with the
// grid or the model scene, makes it the application's main window, shows it and dispatches its
// messages for 300 ms. Null when the creation failed (which deleted the frame).
inline CMainFrame* CreateBenchFrame(CWinApp& app, CMainFrame* pFrame, int nPixelFormat, bool bModelScene) {
    g_nSceneAnswer = bModelScene ? IDNO : IDYES;
    SetMessageBoxHook(BenchMessageBox);
    // The benchmark answers its own boxes and notes the others itself.
    SetMessageBoxCopies(false);
    pFrame->m_bSecondPass = true;
    pFrame->m_nPixelFormat = nPixelFormat;
    if (!pFrame->Create(nullptr, "MFC OpenGL", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr, nullptr, 0,
                        nullptr)) {
        return nullptr;
    }
    app.m_pMainWnd = pFrame;
    pFrame->ShowWindow(SW_SHOW);
    pFrame->UpdateWindow();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) DrainMessages(app);
    return pFrame;
}

// Runs this program as a child with args in dir; its stdout lines. onReady runs when the child
// prints READY (given the child's pid).
inline std::vector<std::string> RunChild(const std::vector<std::string>& args, const std::string& dir,
                                         void (*onReady)(pid_t)) {
    std::vector<std::string> lines;
    int fds[2];
    if (pipe(fds) != 0) return lines;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        static char self[] = "/proc/self/exe";
        argv.push_back(self);
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    // Whole lines, however long (the compare children print one number per round).
    char* buf = nullptr;
    size_t capacity = 0;
    while (in && getline(&buf, &capacity, in) >= 0) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line == "READY" && onReady) onReady(pid);
        lines.push_back(line);
    }
    std::free(buf);
    if (in) std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    return lines;
}

}  // namespace bench
