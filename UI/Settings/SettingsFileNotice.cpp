/*
 * Turns a launch-time recovery record into the notice's localized title and a three-sentence note.
 * The note gives a cause picked from the kind of damage, then whether any setting was kept, then
 * where the file now is. Every sentence goes through `tr` under one catalog section. Paths are
 * shortened to start with "~" before they are put into their sentence.
 */
#include "UI/Settings/SettingsFileNotice.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {
namespace {

constexpr std::string_view noticeSection = "Settings, General, damaged settings file";

std::string noticeText(std::string_view english) { return tr(english, english, noticeSection); }

std::string cause(DefaultsDamage damage) {
    switch (damage) {
        case DefaultsDamage::tooLarge:
            return noticeText("The settings file was larger than 1\u202FMB, far more than settings take.");
        case DefaultsDamage::cutShort:
            return noticeText("The settings file was cut short.");
        case DefaultsDamage::empty:
            return noticeText("The settings file was empty.");
        case DefaultsDamage::unreadable:
            return noticeText("The settings file couldn\u2019t be read.");
        // The three parse failures fall through to the one general sentence after the switch. That
        // sentence is also what any value the switch doesn't name gets.
        case DefaultsDamage::notAnObject:
        case DefaultsDamage::invalidText:
        case DefaultsDamage::nestedTooDeeply:
            break;
    }
    return noticeText("The settings file held text Varnel can\u2019t read.");
}

// The path with the home folder written "~", so that it fits on a line of the note: a path breaks
// nowhere.
std::string shown(const std::filesystem::path& path) {
    const std::string text = path.string();
    const char* home = std::getenv("HOME");
    // An unset or relative HOME leaves the path as it is.
    if (home == nullptr || home[0] != '/') return text;
    std::string prefix(home);
    // The trailing slash stops a sibling folder from matching: with HOME "/home/u" the prefix is
    // "/home/u/", so "/home/u/s.json" shows as "~/s.json" while "/home/u2/s.json" stays whole.
    if (!prefix.ends_with('/')) prefix.push_back('/');
    if (!text.starts_with(prefix)) return text;
    return "~/" + text.substr(prefix.size());
}

}  // namespace

std::optional<SettingsFileNotice> settingsFileNotice(const std::optional<DefaultsRecovery>& recovery) {
    if (!recovery) return std::nullopt;
    std::string note = cause(recovery->damage) + " ";
    // `kept` counts the settings read back; zero picks the sentence saying all of them are
    // defaults.
    if (recovery->kept > 0)
        note += noticeText("The settings Varnel could read are kept; the others are back to their defaults.");
    else
        note += noticeText("No setting could be read from it: all are back to their defaults.");
    note += " ";
    // An empty `copy` means the file was not moved aside, so the note names the file's own path
    // instead.
    if (recovery->copy.empty())
        note += substituted(noticeText("The file couldn\u2019t be moved aside and stays at %@."), "%@",
                            shown(recovery->file));
    else
        note += substituted(noticeText("The damaged file is kept as %@."), "%@", shown(recovery->copy));
    return SettingsFileNotice{noticeText("Your settings couldn\u2019t all be read"), std::move(note)};
}

}  // namespace varnel
