// msaa-compare OUT.png: renders the same frame of a scene in every antialiasing mode the viewer
// offers and as the truth (64 samples per pixel on an ordered grid), one headless viewer run
// each, and writes one sheet with the frames side by side, a magnified crop of the same slanted
// edge under each, under that the same crop of its error map against the truth, and labels with
// each mode's figures: the mean error over the aliased pixels, its 99th percentile and the PSNR.
// The figures also go to standard output, as a table or (--json) as JSON.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "compare_picture.h"
#include "compare_report.h"
#include "compare/ModeList.h"
#include "measure/ErrorMeasure.h"
#include "platform/png_file.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: msaa-compare [OPTION]... [OUT.png]\n"
    "Renders frame N of a scene in every antialiasing mode the viewer offers (off, MSAA N,\n"
    "SSAA N, FXAA, the window's own format) and as the truth, 64 samples per pixel on an 8 x 8\n"
    "grid (one msaaviewer --capture run each, in the working directory), and writes OUT.png:\n"
    "the frames side by side, under each an 8x magnified crop of the same slanted edge, under\n"
    "that the same crop of its error map against the truth, labelled with the mode's figures.\n"
    "The figures are printed as a table: the mean error over the aliased pixels (where off\n"
    "differs from the truth by more than 2 levels), its 99th percentile and the PSNR of the\n"
    "whole frame, all in 8-bit levels of the largest channel difference.\n"
    "\n"
    "  --scene grid|model   the scene (default grid; model needs 3DS/SCENE.3ds here)\n"
    "  --model FILE         the model scene with this model file (3DS, glTF 2.0, OBJ, STL\n"
    "                       or PLY) instead of 3DS/SCENE.3ds\n"
    "  --frames N           the frame captured (default 200)\n"
    "  --samples N          start every run with N window samples (default: the largest count\n"
    "                       of 1, 2, 4, 8 and 16 the display offers, else 0)\n"
    "  --json               print the figures as JSON instead of the table (OUT.png optional)\n"
    "  --viewer PATH        the viewer to run (default: msaaviewer beside this program)\n"
    "  -h, --help           print this help and exit\n";

const int kZoom = 8;
const int kCropWidth = 64, kCropHeight = 48;

// Runs a program with these arguments, its standard output into outPath and its standard error
// into errPath. Returns the exit code (128 + signal), or -1 when it could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& outPath,
               const std::string& errPath) {
    std::vector<std::string> words = args;
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        execv(program.c_str(), argv.data());
        std::fprintf(stderr, "msaa-compare: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The first nMaxBytes of a file (what a run printed; a viewer that prints without end is not
// held whole).
std::string ReadText(const std::string& path, size_t nMaxBytes = 1 << 20) {
    std::ifstream in(path, std::ios::binary);
    std::string text(nMaxBytes, '\0');
    in.read(&text[0], static_cast<std::streamsize>(nMaxBytes));
    text.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return text;
}

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Why a run of the viewer failed, as it said on its standard error: its first line of its own
// ("msaaviewer: ...", without that prefix), else its last line; empty when it said nothing.
std::string ViewerReason(const std::vector<std::string>& errLines) {
    const std::string prefix = "msaaviewer: ";
    for (const std::string& line : errLines)
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    return errLines.empty() ? std::string() : errLines.back();
}

// The text of the viewer's first error box ("msaaviewer: Error: TEXT"): a model file it refused,
// after which it draws the room without the model and still exits 0. Empty when there is none.
std::string ViewerError(const std::vector<std::string>& errLines) {
    const std::string prefix = "msaaviewer: Error: ";
    for (const std::string& line : errLines)
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    return "";
}

// The viewer beside this program: the build puts both into one folder, and they are installed
// together.
std::string DefaultViewer() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "msaaviewer";
    return (self.parent_path() / "msaaviewer").string();
}

// The distinct sample counts of the formats that --list-formats marks as accepted.
std::vector<int> OfferedCounts(const std::string& listing) {
    std::vector<int> counts;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        int format = 0, samples = 0;
        if (line.size() < 2 || line[0] != '*') continue;
        if (std::sscanf(line.c_str() + 1, "%d %d", &format, &samples) != 2) continue;
        if (std::find(counts.begin(), counts.end(), samples) == counts.end()) counts.push_back(samples);
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

// The text of the listing's "modes: " line (the viewer's mode words); empty when there is none.
std::string ListedModeLine(const std::string& listing) {
    const std::string key = "modes: ";
    size_t at = listing.compare(0, key.size(), key) == 0 ? 0 : listing.find("\n" + key);
    if (at == std::string::npos) return "";
    if (at > 0) ++at;
    size_t end = listing.find('\n', at);
    return listing.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

// The sample count a framebuffer of this count obtains, from the listing's "framebuffer N
// samples (got G)" line; N when the listing does not say.
int ListedFramebufferCount(const std::string& listing, int nSamples) {
    const std::string key = "  framebuffer " + std::to_string(nSamples) + " samples (got ";
    size_t at = listing.find(key);
    if (at == std::string::npos) return nSamples;
    return std::atoi(listing.c_str() + at + key.size());
}

// A whole number from lo to hi, read as the viewer reads its options.
bool ParseCount(const char* text, int lo, int hi, int* value) {
    long n = 0;
    if (!ParseWholeNumber(text, &n) || n < lo || n > hi) return false;
    *value = static_cast<int>(n);
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "msaa-compare: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "msaa-compare: %s\nTry 'msaa-compare --help' for more information.\n", message.c_str());
    return 2;
}

// Removes the scratch folder of the captures when the run ends.
struct ScratchFolder {
    std::string path;
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

}  // namespace

int main(int argc, char** argv) {
    static const option kLongOptions[] = {
        {"scene", required_argument, nullptr, 's'}, {"frames", required_argument, nullptr, 'f'},
        {"viewer", required_argument, nullptr, 'v'}, {"json", no_argument, nullptr, 'j'},
        {"samples", required_argument, nullptr, 'n'}, {"model", required_argument, nullptr, 'm'},
        {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0},
    };
    std::string scene = "grid", viewer, model;
    int frames = 200;
    bool bJson = false;
    int samplesOption = -1;
    opterr = 0;
    for (;;) {
        int c = getopt_long(argc, argv, ":h", kLongOptions, nullptr);
        if (c == -1) break;
        switch (c) {
            case 's':
                scene = optarg;
                if (scene != "grid" && scene != "model")
                    return UsageError("invalid value '" + scene + "' for --scene (grid or model)");
                break;
            case 'f':
                if (!ParseCount(optarg, 1, 100000000, &frames))
                    return UsageError(std::string("invalid value '") + optarg + "' for --frames");
                break;
            case 'v':
                viewer = optarg;
                break;
            case 'j':
                bJson = true;
                break;
            case 'n':
                if (!ParseCount(optarg, 0, 16, &samplesOption) ||
                    (samplesOption != 0 && samplesOption != 1 && samplesOption != 2 && samplesOption != 4 &&
                     samplesOption != 8 && samplesOption != 16))
                    return UsageError(std::string("invalid value '") + optarg + "' for --samples (0, 1, 2, 4, 8 or 16)");
                break;
            case 'm':
                if (!*optarg) return UsageError("empty file name for --model");
                model = optarg;
                scene = "model";
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                return 0;
            case ':':
                return UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
            default:
                return UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (argc - optind > 1 || (argc - optind == 0 && !bJson)) return UsageError("give one output file (OUT.png)");
    const std::string outPath = argc - optind == 1 ? argv[optind] : "";
    if (viewer.empty()) viewer = DefaultViewer();
    if (access(viewer.c_str(), X_OK) != 0) return Fail("no viewer at " + viewer + " (use --viewer PATH)");
    // The sheet is written after every run: a place it cannot go is named before the first.
    if (!outPath.empty()) {
        std::error_code ec;
        const fs::path folder = fs::path(outPath).parent_path();
        if (fs::is_directory(outPath, ec)) return Fail("cannot write " + outPath + ": " + std::strerror(EISDIR));
        if (access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
            return Fail("cannot write " + outPath + ": " + std::strerror(errno));
    }

    char scratchTemplate[] = "/tmp/msaa-compare.XXXXXX";
    if (!mkdtemp(scratchTemplate)) return Fail(std::string("cannot make a scratch folder: ") + std::strerror(errno));
    ScratchFolder scratch{scratchTemplate};

    const std::string listPath = scratch.path + "/formats.txt", listErrPath = scratch.path + "/formats.err";
    int code = RunProgram(viewer, {"--list-formats"}, listPath, listErrPath);
    if (code != 0) {
        const std::string reason = ViewerReason(TextLines(ReadText(listErrPath)));
        return Fail("the viewer could not list the pixel formats (exit status " + std::to_string(code) + ")" +
                    (reason.empty() ? "" : ": " + reason));
    }
    const std::string listing = ReadText(listPath);
    // Every run starts with the largest sample count the dialog offers, so that the window's
    // own mode shows the display's best multisample format.
    int windowSamples = 0;
    for (int n : OfferedCounts(listing))
        if (n == 1 || n == 2 || n == 4 || n == 8 || n == 16) windowSamples = std::max(windowSamples, n);
    if (samplesOption >= 0) windowSamples = samplesOption;
    std::vector<AaMode> listed;
    std::string badWord;
    if (!ModesFromWords(ListedModeLine(listing), &listed, &badWord))
        return Fail("the viewer lists a mode that msaa-compare does not know: '" + badWord + "'");
    const auto listedKind = [&](AaKind kind) {
        return std::any_of(listed.begin(), listed.end(), [&](const AaMode& m) { return m.kind == kind; });
    };
    if (listing.find("  truth (--mode truth") == std::string::npos || !listedKind(AaKind::kOff))
        return Fail("the viewer offers no off mode or no truth");

    // The runs: the truth first, then the listed modes, the window's own format last.
    struct Run {
        bool bTruth;
        AaMode mode;
    };
    std::vector<Run> runs = {{true, AaMode{}}};
    for (const AaMode& m : listed)
        if (m.kind != AaKind::kWindow) runs.push_back({false, m});
    if (listedKind(AaKind::kWindow)) runs.push_back({false, AaMode{AaKind::kWindow, 0}});

    struct Result {
        ModeReport report;
        RgbPicture picture;
        std::vector<unsigned char> errors;  // against the truth, a level a pixel
    };
    std::vector<Result> results;
    std::vector<std::string> passedOn;  // the viewer's messages already passed on
    for (const Run& run : runs) {
        Result r;
        const std::string word = run.bTruth ? "truth" : run.mode.Word();
        r.report.word = word;
        r.report.name = run.bTruth ? "truth" : run.mode.Name();
        const std::string png = scratch.path + "/" + word + ".png";
        const std::string out = scratch.path + "/" + word + ".txt", err = scratch.path + "/" + word + ".err";
        std::vector<std::string> args = {"--samples", std::to_string(windowSamples), "--scene", scene, "--frames",
                                         std::to_string(frames), "--mode", word, "--capture", png};
        if (!model.empty()) {
            args.push_back("--model");
            args.push_back(model);
        }
        code = RunProgram(viewer, args, out, err);
        const std::vector<std::string> errLines = TextLines(ReadText(err, 64 << 10));
        if (code != 0) {
            const std::string reason = ViewerReason(errLines);
            return Fail("the viewer failed in mode " + word + " (exit status " + std::to_string(code) + ")" +
                        (reason.empty() ? "" : ": " + reason));
        }
        // A model the viewer refused leaves the room without it: nothing worth comparing.
        const std::string refused = ViewerError(errLines);
        if (!refused.empty()) {
            if (scene == "model")
                return Fail("the viewer refused the model " + (model.empty() ? std::string("3DS/SCENE.3ds") : model) +
                            ": " + refused);
            return Fail("the viewer reported an error in mode " + word + ": " + refused);
        }
        // Its other messages (a model's warnings) are the same in every run: each is passed on once.
        for (const std::string& line : errLines)
            if (std::find(passedOn.begin(), passedOn.end(), line) == passedOn.end()) {
                std::fprintf(stderr, "%s\n", line.c_str());
                passedOn.push_back(line);
            }
        std::string text = ReadText(out);
        size_t at = text.find("samples: asked ");
        int lineAsked = -1, format = 0, got = -1;
        if (at == std::string::npos ||
            std::sscanf(text.c_str() + at, "samples: asked %d, format %d, got %d", &lineAsked, &format, &got) != 3)
            return Fail("the viewer did not say which sample count it got in mode " + word);
        if (run.bTruth) r.report.nSamplesObtained = 64;
        else if (run.mode.kind == AaKind::kWindow) r.report.nSamplesObtained = got;
        else if (run.mode.kind == AaKind::kMsaa || run.mode.kind == AaKind::kSsaa)
            r.report.nSamplesObtained = ListedFramebufferCount(listing, run.mode.nSamples);
        std::string error;
        if (!ReadPngFile(png, &r.picture.width, &r.picture.height, &r.picture.rgb, &error))
            return Fail("cannot read the capture in mode " + word + ": " + error);
        // Every picture is measured against the truth pixel for pixel.
        if (!results.empty() &&
            (r.picture.width != results[0].picture.width || r.picture.height != results[0].picture.height))
            return Fail("the capture in mode " + word + " is " + std::to_string(r.picture.width) + " x " +
                        std::to_string(r.picture.height) + " pixels, the truth's " +
                        std::to_string(results[0].picture.width) + " x " + std::to_string(results[0].picture.height));
        r.report.nPartialEdgePixels = CountPartialEdgePixels(r.picture);
        results.push_back(std::move(r));
    }
    const RgbPicture& truth = results[0].picture;
    const RgbPicture* off = nullptr;
    for (const Result& r : results)
        if (r.report.word == "off") off = &r.picture;
    // Each picture's errors are taken once: for its figures and for its heat map.
    const std::vector<unsigned char> offErrors = PixelErrors(*off, truth);
    long aliased = 0;
    for (Result& r : results) {
        r.errors = PixelErrors(r.picture, truth);
        r.report.figures = FiguresFromErrors(r.errors, offErrors);
        aliased = r.report.figures.nAliasedPixels;
    }

    if (!outPath.empty()) {
        // The edge is found in the picture without antialiasing, where edges are hard.
        int edgeX = 0, edgeY = 0;
        FindSlantedEdge(*off, &edgeX, &edgeY);
        std::vector<SheetColumn> columns;
        for (const Result& r : results) {
            SheetColumn c;
            c.frame = r.picture;
            c.heat = HeatMapPicture(r.errors, truth.width, truth.height);
            c.label = ReportLabel(r.report);
            columns.push_back(std::move(c));
        }
        RgbPicture sheet = ComposeSheet(columns, edgeX, edgeY, kCropWidth, kCropHeight, kZoom);
        std::string error;
        if (!WritePngFile(outPath, sheet.width, sheet.height, sheet.rgb, false, &error))
            return Fail("cannot write " + outPath + ": " + error);
    }

    std::vector<ModeReport> reports;
    for (const Result& r : results) reports.push_back(r.report);
    if (bJson) {
        std::fputs(ReportJson(scene, frames, truth.width, truth.height, aliased, reports).c_str(), stdout);
        return 0;
    }
    std::printf("scene %s, frame %d, %d aliased pixels (off differs from the truth by more than %d levels)\n",
                scene.c_str(), frames, static_cast<int>(aliased), kAliasedThreshold);
    std::printf("%-10s %7s %12s %11s %9s %20s\n", "mode", "samples", "mean error", "p99 error", "PSNR dB",
                "partial edge pixels");
    for (const ModeReport& m : reports)
        std::printf("%-10s %7d %12s %11d %9s %20d\n", m.name.c_str(), m.nSamplesObtained,
                    FormatMean(m.figures.dMeanAliased).c_str(), m.figures.nP99Aliased,
                    FormatPsnr(m.figures.dPsnr).c_str(), m.nPartialEdgePixels);
    if (!outPath.empty()) std::printf("wrote %s\n", outPath.c_str());
    return 0;
}
