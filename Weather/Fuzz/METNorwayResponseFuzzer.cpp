// libFuzzer entry for the reader of MET Norway's forecast answers. Whatever the bytes, the reader
// must end without touching memory outside them (the sanitizers check), and what it gives must
// hold together: entries with a time it could have read, periods whose values are finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "Weather/Service/METNorwayResponse.h"

namespace {

void checkFinite(const auto& values) {
    for (const auto& value : values)
        if (value && !std::isfinite(*value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnel::METNorwayResponse;
    const std::span<const std::uint8_t> body(data, size);
    if (const auto entries = read(body)) {
        for (const Entry& entry : *entries) {
            if (entry.details) checkFinite(entry.details->values);
            for (const auto* period : {&entry.nextHour, &entry.nextSixHours})
                if (*period && (*period)->details) checkFinite(*(*period)->details);
        }
    }
    (void)instant(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
