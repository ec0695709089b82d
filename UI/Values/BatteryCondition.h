#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace varnel {

/// The system's battery condition: normal, service recommended, or another condition with the
/// system's own text. Equal by case and, for `other`, by the text; no hashing.
class BatteryCondition {
public:
    struct Normal {
        friend bool operator==(const Normal&, const Normal&) = default;
    };
    struct ServiceRecommended {
        friend bool operator==(const ServiceRecommended&, const ServiceRecommended&) = default;
    };
    struct Other {
        std::string text{};
        friend bool operator==(const Other&, const Other&) = default;
    };
    using Case = std::variant<Normal, ServiceRecommended, Other>;

    BatteryCondition(Normal value) : case_(value) {}
    BatteryCondition(ServiceRecommended value) : case_(value) {}
    BatteryCondition(Other value) : case_(std::move(value)) {}

    static BatteryCondition normal() { return Normal{}; }
    static BatteryCondition serviceRecommended() { return ServiceRecommended{}; }
    static BatteryCondition other(std::string text) { return Other{std::move(text)}; }

    /// The condition a system text names, compared whole after lower-casing: "good" or "normal"
    /// give normal; "service recommended", "check battery", "replace soon", "replace now" or
    /// "service battery" give serviceRecommended; any other text gives other with the text as
    /// received.
    static BatteryCondition fromSystemText(std::string_view systemText);

    const Case& value() const noexcept { return case_; }

    /// The localised "Normal" or "Service Recommended"; for other, its text unchanged.
    std::string title() const;

    friend bool operator==(const BatteryCondition&, const BatteryCondition&) = default;

private:
    Case case_;
};

}  // namespace varnel
