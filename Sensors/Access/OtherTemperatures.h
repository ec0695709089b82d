#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace varnel {

/// A temperature sensor the catalogue does not name.
struct OtherTemperature {
    /// The four-character text of its SMC key; its identity in lists.
    std::string key;
    std::optional<double> celsius;
    /// What the hardware calls it, where the back end knows ("acpitz temp1"); nullopt otherwise.
    std::optional<std::string> name{};

    friend bool operator==(const OtherTemperature&, const OtherTemperature&) = default;
};

/// The unidentified temperature sensors: still searching (the fraction of keys examined, 0…1),
/// or the complete list.
class OtherTemperatures {
public:
    static OtherTemperatures searching(double fraction) { return OtherTemperatures(Searching{fraction}); }
    static OtherTemperatures found(std::vector<OtherTemperature> sensors) {
        return OtherTemperatures(std::move(sensors));
    }

    bool isSearching() const noexcept { return std::holds_alternative<Searching>(state_); }
    /// The fraction examined while searching; nullopt once found.
    std::optional<double> searchedFraction() const noexcept {
        if (const Searching* s = std::get_if<Searching>(&state_)) return s->fraction;
        return std::nullopt;
    }
    /// The sensors once found; nullptr while searching.
    const std::vector<OtherTemperature>* sensors() const noexcept {
        return std::get_if<std::vector<OtherTemperature>>(&state_);
    }

    /// The same case with equal payloads.
    friend bool operator==(const OtherTemperatures&, const OtherTemperatures&) = default;

private:
    struct Searching {
        double fraction = 0;
        friend bool operator==(const Searching&, const Searching&) = default;
    };
    explicit OtherTemperatures(std::variant<Searching, std::vector<OtherTemperature>> state)
        : state_(std::move(state)) {}

    std::variant<Searching, std::vector<OtherTemperature>> state_;
};

}  // namespace varnel
