// The own CPU use section: absent without a reading, "Not enough use yet" with its one note, and
// the average's figure and three notes.
#include "UI/Settings/OwnCPUUseSectionModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/LocaleSource.h"

namespace varnel {
namespace own_cpu_use_section_model_tests {

// Every expected number-and-unit pair is joined by this narrow no-break space instead of a plain
// space.
const std::string nnbsp = "\u202F";

TEST(OwnCPUUseSectionModel, AbsentWithoutAReading) { EXPECT_FALSE(ownCPUUseSection(std::nullopt)); }

TEST(OwnCPUUseSectionModel, NotYetReliableSaysSoWithOneNote) {
    // Fixing en_US sets the decimal point and digits that the expected strings are written in.
    LocaleSource::current().setLocale("en_US");
    const auto section = ownCPUUseSection(OwnCPUUseState::notYetReliable());
    ASSERT_TRUE(section);
    EXPECT_EQ(section->label, "Varnel\u2019s average CPU use");
    EXPECT_EQ(section->value, "Not enough use yet");
    EXPECT_TRUE(section->valueIsSecondary);
    EXPECT_EQ(section->notes,
              (std::vector<std::string>{"Varnel needs 10" + nnbsp +
                                        "min with the screen on to give an average. Check back "
                                        "in a few minutes."}));
}

// Worked cases. 0.004 is below 0.01, so it reads "Less than 0.01". 1.234 shows as 1.2 and 156.7 as
// 160. 700 s is 11 min 40 s and shows as 11 min, so leftover seconds are dropped. 3900 s is 1 h 5
// min. 90,000 s is 25 h, shown as 1 d 1 h.
TEST(OwnCPUUseSectionModel, AveragesWithTheirFigureAndNotes) {
    LocaleSource::current().setLocale("en_US");
    struct Case {
        double percent;
        double seconds;
        std::string value;
        std::string duration;
    };
    const Case cases[] = {
        {0.004, 700, "Less than 0.01" + nnbsp + "%", "11" + nnbsp + "min"},
        {1.234, 3900, "1.2" + nnbsp + "%", "1" + nnbsp + "h 5" + nnbsp + "min"},
        {0.01, 600, "0.01" + nnbsp + "%", "10" + nnbsp + "min"},
        {156.7, 90'000, "160" + nnbsp + "%", "1" + nnbsp + "d 1" + nnbsp + "h"},
    };
    for (const Case& c : cases) {
        const auto section = ownCPUUseSection(OwnCPUUseState::average(c.percent, c.seconds));
        ASSERT_TRUE(section);
        EXPECT_EQ(section->value, c.value) << c.percent;
        EXPECT_FALSE(section->valueIsSecondary);
        ASSERT_EQ(section->notes.size(), 3u);
        EXPECT_EQ(section->notes[0],
                  "On average over " + c.duration + " with the screen on, since Varnel was opened.");
        // Compares the second note's first bytes: three digits, the narrow space's byte length,
        // and one byte for "%", so the note must open with "100 %".
        EXPECT_EQ(section->notes[1].substr(0, 3 + nnbsp.size() + 1), "100" + nnbsp + "%");
    }
}

}  // namespace own_cpu_use_section_model_tests
}  // namespace varnel
