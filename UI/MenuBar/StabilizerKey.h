#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace varnel {

/// Names one figure a menu bar stabilizer steadies. The plain cases carry nothing; `core` and
/// `coreGroup` carry an integer (a core id, a performance level index) and `bar` a text (a
/// labelled bar's label, or a sensors reading such as "sensors.cpu"). Equal and hashed by case
/// and payload.
class StabilizerKey {
public:
    enum class Case : std::uint8_t {
        cpu,
        gpu,
        memory,
        memoryPressure,
        memoryGiB,
        memoryApp,
        memoryWired,
        memoryCompressed,
        diskUsed,
        diskFreeGB,
        up,
        down,
        read,
        write,
        time,
        networkActive,
        battery,
        core,
        coreGroup,
        bar
    };

    /// A case without payload; `core`, `coreGroup` and `bar` take theirs from the factories.
    constexpr StabilizerKey(Case plain) noexcept : case_(plain) {}
    static StabilizerKey core(std::int64_t id) { return StabilizerKey(Case::core, id, {}); }
    static StabilizerKey coreGroup(std::int64_t level) { return StabilizerKey(Case::coreGroup, level, {}); }
    static StabilizerKey bar(std::string_view name) { return StabilizerKey(Case::bar, 0, std::string(name)); }

    Case keyCase() const noexcept { return case_; }
    std::int64_t number() const noexcept { return number_; }
    const std::string& text() const noexcept { return text_; }

    friend bool operator==(const StabilizerKey&, const StabilizerKey&) = default;

private:
    StabilizerKey(Case keyCase, std::int64_t number, std::string text)
        : case_(keyCase), number_(number), text_(std::move(text)) {}

    Case case_;
    std::int64_t number_ = 0;
    std::string text_;
};

}  // namespace varnel

template <>
struct std::hash<varnel::StabilizerKey> {
    std::size_t operator()(const varnel::StabilizerKey& key) const noexcept {
        std::size_t seed = std::hash<std::string>{}(key.text());
        seed ^= std::hash<std::int64_t>{}(key.number()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        seed ^= static_cast<std::size_t>(key.keyCase()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
