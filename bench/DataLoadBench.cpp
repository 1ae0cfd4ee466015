// Time from process start until the language data is loaded, and the peak
// resident memory with all data loaded.

#include "detection/LayoutData.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Seconds since this process started, from the kernel's own records.
double secondsSinceProcessStart() {
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    // Field 22 (starttime) follows the command name, which may hold spaces.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) {
            startTicks = std::stoull(field);
        }
    }
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    return uptime - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main() {
    const auto& data = qz::detection::LayoutData::shared();
    const double ready = secondsSinceProcessStart();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("isLoaded=%s after %.0f ms from process start (kernel clock, 10 ms ticks); "
                "peak RSS %.1f MB; words ru %zu en %zu (%.1f MB), trigrams ru %zu en %zu\n",
                data.isLoaded() ? "true" : "false", ready * 1000.0,
                static_cast<double>(usage.ru_maxrss) / 1024.0, data.wordsRu().size(),
                data.wordsEn().size(),
                static_cast<double>(data.wordsRu().memoryBytes() + data.wordsEn().memoryBytes()) /
                    (1024.0 * 1024.0),
                data.trigramsRu().size(), data.trigramsEn().size());
    return data.isLoaded() ? 0 : 1;
}
