// Hostile and damaged image files given to pagimo-save: how fast each is refused and the peak
// memory of the run, beside a Debian tool that decodes the same file (tiffcp for TIFF, djpeg for
// JPEG). The target is a refusal in well under a second and under 300 MB resident for every file.
// The tools run with a 4 GB address-space limit and a 30 s alarm so a bomb cannot take the machine.

#include "hostile/hostile_images.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kTargetMegabytes = 300;
constexpr rlim_t kToolAddressSpace = rlim_t{4} << 30;
constexpr unsigned kToolSeconds = 30;

struct Run {
    int status = -1;  // exit status, or 128 + signal
    double seconds = 0;
    double peakMegabytes = 0;
};

Run run(const std::vector<std::string>& command, bool limited)
{
    const auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);  // or the child would print our lines again
    const pid_t pid = fork();
    if (pid == 0) {
        if (limited) {
            const rlimit space{kToolAddressSpace, kToolAddressSpace};
            setrlimit(RLIMIT_AS, &space);
            alarm(kToolSeconds);
        }
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> arguments;
        for (const std::string& a : command) arguments.push_back(const_cast<char*>(a.c_str()));
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::vector<std::string> toolFor(const std::string& input, const std::string& folder)
{
    if (input.ends_with(".jpg")) return {"djpeg", "-outfile", "/dev/null", input};
    return {"tiffcp", "-c", "g4", input, folder + "/tool.tif"};
}

}  // namespace

int main()
{
    char pattern[] = "/tmp/pagimo-hostile-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::printf("%-18s %7s | %-28s | %-30s\n", "file", "bytes", "pagimo-save: exit s MB", "Debian tool: exit s MB");
    bool allWithin = true;
    for (const auto& image : pagimo::hostile::HostileImages()) {
        const std::string input = folder + "/" + image.name;
        std::ofstream(input, std::ios::binary) << image.bytes;
        const Run ours = run({PAGIMO_SAVE_PROGRAM, folder + "/out.pdf", input}, false);
        const std::vector<std::string> tool = toolFor(input, folder);
        const Run theirs = run(tool, true);
        const bool within = ours.status == 1 && ours.peakMegabytes < kTargetMegabytes && ours.seconds < 1.0;
        allWithin = allWithin && within;
        std::printf("%-18s %7zu | %4d %6.3f %7.1f %-6s | %-7s %4d %6.3f %7.1f\n", image.name.c_str(),
                    image.bytes.size(), ours.status, ours.seconds, ours.peakMegabytes, within ? "ok" : "MISSED",
                    tool[0].c_str(), theirs.status, theirs.seconds, theirs.peakMegabytes);
    }
    std::filesystem::remove_all(folder);
    std::printf("target (refused, under 1 s and %.0f MB): %s\n", kTargetMegabytes, allWithin ? "met" : "missed");
    return allWithin ? 0 : 1;
}
