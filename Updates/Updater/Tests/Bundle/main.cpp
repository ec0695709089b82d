// A stand-in for the application in the install tests: prints the build its bundle's Info.json
// names, its blocked signals (as /proc/self/status shows them) and its arguments, so a test sees
// which bundle a relaunch ran and how.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const auto info = nlohmann::json::parse(std::ifstream(folder / "Info.json"), nullptr, false);
    const auto build = info.is_object() ? info.find("build") : info.end();
    std::cout << "build " << (build != info.end() && build->is_string() ? build->get<std::string>() : "?");
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigBlk:"))
            std::cout << " blocked " << line.substr(line.find_first_not_of(" \t", 7));
    for (int i = 1; i < argc; ++i)
        std::cout << ' ' << argv[i];
    std::cout << std::endl;
    return 0;
}
