#pragma once

#include <optional>
#include <string>

#include "UI/Values/ModuleKind.h"

namespace varnel {

/// A page of the settings window: one module's settings, or one of the four general pages.
struct PreferencesPane {
    enum class Page : std::uint8_t { module, about, general, modules, performance };

    Page page = Page::general;
    /// The module of a `module` page; none on the other pages.
    std::optional<ModuleKind> kind;

    static PreferencesPane module(ModuleKind moduleKind) { return {Page::module, moduleKind}; }
    static PreferencesPane about() { return {Page::about, std::nullopt}; }
    static PreferencesPane general() { return {Page::general, std::nullopt}; }
    static PreferencesPane modules() { return {Page::modules, std::nullopt}; }
    static PreferencesPane performance() { return {Page::performance, std::nullopt}; }

    /// The localised title of the page, which the settings window shows as its title: the module's
    /// title on a module page, else "About", "General", "Modules" or "Performance".
    std::string title() const;

    friend bool operator==(const PreferencesPane&, const PreferencesPane&) = default;
};

}  // namespace varnel
