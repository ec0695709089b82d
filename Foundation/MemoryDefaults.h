#pragma once

#include <mutex>
#include <string_view>

#include "Foundation/Defaults.h"

namespace varnel {

/// A user-defaults store held in memory only, for measurement runs: it reads nothing from and
/// writes nothing to the user's defaults file and posts no notification. Two stores share nothing.
///
/// A read looks at the values set through this store first, then at the registered defaults. Every
/// store answers to the one suite name "com.ostrand.VarnelZuvuz.memory-only", whatever name it was
/// made with, so no run can take it for a real suite.
///
/// Thread-safe: one lock guards both dictionaries; values are converted after it is released.
class MemoryDefaults final : public Defaults {
public:
    static constexpr std::string_view forcedSuiteName = "com.ostrand.VarnelZuvuz.memory-only";

    /// `suiteName` is ignored: the store always takes `forcedSuiteName`.
    explicit MemoryDefaults(std::string_view suiteName = {});

    std::string_view suiteName() const { return forcedSuiteName; }

    std::optional<DefaultsValue> object(std::string_view key) const override;
    /// Always keeps the value and returns true.
    [[nodiscard]] bool setObject(std::string_view key, std::optional<DefaultsValue> value) override;
    [[nodiscard]] bool removeObject(std::string_view key) override;
    void registerDefaults(const DefaultsDictionary& defaults) override;
    /// The registered defaults merged with the set values, a set value winning.
    DefaultsDictionary dictionaryRepresentation() const override;

private:
    mutable std::mutex lock_;
    DefaultsDictionary values_;
    DefaultsDictionary registered_;
};

}  // namespace varnel
