#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnel {

/// One entry of a settings picker: the value it selects and its localised title.
template <class Value>
struct PickerEntry {
    Value value;
    std::string title;

    friend bool operator==(const PickerEntry&, const PickerEntry&) = default;
};

/// A settings picker as the page shows it now: its label, its entries in order, the bound value,
/// and whether it can be used. The bound value need not be one of the entries (a stored value no
/// entry offers); then no entry is selected.
template <class Value>
struct PickerRow {
    std::string label;
    std::vector<PickerEntry<Value>> entries;
    Value selection;
    bool isEnabled = true;
    /// A second line under the label (none: no line).
    std::optional<std::string> detail{};

    /// The index of the first entry whose value is the bound value; none when no entry has it.
    std::optional<std::size_t> selectedIndex() const {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].value == selection) return i;
        return std::nullopt;
    }
    /// The entries' titles, in order.
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        result.reserve(entries.size());
        for (const PickerEntry<Value>& entry : entries)
            result.push_back(entry.title);
        return result;
    }

    friend bool operator==(const PickerRow&, const PickerRow&) = default;
};

/// A settings switch as the page shows it now: its label, the bound value, whether it can be used,
/// and its help text (none: no help).
struct SwitchRow {
    std::string label;
    bool isOn = false;
    bool isEnabled = true;
    std::optional<std::string> help{};
    /// A second line under the label (none: no line).
    std::optional<std::string> detail{};

    friend bool operator==(const SwitchRow&, const SwitchRow&) = default;
};

}  // namespace varnel
