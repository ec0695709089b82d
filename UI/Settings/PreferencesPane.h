#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "UI/Values/ModuleKind.h"

namespace varnel {

/// A page of the settings window: one module's settings, or one of the four general pages. Two
/// panes are equal when they are the same page and, for a module page, the same module.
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

    /// The four pages of the sidebar's first section, in their order: About Varnel, General, Menu
    /// Bar, Performance.
    static std::array<PreferencesPane, 4> fixedPages() {
        return {about(), general(), modules(), performance()};
    }

    /// The localised title of the page, which the window's title and the sidebar show: the module's
    /// title on a module page, else "About Varnel", "General", "Menu Bar" or "Performance".
    std::string title() const;

    /// The title of the settings window showing the page: "<page title> — Varnel Zuvuz".
    std::string windowTitle() const;

    /// The symbol of the page's sidebar row: the module's symbol on a module page, else
    /// "info.circle", "gearshape", "menubar.rectangle" or "gauge.with.dots.needle.33percent".
    std::string_view symbolName() const;

    friend bool operator==(const PreferencesPane&, const PreferencesPane&) = default;
};

}  // namespace varnel

template <>
struct std::hash<varnel::PreferencesPane> {
    std::size_t operator()(const varnel::PreferencesPane& pane) const noexcept {
        const std::size_t kind = pane.kind ? varnel::index(*pane.kind) + 1 : 0;
        return static_cast<std::size_t>(pane.page) * 16 + kind;
    }
};
