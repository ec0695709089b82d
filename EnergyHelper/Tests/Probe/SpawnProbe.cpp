// A stand-in for the measurement tool that writes down what it was started with, to
// "spawn-contract" beside itself, and exits 0 at once:
//
//     arg <each argument>          env <each variable>          cwd <folder>
//     fd <each open descriptor> <what it is>    nice <value>                 SigBlk:/SigIgn: <the status
//     lines>
//
// Built without sanitizers, whose runtime would open descriptors and take signals of its own.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
    std::string report;
    for (int i = 0; i < argc; ++i)
        report += std::string("arg ") + argv[i] + "\n";
    for (char** variable = environ; *variable != nullptr; ++variable)
        report += std::string("env ") + *variable + "\n";
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) != nullptr) report += std::string("cwd ") + folder + "\n";
    // Listed before anything else is opened; the listing's own descriptor is left out.
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(fds)) continue;
            char target[PATH_MAX] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) < 0) target[0] = '?';
            report += std::string("fd ") + entry->d_name + " " + target + "\n";
        }
        closedir(fds);
    }
    errno = 0;
    report += "nice " + std::to_string(getpriority(PRIO_PROCESS, 0)) + "\n";
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::strncmp(line, "SigBlk:", 7) == 0 || std::strncmp(line, "SigIgn:", 7) == 0)
                report += line;
        std::fclose(status);
    }
    char self[PATH_MAX];
    const auto length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';
    std::string path(self);
    path = path.substr(0, path.rfind('/')) + "/spawn-contract";
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || write(out, report.data(), report.size()) != static_cast<ssize_t>(report.size())) return 1;
    close(out);
    return 0;
}
