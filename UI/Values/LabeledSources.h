#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// Which of the CPU and GPU figures the cpu module's labelled styles show. Stored by raw value.
enum class LabeledSources : std::uint8_t { cpu, gpu, both };

/// Every choice, in declaration order.
inline constexpr std::array<LabeledSources, 3> allLabeledSources{LabeledSources::cpu, LabeledSources::gpu,
                                                                 LabeledSources::both};

/// The raw value of a choice: its case name. Also its `id`.
constexpr std::string_view toString(LabeledSources sources) noexcept {
    constexpr std::array<std::string_view, allLabeledSources.size()> names{"cpu", "gpu", "both"};
    return names[static_cast<std::size_t>(sources)];
}

/// The choice whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<LabeledSources> labeledSourcesFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allLabeledSources);
}

/// "CPU" and "GPU" (fixed in every language) or the localised "CPU & GPU".
std::string title(LabeledSources sources);

}  // namespace varnel
