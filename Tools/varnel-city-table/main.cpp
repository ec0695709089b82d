// varnel-city-table: writes the local city index's table text from GeoNames files (see
// CityTable.h). The build runs it once per build folder and compresses its output into the
// weather resources. Exit status 2 for bad options, 1 when a source cannot be read, is refused, or
// the output cannot be written (nothing is left at the output path then).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "Tools/varnel-city-table/CityTable.h"

namespace {

constexpr std::string_view usage =
    "usage: varnel-city-table --cities cities500.txt --regions admin1.json [--zoneinfo DIR] --output FILE\n";

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return std::move(text).str();
}

// Writes beside `path` and renames, so that a failed run leaves no partial table behind.
bool writeFile(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path temporary = path.string() + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file.write(text.data(), static_cast<std::streamsize>(text.size())) || !file.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> cities, regions, output;
    std::filesystem::path zoneinfo = "/usr/share/zoneinfo";
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) {
            std::fputs(usage.data(), stderr);
            return 2;
        }
        const std::filesystem::path value = argv[++i];
        if (option == "--cities") {
            cities = value;
        } else if (option == "--regions") {
            regions = value;
        } else if (option == "--zoneinfo") {
            zoneinfo = value;
        } else if (option == "--output") {
            output = value;
        } else {
            std::fputs(usage.data(), stderr);
            return 2;
        }
    }
    if (!cities || !regions || !output) {
        std::fputs(usage.data(), stderr);
        return 2;
    }
    const std::optional<std::string> cityText = readFile(*cities), regionText = readFile(*regions);
    for (const auto& [text, path] : {std::pair{&cityText, &*cities}, std::pair{&regionText, &*regions}}) {
        if (!*text) {
            std::fprintf(stderr, "varnel-city-table: cannot read %s\n", path->c_str());
            return 1;
        }
    }
    const auto table = varnel::buildCityTable({*cityText, *regionText, zoneinfo});
    if (!table) {
        std::fprintf(stderr, "varnel-city-table: %s\n", table.error().c_str());
        return 1;
    }
    if (!writeFile(*output, table->text)) {
        std::fprintf(stderr, "varnel-city-table: cannot write %s: %s\n", output->c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::printf("varnel-city-table: %zu cities, %zu regions, %zu places left out, %zu bytes\n", table->cities,
                table->regions, table->leftOut, table->text.size());
    return 0;
}
