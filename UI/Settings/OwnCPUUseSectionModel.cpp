/*
 * Turns an optional reading of the application's own CPU use into the "On this Mac" section. With
 * no reading there is no section at all. Otherwise it gives a label and either the average with
 * three notes, or a secondary placeholder with one note naming the wait.
 */
#include "UI/Settings/OwnCPUUseSectionModel.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

constexpr std::string_view ownCPUSection = "Settings, Performance, own CPU use";

// The time below which the average is not yet given, in seconds.
constexpr double reliableAfter = 600;

// Every string of the section uses its English text as both key and fallback, under the one
// translator comment.
std::string ownCPUText(std::string_view english) { return tr(english, english, ownCPUSection); }

std::string longDuration(double seconds) { return VNFormat::duration(seconds, false, false); }

}  // namespace

std::optional<OwnCPUUseSectionContent> ownCPUUseSection(const std::optional<OwnCPUUseState>& state) {
    if (!state) return std::nullopt;
    OwnCPUUseSectionContent c;
    c.header = ownCPUText("On this Mac");
    c.label = ownCPUText("Varnel\u2019s average CPU use");
    if (const auto average = state->averageValue()) {
        c.value = ownCPUUseText(average->percent);
        // The figure for one full core is 100 formatted with no fraction digits, or the literal
        // "100" when formatting yields nothing, followed by the unit space and a percent sign.
        std::string core = VNFormat::numberStyle(0, true).format(100).value_or("100");
        core += VNFormat::unitSpace;
        core += "%";
        c.notes = {
            substituted(ownCPUText("On average over %@ with the screen on, since Varnel was opened."), "%@",
                        longDuration(average->activeSeconds)),
            substituted(ownCPUText("%@ is one full core, as in Activity Monitor."), "%@", core),
            ownCPUText("What macOS uses to draw the menu bar isn\u2019t counted here."),
        };
    } else {
        // With no average yet, the placeholder is marked secondary, and the note formats the 600 s
        // wait the same way as the active time.
        c.value = ownCPUUseNotYetReliableText();
        c.valueIsSecondary = true;
        c.notes = {substituted(
            ownCPUText("Varnel needs %@ with the screen on to give an average. Check back in a few minutes."),
            "%@", longDuration(reliableAfter))};
    }
    return c;
}

}  // namespace varnel
