// Writes the stored forms of module settings into a folder, for a check by an independent JSON
// parser (check_stored_forms.py): every kind's defaults, and one settings value with every optional
// configuration key set.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include "Foundation/JSONText.h"
#include "UI/Values/ModuleSettings.h"

namespace {

bool write(const std::filesystem::path& file, const nlohmann::ordered_json& document) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << varnel::jsonText(document, 2) << '\n';
    stream.close();
    if (!stream) std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return static_cast<bool>(stream);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }

    nlohmann::ordered_json defaults = nlohmann::ordered_json::array();
    for (ModuleKind kind : allModuleKinds)
        defaults.push_back(toJSON(ModuleSettings::defaults(kind)));

    ModuleSettings edited = ModuleSettings::defaults(ModuleKind::disks);
    edited.isEnabled = true;
    edited.menuBar.showsIcon = true;
    edited.menuBar.graph = MenuBarGraph::ring;
    edited.menuBar.coreLevel = -1;
    edited.menuBar.rateDecimals = 0;
    edited.menuBar.diskVolume = "disk3s1 \"Data\" \\ é\n";
    edited.processCount = 0;
    edited.isApart = true;
    edited.cardOrder = {"disks.volumes", "disks.history"};

    // A volume id and a card name as the system may hand them over, not valid UTF-8.
    ModuleSettings notUTF8 = ModuleSettings::defaults(ModuleKind::disks);
    notUTF8.menuBar.diskVolume = "vol\xff";
    notUTF8.cardOrder = {"disks.\xc3"};

    const bool written =
        write(folder / "memory-defaults.json", toJSON(ModuleSettings::defaults(ModuleKind::memory))) &&
        write(folder / "all-defaults.json", defaults) &&
        write(folder / "every-option.json", toJSON(edited)) &&
        write(folder / "not-utf8.json", toJSON(notUTF8));
    return written ? 0 : 1;
}
