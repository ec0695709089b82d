// libFuzzer target: LaunchOptions::parse over command lines made of the input's NUL-separated
// pieces, read through the argument domain as the application reads its own. Checks what every
// parse must hold, whatever the input: warnings are one line each and end as the texts do, and
// every accepted value lies in its option's range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "App/Launch/LaunchOptions.h"
#include "Foundation/ArgumentDomain.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces{"VarnelZuvuz"};
    std::string current;
    for (std::size_t index = 0; index < size; ++index) {
        if (data[index] == 0) {
            pieces.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[index]));
        }
    }
    pieces.push_back(current);
    std::vector<const char*> arguments;
    for (const std::string& piece : pieces)
        arguments.push_back(piece.c_str());

    const varnel::DefaultsDictionary domain = varnel::argumentDomain(arguments);
    std::size_t warnings = 0;
    const varnel::LaunchOptions options = varnel::LaunchOptions::parse(
        domain, varnel::Diagnostics([&warnings](varnel::DiagnosticLevel, std::string_view text) {
            ++warnings;
            require(text.starts_with("-"));
            require(text.ends_with("; ignored") || text.starts_with("-networkProcesses: read only"));
        }));
    require(warnings <= domain.size());

    if (options.samplingInterval)
        require(std::isfinite(*options.samplingInterval) && *options.samplingInterval > 0);
    if (options.diskHistoryInterval) {
        const double seconds = *options.diskHistoryInterval;
        require(seconds >= 10 && seconds <= 86400 && std::trunc(seconds) == seconds);
    }
    if (options.openCurveEditor) {
        require(options.openPopover == varnel::ModuleKind::sensors);
        require(options.openCurveEditor->milliseconds >= 0);
    }
    if (options.openSidePanel)
        require(options.openPopover == varnel::ModuleKind::sensors ||
                options.openPopover == varnel::ModuleKind::weather);
    if (options.diskHistoryDirectory) require(options.diskHistoryDirectory->starts_with('/'));
    if (!options.isMeasurement()) require(!options.usesWeatherSample());
    return 0;
}
