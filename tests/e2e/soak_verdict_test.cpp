// The long-run check's memory verdict, run short: the soak driver drives the real viewer with
// random input and judges the trend of its heap in use. With a leak of 10 kB a second planted in
// the viewer the verdict fails; without it, it passes. Only the memory verdict and the viewer's
// end on Esc are checked here: the driver's stall figures depend on the machine's speed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

#ifdef SOAK_DRIVER_BINARY
// Runs the driver for a short while (seed fixed, a sample every 2 s) and returns its report.
std::string Soak(const std::string& environment) {
    const std::string command = environment + " '" SOAK_DRIVER_BINARY "' '" VIEWER_BINARY "' '" VIEWER_DEMO_DIR
                                "' 0.4 7 2 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}
#endif

}  // namespace

TEST(SoakVerdict, APlantedLeakFailsItAndTheViewerPasses) {
#ifndef SOAK_DRIVER_BINARY
    GTEST_SKIP() << "the soak driver is not built";
#else
    struct Case {
        const char* what;
        const char* environment;
        const char* verdict;
    };
    const Case cases[] = {
        {"a leak of 10 kB a second", "MSAAVIEWER_SOAK_LEAK=10", "soak: memory: FAILED\n"},
        {"the viewer as it is", "MSAAVIEWER_SOAK_LEAK=", "soak: memory: ok\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string report = Soak(c.environment);
        EXPECT_NE(report.find("soak: heap in use, "), std::string::npos) << report;
        EXPECT_NE(report.find(c.verdict), std::string::npos) << report;
        EXPECT_NE(report.find("soak: the viewer ended on Esc with status 0\n"), std::string::npos) << report;
    }
#endif
}
