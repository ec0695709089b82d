/*
 * Reads the launch options from the argument domain: each known name is looked up as text,
 * checked, and either stored or reported through the warnings sink, most warnings ending in ";
 * ignored". Some values are trimmed of Unicode whitespace with `trimmedLaunchValue`, built on a
 * small UTF-8 decoder of one to three byte sequences. Several options depend on ones read before
 * them (the side panel and curve editor on `-openPopover`, network processes on the popover and
 * headless settings), so the order of steps in `parse` matters. `isMeasurement` and
 * `usesWeatherSample` then summarise which options were set.
 */
#include "App/Launch/LaunchOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>

#include "Core/Sampling/BackgroundSchedule.h"
#include "Foundation/DecimalText.h"

namespace varnel {
namespace {

// The dropdown intervals that `-popoverInterval` accepts, in seconds.
constexpr std::array<double, 5> popoverIntervals{1, 2, 3, 5, 10};

// The code point of the UTF-8 sequence at `text[position]` and its length, or nullopt when the
// bytes there are not a well-formed sequence of two or three bytes (every whitespace code point
// needs at most three).
struct Decoded {
    // The decoded code point, at most U+FFFF since only one to three byte sequences are decoded.
    char32_t codePoint;
    // The number of bytes the sequence takes, 1 to 3.
    std::size_t length;
};

// A continuation byte has the bit pattern 10xxxxxx.
bool isContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

std::optional<Decoded> decodeAt(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    // ASCII is its own code point in one byte.
    if (lead < 0x80U) return Decoded{lead, 1};
    // A lead of 110xxxxx needs one more byte inside the text. For example, C2 A0 gives (0x02 << 6)
    // | 0x20 = 0xA0, the no-break space.
    if ((lead & 0xE0U) == 0xC0U && position + 1 < text.size()) {
        const auto b1 = static_cast<unsigned char>(text[position + 1]);
        if (!isContinuation(b1)) return std::nullopt;
        const auto codePoint = char32_t((lead & 0x1FU) << 6U | (b1 & 0x3FU));
        // For example, C1 81 would give 0x41, which one byte already encodes.
        if (codePoint < 0x80) return std::nullopt;  // overlong: not a character
        return Decoded{codePoint, 2};
    }
    // A lead of 1110xxxx needs two more bytes. For example, E3 80 80 gives (0x3 << 12) | 0 | 0 =
    // 0x3000, the ideographic space.
    if ((lead & 0xF0U) == 0xE0U && position + 2 < text.size()) {
        const auto b1 = static_cast<unsigned char>(text[position + 1]);
        const auto b2 = static_cast<unsigned char>(text[position + 2]);
        if (!isContinuation(b1) || !isContinuation(b2)) return std::nullopt;
        const auto codePoint = char32_t((lead & 0x0FU) << 12U | (b1 & 0x3FU) << 6U | (b2 & 0x3FU));
        if (codePoint < 0x800) return std::nullopt;  // overlong: not a character
        return Decoded{codePoint, 3};
    }
    // A stray continuation byte, a four-byte lead or a sequence cut short by the end of the text
    // all land here.
    return std::nullopt;
}

// Tab and the space separators (general category Zs) of Unicode 15.
bool isWhitespace(char32_t c) {
    // Line breaks are not included, so they are never trimmed.
    return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// The length of the whitespace sequence that ends at `end` (exclusive), or 0.
std::size_t whitespaceEndingAt(std::string_view text, std::size_t end) {
    // Walks back over continuation bytes to the nearest lead byte; that lead alone decides. For
    // "x" followed by E3 80 80, the steps of one and two bytes land on continuations and the step
    // of three decodes 0x3000, giving 3. If the last byte is "a", the first step returns 0.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        const std::size_t start = end - length;
        if (isContinuation(static_cast<unsigned char>(text[start]))) continue;
        const auto decoded = decodeAt(text, start);
        if (decoded && decoded->length == length && isWhitespace(decoded->codePoint)) return length;
        // The lead did not start exactly this whitespace sequence, so nothing trims here.
        return 0;
    }
    return 0;
}

// Gives nullptr when the name is absent; otherwise whatever `as<std::string>` gives for the stored
// value.
const std::string* textValue(const DefaultsDictionary& domain, std::string_view name) {
    const auto found = domain.find(name);
    if (found == domain.end()) return nullptr;
    return found->second.as<std::string>();
}

// Matching is exact and case-sensitive, and flags are not trimmed, so "yes" or " YES" count as
// neither true nor false.
bool isTrueFlag(std::string_view value) { return value == "YES" || value == "1" || value == "true"; }
bool isFalseFlag(std::string_view value) { return value == "NO" || value == "0" || value == "false"; }

std::optional<bool> yesNo(std::string_view value) {
    if (isTrueFlag(value)) return true;
    if (isFalseFlag(value)) return false;
    return std::nullopt;
}

// The raw texts of `cases`, in their order, joined with ", ".
template <class Cases>
std::string joinedNames(const Cases& cases) {
    std::string text;
    for (const auto& item : cases) {
        if (!text.empty()) text += ", ";
        // Uses each case's raw text, so the warning lists the names the parser accepts.
        text += toString(item);
    }
    return text;
}

// The numbers formatted with %g, joined with ", ".
std::string joinedNumbers(std::span<const double> numbers) {
    std::string text;
    for (double number : numbers) {
        if (!text.empty()) text += ", ";
        text += formattedG(number);
    }
    return text;
}

// Exact equality: "2" and "2.0" match 2, while "2.5" matches nothing.
bool isOneOf(double value, std::span<const double> options) {
    return std::find(options.begin(), options.end(), value) != options.end();
}

// Seconds as whole milliseconds, rounded half away from zero, or nullopt when they do not fit a
// signed 64-bit count.
std::optional<std::int64_t> wholeMilliseconds(double seconds) {
    // For example, 1.2345 s is 1234.5 ms and rounds to 1235.
    const double milliseconds = std::round(seconds * 1000.0);
    // 2^63 is exactly representable; every double below it converts without overflow.
    if (!std::isfinite(milliseconds) || milliseconds >= 9223372036854775808.0 ||
        milliseconds < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(milliseconds);
}

bool isAbsoluteFolder(std::string_view path) {
    // Accepts only paths starting at the root and without a ".." component in the middle or at the
    // end; "/a/../b" and "/a/.." are refused, "/a/./b" passes.
    return path.starts_with('/') && path.find("/../") == std::string_view::npos && !path.ends_with("/..");
}

}  // namespace

// Leading whitespace is removed character by character until a malformed or non-whitespace
// sequence; trailing whitespace is removed from the end the same way. For example, tab, space,
// "2", space, C2 A0 gives "2".
std::string_view trimmedLaunchValue(std::string_view text) noexcept {
    while (!text.empty()) {
        const auto decoded = decodeAt(text, 0);
        if (!decoded || !isWhitespace(decoded->codePoint)) break;
        text.remove_prefix(decoded->length);
    }
    while (!text.empty()) {
        const std::size_t length = whitespaceEndingAt(text, text.size());
        if (length == 0) break;
        text.remove_suffix(length);
    }
    return text;
}

std::string formattedG(double value) {
    // to_chars' general format with precision 6 is printf's %g, without the process locale.
    std::array<char, 64> buffer{};
    // Sixty-four bytes hold any double at precision 6, so the conversion never runs out of room;
    // 0.5 gives "0.5", 86400 gives "86400".
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    return std::string(buffer.data(), result.ptr);
}

// Absent or not a true flag means false, with no warning.
bool LaunchOptions::flag(std::string_view name, const DefaultsDictionary& domain) {
    const std::string* value = textValue(domain, name);
    return value != nullptr && isTrueFlag(*value);
}

LaunchOptions LaunchOptions::parse(const DefaultsDictionary& domain, const Diagnostics& warnings) {
    LaunchOptions options;
    const auto say = [&warnings](const std::string& text) { warnings.warning(text); };
    const auto value = [&domain](std::string_view name) { return textValue(domain, name); };

    // Not trimmed, and a bad value is dropped without a warning.
    if (const std::string* text = value("samplingInterval")) {
        const auto seconds = decimalNumber(*text);
        if (seconds && *seconds > 0 && std::isfinite(*seconds)) options.samplingInterval = *seconds;
    }

    // "none" gives an empty list, which differs from the option being absent. Pieces split on
    // commas; empty pieces and unknown names are skipped silently, so ",," gives three empty
    // pieces and an empty list.
    if (const std::string* text = value("modules")) {
        std::vector<ModuleKind> kinds;
        if (*text != "none") {
            std::string_view rest = *text;
            while (true) {
                const std::size_t comma = rest.find(',');
                const std::string_view piece = rest.substr(0, comma);
                if (!piece.empty()) {
                    if (const auto kind = moduleKindFromString(trimmedLaunchValue(piece)))
                        kinds.push_back(*kind);
                }
                // The last piece has no comma after it, which ends the loop.
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
        options.modules = std::move(kinds);
    }

    options.headless = flag("headless", domain);
    options.logClicks = flag("logClicks", domain);

    if (const std::string* text = value("assumeNotch")) {
        if (const auto notch = yesNo(*text))
            options.assumeNotch = *notch;
        else
            say("-assumeNotch " + *text + ": YES or NO; ignored");
    }

    // `-processes` adds to the headless demand only together with `-detail`.
    if (flag("detail", domain)) {
        options.headlessDemand = Demand{Demand::menuBar, Demand::diskSpace, Demand::detail};
        if (flag("processes", domain)) options.headlessDemand |= Demand::processes;
    }

    // Only one simulated condition applies; the first true flag in this order wins.
    if (flag("simulateAway", domain))
        options.forcedConditions = SamplingConditions{.isDisplayAsleep = true, .isSessionActive = true};
    else if (flag("simulateBatteryCritical", domain))
        options.forcedConditions =
            SamplingConditions{.isSessionActive = true, .isBatteryLow = true, .isBatteryCritical = true};
    else if (flag("simulateLowPower", domain))
        options.forcedConditions = SamplingConditions{.isSessionActive = true, .isLowPowerMode = true};

    if (const std::string* text = value("barMode")) {
        if (const auto mode = barModeFromString(trimmedLaunchValue(*text)))
            options.barMode = *mode;
        else
            say("-barMode " + *text + ": unknown mode (" + joinedNames(allBarModes) + "); ignored");
    }

    if (const std::string* text = value("openPopover")) {
        if (const auto kind = moduleKindFromString(trimmedLaunchValue(*text))) {
            options.openPopover = *kind;
            // `-processes` is read for the popover only when the module name was known.
            options.popoverProcesses = flag("processes", domain);
        } else {
            say("-openPopover " + *text + ": unknown module (" + joinedNames(allModuleKinds) + "); ignored");
        }
    }

    if (const std::string* text = value("popoverInterval")) {
        const auto seconds = decimalNumber(trimmedLaunchValue(*text));
        if (seconds && isOneOf(*seconds, popoverIntervals))
            options.popoverInterval = *seconds;
        else
            say("-popoverInterval " + *text + ": one of " + joinedNumbers(popoverIntervals) +
                " seconds; ignored");
    }

    if (const std::string* text = value("popoverRange")) {
        if (const auto range = historyRangeFromString(trimmedLaunchValue(*text)))
            options.popoverRange = *range;
        else
            say("-popoverRange " + *text + ": unknown range (" + joinedNames(allHistoryRanges) +
                "); ignored");
    }

    // Reads `openPopover` as set above, so this check must stay after it.
    if (flag("openSidePanel", domain)) {
        if (options.openPopover == ModuleKind::sensors || options.openPopover == ModuleKind::weather)
            options.openSidePanel = true;
        else
            say("-openSidePanel: only with -openPopover sensors or weather; ignored");
    }

    // Not trimmed. A true flag keeps the editor open, so "1" means stay open rather than one
    // second; "2.5" closes after 2500 ms; "0" or "-1" is refused.
    if (const std::string* text = value("openCurveEditor")) {
        if (options.openPopover != ModuleKind::sensors) {
            say("-openCurveEditor: only with -openPopover sensors; ignored");
        } else if (isTrueFlag(*text)) {
            options.openCurveEditor = CurveEditorRequest::stayOpen();
        } else {
            const auto seconds = decimalNumber(*text);
            const auto milliseconds = seconds && *seconds > 0 && std::isfinite(*seconds)
                                          ? wholeMilliseconds(*seconds)
                                          : std::nullopt;
            if (milliseconds)
                options.openCurveEditor = CurveEditorRequest::closeAfter(*milliseconds);
            else
                say("-openCurveEditor " + *text + ": YES or a number of seconds; ignored");
        }
    }

    // Values that are neither true nor false are dropped without a warning.
    if (const std::string* text = value("networkProcesses")) {
        if (isFalseFlag(*text)) {
            options.networkProcesses = false;
        } else if (isTrueFlag(*text)) {
            options.networkProcesses = true;
            // The value is kept either way; the warning only notes where it is read, which is why
            // it has no "; ignored".
            const bool readInDropdown =
                options.openPopover == ModuleKind::network && options.popoverProcesses;
            const bool readHeadless =
                options.headless && options.headlessDemand.contains(Demand::processes) &&
                (!options.modules ||
                 std::ranges::find(*options.modules, ModuleKind::network) != options.modules->end());
            if (!readInDropdown && !readHeadless)
                say("-networkProcesses: read only with -openPopover network -processes YES (or -headless "
                    "-detail "
                    "-processes)");
        }
    }

    if (const std::string* text = value("backgroundHistory")) {
        if (const auto on = yesNo(*text))
            options.backgroundHistory = *on;
        else
            say("-backgroundHistory " + *text + ": YES or NO; ignored");
    }

    if (const std::string* text = value("diskHistory")) {
        if (const auto on = yesNo(*text))
            options.diskHistory = *on;
        else
            say("-diskHistory " + *text + ": YES or NO; ignored");
    }

    if (const std::string* text = value("diskHistoryInterval")) {
        const auto seconds = decimalNumber(trimmedLaunchValue(*text));
        // The range is checked before rounding: 10.4 becomes 10, and 9.6 is refused.
        if (seconds && std::isfinite(*seconds) && *seconds >= 10 && *seconds <= 86400)
            options.diskHistoryInterval = std::round(*seconds);
        else
            say("-diskHistoryInterval " + *text + ": seconds between 10 and 86400; ignored");
    }

    if (const std::string* text = value("diskHistoryDirectory")) {
        // Not trimmed, so a leading space fails the root check.
        if (isAbsoluteFolder(*text))
            options.diskHistoryDirectory = *text;
        else
            say("-diskHistoryDirectory " + *text + ": an absolute folder; ignored");
    }

    if (const std::string* text = value("backgroundInterval")) {
        const auto seconds = decimalNumber(trimmedLaunchValue(*text));
        // Same exact matching as the popover interval, against the background schedule's options.
        if (seconds && isOneOf(*seconds, BackgroundSchedule::intervalOptions))
            options.backgroundInterval = *seconds;
        else
            say("-backgroundInterval " + *text + ": one of " +
                joinedNumbers(BackgroundSchedule::intervalOptions) + " seconds; ignored");
    }

    return options;
}

// True when any option that starts a measurement was given; `-logClicks`, `-assumeNotch`,
// `-detail` and `-processes` alone do not count.
bool LaunchOptions::isMeasurement() const noexcept {
    return samplingInterval || modules || headless || forcedConditions || openPopover || barMode ||
           popoverInterval || popoverRange || openSidePanel || openCurveEditor || networkProcesses ||
           backgroundHistory || backgroundInterval || diskHistory || diskHistoryInterval ||
           diskHistoryDirectory;
}

// Only a weather popover or a module list naming weather uses the sample; an absent module list
// does not, and nothing does outside a measurement.
bool LaunchOptions::usesWeatherSample() const noexcept {
    if (!isMeasurement()) return false;
    if (openPopover == ModuleKind::weather) return true;
    return modules && std::ranges::find(*modules, ModuleKind::weather) != modules->end();
}

}  // namespace varnel
