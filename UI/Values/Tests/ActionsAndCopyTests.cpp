/*
 * Tests the copy path, the own-CPU-use texts and states, the default action bundle and the arc
 * geometry. ValueCopy::copyable turns a shown text into what may be copied, and ValueCopy::copy
 * writes it through a Clipboard; FakeClipboard plays that clipboard and can refuse writes. The
 * OwnCPUUse tests change the process-wide LocaleSource, and each leaves it at en_US for the tests
 * that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/LocaleSource.h"
#include "UI/Values/ArcShape.h"
#include "UI/Values/CopyConfirmation.h"
#include "UI/Values/OwnCPUUseState.h"
#include "UI/Values/UiContext.h"
#include "UI/Values/ValueCopy.h"

namespace varnel {
namespace actions_and_copy_tests {

// The narrow no-break space that the expected texts put between a number and its percent sign.
constexpr std::string_view nnbsp = "\u202F";

// A clipboard that can refuse a write, keeping what it held, as a clipboard owned by another
// process may.
class FakeClipboard final : public Clipboard {
public:
    // Every write is counted, refused or not, so a test can tell that copy reached the clipboard
    // even when the held text did not change.
    void setText(std::string_view text) override {
        ++writes;
        if (!refuses) held = std::string(text);
    }
    // Returns the last accepted text, so after a refused write the earlier text is still what a
    // reader finds.
    std::optional<std::string> text() const override { return held; }

    std::optional<std::string> held;
    bool refuses = false;
    int writes = 0;
};

// Each case pairs a shown text with the expected copy. Absence, the dash alone (even with blanks
// around it) and text that is blank after trimming give none, while a double dash counts as a
// value and is copied.
TEST(ValueCopy, CopyableTrimsBlanksAndRefusesTheMissingValue) {
    struct Case {
        std::optional<std::string> shown;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},
        {"  12.3\u202FGB\n", "12.3\u202FGB"},
        {"\u2014", std::nullopt},
        {" \u2014 ", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"\t\r\n", std::nullopt},
        // Unicode white space: no-break space, line separator, narrow no-break space.
        {"\u00A0192.0.2.1\u2028\u202F", "192.0.2.1"},
        // Inner spaces stay; only the ends are trimmed.
        {" a b ", "a b"},
        {"\u2014\u2014", "\u2014\u2014"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueCopy::copyable(c.shown), c.expected) << (c.shown ? *c.shown : "none");
    }
}

// Only a public address in its value state has something to copy; a value that is just the dash,
// and the disabled, loading and failed states, give none.
TEST(ValueCopy, CopyableOfAPublicAddressIsOnlyItsValue) {
    EXPECT_EQ(ValueCopy::copyable(PublicAddressState::value(" 198.51.100.7\n")), "198.51.100.7");
    EXPECT_EQ(ValueCopy::copyable(PublicAddressState::value("\u2014")), std::nullopt);
    EXPECT_EQ(ValueCopy::copyable(PublicAddressState::disabled()), std::nullopt);
    EXPECT_EQ(ValueCopy::copyable(PublicAddressState::loading()), std::nullopt);
    EXPECT_EQ(ValueCopy::copyable(PublicAddressState::failed()), std::nullopt);
}

TEST(ValueCopy, CopyAnswersTrueOnlyWhenTheClipboardHoldsTheText) {
    FakeClipboard clipboard;
    EXPECT_TRUE(ValueCopy::copy("42\u202F%", clipboard));
    EXPECT_EQ(clipboard.held, "42\u202F%");

    // A refused write is not reported as a copy, and what the user had stays.
    clipboard.refuses = true;
    EXPECT_FALSE(ValueCopy::copy("other", clipboard));
    EXPECT_EQ(clipboard.held, "42\u202F%");
    // The refused second write still reached the clipboard, so the false result comes from the
    // clipboard not holding the text, not from copy skipping the write.
    EXPECT_EQ(clipboard.writes, 2);
    EXPECT_EQ(ValueCopy::confirmation, std::chrono::seconds(1));
}

TEST(CopyConfirmation, EqualWhenBothFieldsAre) {
    EXPECT_EQ((CopyConfirmation{2, true}), (CopyConfirmation{2, true}));
    EXPECT_NE((CopyConfirmation{2, true}), (CopyConfirmation{3, true}));
    EXPECT_NE((CopyConfirmation{2, true}), (CopyConfirmation{2, false}));
}

// Worked through the cases: below 0.01 percent, including exactly 0 and 0.009, the less-than bound
// shows; 0.5341 keeps two decimals as 0.53; 12.46 shows as the whole 12; negative, NaN and
// infinite inputs show the dash.
TEST(OwnCPUUse, TextByRange) {
    LocaleSource::current().setLocale("en_US");
    const std::string lessThan = "Less than 0.01" + std::string(nnbsp) + "%";
    struct Case {
        double percent;
        std::string expected;
    };
    const std::vector<Case> cases{
        {0, lessThan},
        {0.009, lessThan},
        {0.01, "0.01" + std::string(nnbsp) + "%"},
        {0.5341, "0.53" + std::string(nnbsp) + "%"},
        {12.46, "12" + std::string(nnbsp) + "%"},
        {-1, "\u2014"},
        {-0.0001, "\u2014"},
        {std::numeric_limits<double>::quiet_NaN(), "\u2014"},
        {std::numeric_limits<double>::infinity(), "\u2014"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ownCPUUseText(c.percent, "en_US"), c.expected) << c.percent;
}

// With German as the current locale and English as the given one, the average takes the given
// locale's decimal point while the less-than bound takes the current locale's comma.
TEST(OwnCPUUse, TheGivenLocaleFormatsAveragesAndTheCurrentOneTheBound) {
    LocaleSource::current().setLocale("de_DE");
    EXPECT_EQ(ownCPUUseText(0.5341, "en_US"), "0.53" + std::string(nnbsp) + "%");
    EXPECT_EQ(ownCPUUseText(0, "en_US"), "Less than 0,01" + std::string(nnbsp) + "%");
    EXPECT_EQ(ownCPUUseText(0.5341, "de_DE"), "0,53" + std::string(nnbsp) + "%");
    LocaleSource::current().setLocale("en_US");
}

// A zero average is still not the not-yet-reliable case, and 0.0 equals -0.0 because the percents
// compare as doubles.
TEST(OwnCPUUse, StatesCompareByCaseAndValue) {
    EXPECT_EQ(OwnCPUUseState::average(1.5, 60), OwnCPUUseState::average(1.5, 60));
    EXPECT_NE(OwnCPUUseState::average(1.5, 60), OwnCPUUseState::average(1.5, 61));
    EXPECT_NE(OwnCPUUseState::average(0, 0), OwnCPUUseState::notYetReliable());
    EXPECT_EQ(OwnCPUUseState::notYetReliable(), OwnCPUUseState::notYetReliable());
    EXPECT_EQ(OwnCPUUseState::average(0.0, 1), OwnCPUUseState::average(-0.0, 1));
    EXPECT_EQ(OwnCPUUseState::average(2, 3).averageValue()->percent, 2);
    EXPECT_FALSE(OwnCPUUseState::notYetReliable().averageValue());
}

// The test checks only that a default context's actions can be called, that it reads no CPU use,
// has no disk history and uses byte units.
TEST(VNActions, TheDefaultBundleDoesNothingAndReadsNoCPUUse) {
    const UiContext context;
    context.actions.openPreferences(ModuleKind::memory);
    context.actions.openPreferences(std::nullopt);
    context.actions.openActivityMonitor();
    context.actions.refreshPublicAddress();
    context.actions.quit();
    EXPECT_EQ(context.actions.readOwnCPUUse(), std::nullopt);
    EXPECT_EQ(context.diskHistory, nullptr);
    EXPECT_EQ(context.networkUnit, NetworkUnit::bytes);
}

// For a 40 by 30 rectangle and a width of 4, the radius is min(40, 30) / 2 − 4 / 2 = 13 about the
// midpoint (20, 15). The start of -90 degrees becomes -π/2, and the expected end of π is -90 + 270
// degrees.
TEST(ArcShape, CentredWithTheStrokeInsideTheRectangle) {
    const ArcShape arc{-90, 270, 4};
    const CanvasPath path = arc.path({0, 0, 40, 30});
    ASSERT_EQ(path.elements().size(), 1u);
    const auto& element = std::get<CanvasPath::Arc>(path.elements()[0]);
    EXPECT_EQ(element.center, (Point{20, 15}));
    EXPECT_DOUBLE_EQ(element.radius, 13);
    EXPECT_DOUBLE_EQ(element.startAngle, -std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(element.endAngle, std::numbers::pi);
    EXPECT_EQ(element.direction, ArcDirection::clockwise);

    // An offset rectangle keeps its own midpoint.
    const CanvasPath offsetPath = arc.path({10, 5, 20, 50});
    const auto& offset = std::get<CanvasPath::Arc>(offsetPath.elements()[0]);
    EXPECT_EQ(offset.center, (Point{20, 30}));
    EXPECT_DOUBLE_EQ(offset.radius, 8);
}

}  // namespace actions_and_copy_tests
}  // namespace varnel
