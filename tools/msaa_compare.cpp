// msaa-compare OUT.png: renders the same frame of a scene without multisampling and at every
// sample count the display offers (one headless viewer run each) and writes one sheet with the
// frames side by side, a magnified crop of the same slanted edge under each, and labels with the
// count obtained and the number of partly covered edge pixels; the numbers also go to standard
// output as a table.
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
#include "platform/png_file.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: msaa-compare [OPTION]... OUT.png\n"
    "Renders frame N of a scene without multisampling and at every sample count the display\n"
    "offers (one msaaviewer --capture run each, in the working directory) and writes OUT.png:\n"
    "the frames side by side, under each an 8x magnified crop of the same slanted edge, labelled\n"
    "with the sample count obtained and the number of partly covered edge pixels. The same\n"
    "numbers are printed as a table.\n"
    "\n"
    "  --scene grid|model   the scene (default grid; model needs 3DS/SCENE.3ds here)\n"
    "  --model FILE         the model scene with this model file (3DS, glTF 2.0, OBJ, STL\n"
    "                       or PLY) instead of 3DS/SCENE.3ds\n"
    "  --frames N           the frame captured (default 200)\n"
    "  --viewer PATH        the viewer to run (default: msaaviewer beside this program)\n"
    "  -h, --help           print this help and exit\n";

const int kZoom = 8;
const int kCropWidth = 64, kCropHeight = 48;

// Runs a program with these arguments, its standard output into outPath; standard error is
// shared with ours. Returns the exit code (128 + signal), or -1 when it could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& outPath) {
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
        if (out < 0) _exit(126);
        dup2(out, 1);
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

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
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
        {"viewer", required_argument, nullptr, 'v'}, {"help", no_argument, nullptr, 'h'},
        {"model", required_argument, nullptr, 'm'},
        {nullptr, 0, nullptr, 0},
    };
    std::string scene = "grid", viewer, model;
    int frames = 200;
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
    if (argc - optind != 1) return UsageError("give one output file (OUT.png)");
    const std::string outPath = argv[optind];
    if (viewer.empty()) viewer = DefaultViewer();
    if (access(viewer.c_str(), X_OK) != 0) return Fail("no viewer at " + viewer + " (use --viewer PATH)");

    char scratchTemplate[] = "/tmp/msaa-compare.XXXXXX";
    if (!mkdtemp(scratchTemplate)) return Fail(std::string("cannot make a scratch folder: ") + std::strerror(errno));
    ScratchFolder scratch{scratchTemplate};

    const std::string listPath = scratch.path + "/formats.txt";
    int code = RunProgram(viewer, {"--list-formats"}, listPath);
    if (code != 0) return Fail("the viewer could not list the pixel formats (exit status " + std::to_string(code) + ")");
    std::vector<int> runs = {0};
    for (int n : OfferedCounts(ReadText(listPath))) {
        if (n == 1 || n == 2 || n == 4 || n == 8 || n == 16) {
            runs.push_back(n);
        } else {
            std::fprintf(stderr, "msaa-compare: the display offers %d samples, which the viewer cannot ask for; skipped\n", n);
        }
    }

    struct Result {
        int asked = 0, got = -1, format = 0, partial = 0;
        RgbPicture picture;
    };
    std::vector<Result> results;
    for (int asked : runs) {
        Result r;
        r.asked = asked;
        const std::string png = scratch.path + "/" + std::to_string(asked) + ".png";
        const std::string out = scratch.path + "/" + std::to_string(asked) + ".txt";
        std::vector<std::string> args = {"--samples", std::to_string(asked), "--scene", scene, "--frames",
                                         std::to_string(frames), "--capture", png};
        if (!model.empty()) {
            args.push_back("--model");
            args.push_back(model);
        }
        code = RunProgram(viewer, args, out);
        if (code != 0)
            return Fail("the viewer failed at " + std::to_string(asked) + " samples (exit status " +
                        std::to_string(code) + ")");
        std::string text = ReadText(out);
        size_t at = text.find("samples: asked ");
        int lineAsked = -1;
        if (at == std::string::npos ||
            std::sscanf(text.c_str() + at, "samples: asked %d, format %d, got %d", &lineAsked, &r.format, &r.got) != 3)
            return Fail("the viewer did not say which sample count it got at " + std::to_string(asked));
        std::string error;
        if (!ReadPngFile(png, &r.picture.width, &r.picture.height, &r.picture.rgb, &error))
            return Fail("cannot read the capture at " + std::to_string(asked) + " samples: " + error);
        r.partial = CountPartialEdgePixels(r.picture);
        results.push_back(std::move(r));
    }
    for (const Result& r : results) {
        if (r.picture.width != results[0].picture.width || r.picture.height != results[0].picture.height)
            return Fail("the captures differ in size");
    }

    // The edge is found in the picture without multisampling, where edges are hard.
    int edgeX = 0, edgeY = 0;
    FindSlantedEdge(results[0].picture, &edgeX, &edgeY);
    std::vector<SheetColumn> columns;
    for (const Result& r : results) {
        SheetColumn c;
        c.frame = r.picture;
        c.label = std::to_string(r.got) + (r.got == 1 ? " SAMPLE" : " SAMPLES") +
                  (r.asked == 0 ? " (NONE ASKED)" : " (ASKED " + std::to_string(r.asked) + ")") + "\n" +
                  std::to_string(r.partial) + " PARTIAL EDGE PIXELS";
        columns.push_back(std::move(c));
    }
    RgbPicture sheet = ComposeSheet(columns, edgeX, edgeY, kCropWidth, kCropHeight, kZoom);
    std::string error;
    if (!WritePngFile(outPath, sheet.width, sheet.height, sheet.rgb, false, &error))
        return Fail("cannot write " + outPath + ": " + error);

    std::printf("scene %s, frame %d, crop %dx%d at (%d, %d) magnified %dx\n", scene.c_str(), frames, kCropWidth,
                kCropHeight, edgeX, edgeY, kZoom);
    std::printf("%13s %16s %7s %20s\n", "samples asked", "samples obtained", "format", "partial edge pixels");
    for (const Result& r : results) std::printf("%13d %16d %7d %20d\n", r.asked, r.got, r.format, r.partial);
    std::printf("wrote %s\n", outPath.c_str());
    return 0;
}
