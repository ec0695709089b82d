/*
 * Checks TextCatalog's behaviour. English is built in, and languages load from JSON files in the
 * fixture folder or from a document string. Counted texts pick their form by the language's plural
 * categories. A Linux English table given to the constructor replaces the caller's English under
 * the same key. Failed loads keep the previous language and texts. Every key is recorded with its
 * shown English and its first non-empty comment. The shared catalog behind tr() must serve many
 * threads.
 */
#include "Foundation/TextCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace varnel {
namespace text_catalog_tests {

// VARNEL_FIXTURES comes from the build; each language is read from "<language>.json" in this
// folder.
const std::filesystem::path textsFolder = std::filesystem::path(VARNEL_FIXTURES) / "Texts";

TEST(TextCatalog, EnglishIsBuiltIn) {
    TextCatalog catalog;
    EXPECT_EQ(catalog.language(), "en");
    EXPECT_EQ(catalog.text("scale.automatic", "Automatic"), "Automatic");
    // Loading "en" succeeds and leaves texts as their English defaults.
    EXPECT_TRUE(catalog.load(textsFolder, "en").has_value());
    EXPECT_EQ(catalog.text("Memory", "Memory"), "Memory");
}

TEST(TextCatalog, LoadedLanguageTranslatesWhatItHasAndLeavesTheRestEnglish) {
    TextCatalog catalog;
    ASSERT_TRUE(catalog.load(textsFolder, "fr").has_value());
    EXPECT_EQ(catalog.language(), "fr");
    EXPECT_EQ(catalog.text("Memory", "Memory"), "Mémoire");
    EXPECT_EQ(catalog.text("scale.automatic", "Automatic"), "Automatique");
    // Empty, non-string and absent entries stay English.
    EXPECT_EQ(catalog.text("Disks", "Disks"), "Disks");
    EXPECT_EQ(catalog.text("Battery", "Battery"), "Battery");
    EXPECT_EQ(catalog.text("Network", "Network"), "Network");
    EXPECT_EQ(catalog.text("Weather", "Weather"), "Weather");
    // Going back to English drops the loaded texts.
    ASSERT_TRUE(catalog.load(textsFolder, "en").has_value());
    EXPECT_EQ(catalog.text("Memory", "Memory"), "Memory");
}

TEST(TextCatalog, CountedTextsFollowThePluralRulesOfTheLanguage) {
    TextCatalog catalog;
    struct Row {
        std::int64_t count;
        const char* english;
        const char* polish;
    };
    // English: one for 1 only. Polish: one for 1, few for 2–4 (not 12–14), many for the rest.
    const std::vector<Row> rows{{0, "0 processes", "0 procesów"},    {1, "1 process", "1 proces"},
                                {2, "2 processes", "2 procesy"},     {5, "5 processes", "5 procesów"},
                                {12, "12 processes", "12 procesów"}, {22, "22 processes", "22 procesy"}};
    for (const Row& row : rows) {
        EXPECT_EQ(catalog.countedText("%lld processes", row.count, "%lld process", "%lld processes"),
                  row.english);
    }
    // A plural entry maps category names to texts, while a plain string entry is used for every
    // count.
    ASSERT_TRUE(catalog
                    .loadDocument(R"({"%lld processes": {"one": "%lld proces", "few": "%lld procesy",
                                                         "many": "%lld procesów"},
                                      "%lld volumes": {"other": "%lld woluminów"},
                                      "%lld files": "%lld plików"})",
                                  "pl")
                    .has_value());
    for (const Row& row : rows) {
        EXPECT_EQ(catalog.countedText("%lld processes", row.count, "%lld process", "%lld processes"),
                  row.polish);
    }
    // A missing category falls back to "other"; a plain string serves every count; an absent key is English.
    EXPECT_EQ(catalog.countedText("%lld volumes", 1, "%lld volume", "%lld volumes"), "1 woluminów");
    EXPECT_EQ(catalog.countedText("%lld files", 3, "%lld file", "%lld files"), "3 plików");
    EXPECT_EQ(catalog.countedText("%lld days", 1, "%lld day", "%lld days"), "1 day");
    // A negative count takes the plural English and prints its sign through %lld.
    EXPECT_EQ(catalog.countedText("%lld days", -3, "%lld day", "%lld days"), "-3 days");
    // Recorded with the plural English text.
    bool recorded = false;
    // The recorded English default is the plural form, not the singular.
    for (const RecordedText& text : catalog.recordedTexts())
        if (text.key == "%lld days") recorded = text.englishDefault == "%lld days";
    EXPECT_TRUE(recorded);
}

// Texts false on Linux keep their key; the English shown is the Linux English table's, a loaded
// language still translating the key, and the record carries the English that is shown.
TEST(TextCatalog, LinuxEnglishReplacesTheCallersEnglishUnderTheSameKey) {
    // This constructor's table is the Linux English. Empty and non-string values in it are
    // ignored, so those keys show the caller's text.
    TextCatalog catalog(
        R"({"startup": "system", "%lld Macs": {"one": "%lld computer", "other": "%lld computers"},
                           "%lld disks here": "%lld disks", "empty": "", "number": 3})");
    EXPECT_EQ(catalog.text("startup", "startup", "Disks: badge"), "system");
    EXPECT_EQ(catalog.text("empty", "empty"), "empty");
    EXPECT_EQ(catalog.text("number", "number"), "number");
    EXPECT_EQ(catalog.text("Memory", "Memory"), "Memory");
    EXPECT_EQ(catalog.countedText("%lld Macs", 1, "%lld Mac", "%lld Macs"), "1 computer");
    EXPECT_EQ(catalog.countedText("%lld Macs", 2, "%lld Mac", "%lld Macs"), "2 computers");
    // A plain string in the table serves every count, even 1, hence "1 disks".
    EXPECT_EQ(catalog.countedText("%lld disks here", 1, "%lld disk here", "%lld disks here"), "1 disks");
    // Recorded texts come sorted by key in byte order, with the English actually shown and the
    // comment from the first call that gave one.
    const std::vector<RecordedText> expected{
        {"%lld Macs", "%lld computers", ""},
        {"%lld disks here", "%lld disks", ""},
        {"Memory", "Memory", ""},
        {"empty", "empty", ""},
        {"number", "number", ""},
        {"startup", "system", "Disks: badge"},
    };
    EXPECT_EQ(catalog.recordedTexts(), expected);

    ASSERT_TRUE(
        catalog.loadDocument(R"({"startup": "Systemvolume", "%lld Macs": {"other": "%lld Rechner"}})", "de"));
    EXPECT_EQ(catalog.text("startup", "startup"), "Systemvolume");
    // Only "other" is given for this key in German, so a count of 1 uses it.
    EXPECT_EQ(catalog.countedText("%lld Macs", 1, "%lld Mac", "%lld Macs"), "1 Rechner");
    // A key the language lacks shows the Linux English, not the caller's.
    EXPECT_EQ(catalog.countedText("%lld disks here", 2, "%lld disk here", "%lld disks here"), "2 disks");
    ASSERT_TRUE(catalog.load(textsFolder, "en"));
    // Loading "en" drops the German and brings back the Linux English.
    EXPECT_EQ(catalog.text("startup", "startup"), "system");

    // A table that does not parse replaces nothing.
    TextCatalog broken("{\"startup\": ");
    EXPECT_EQ(broken.text("startup", "startup"), "startup");
}

// The shipped table is compiled in: the shared catalog shows its English.
TEST(TextCatalog, TheSharedCatalogShowsTheBuiltInLinuxEnglish) {
    EXPECT_EQ(tr("startup", "startup"), "system");
    EXPECT_EQ(tr("Activity Monitor", "Activity Monitor"), "System Monitor");
}

TEST(TextCatalog, FailedLoadsKeepTheTextsTheCatalogHad) {
    struct Row {
        const char* language;
        TextCatalogError error;
    };
    // "../Texts/fr" is reported missing even though a file exists along that path, because
    // language names cannot leave the folder.
    const Row rows[] = {
        {"zh-Hans", TextCatalogError::missing},  // no file
        {"de", TextCatalogError::malformed},     // cut short
        {"it", TextCatalogError::malformed},     // an array, not an object
        {"es", TextCatalogError::malformed},     // not UTF-8
        {"../Texts/fr", TextCatalogError::missing}, {"", TextCatalogError::missing},
    };
    TextCatalog catalog;
    ASSERT_TRUE(catalog.load(textsFolder, "fr").has_value());
    for (const Row& row : rows) {
        const auto loaded = catalog.load(textsFolder, row.language);
        ASSERT_FALSE(loaded.has_value()) << row.language;
        EXPECT_EQ(loaded.error(), row.error) << row.language;
        // After every failure the catalog still holds the French it loaded first.
        EXPECT_EQ(catalog.language(), "fr") << row.language;
        EXPECT_EQ(catalog.text("Memory", "Memory"), "Mémoire") << row.language;
    }
}

TEST(TextCatalog, ADirectoryInPlaceOfTheFileIsUnreadableNotAnException) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "TextCatalogDirectory";
    // The folder is cleared before and after, so a leftover from an earlier run cannot change the
    // result.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "pt-BR.json");
    TextCatalog catalog;
    ASSERT_TRUE(catalog.load(textsFolder, "fr").has_value());
    const auto loaded = catalog.load(folder, "pt-BR");
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), TextCatalogError::unreadable);
    EXPECT_EQ(catalog.text("Memory", "Memory"), "Mémoire");
    std::filesystem::remove_all(folder);
}

TEST(TextCatalog, RecordsEveryKeyWithItsEnglishTextAndComment) {
    TextCatalog catalog;
    ASSERT_TRUE(catalog.load(textsFolder, "fr").has_value());
    catalog.text("scale.automatic", "Automatic");
    catalog.text("memory.pressure", "Pressure", "Memory: memory pressure.");
    catalog.text("Memory", "Memory");
    catalog.text("scale.automatic", "Automatic", "Network: rate scale picker.");
    catalog.text("memory.pressure", "Pressure", "another place");
    const std::vector<RecordedText> expected{
        {"Memory", "Memory", ""},
        {"memory.pressure", "Pressure", "Memory: memory pressure."},
        {"scale.automatic", "Automatic", "Network: rate scale picker."},
    };
    EXPECT_EQ(catalog.recordedTexts(), expected);
}

TEST(TextCatalog, SharedCatalogAnswersTrFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                // Four threads make 200 calls each over 50 keys: (t*200+i) % 50 covers 0 to 49, so
                // each key is hit many times.
                const std::string key = "test.key." + std::to_string((t * 200 + i) % 50);
                EXPECT_EQ(tr(key, "English"), "English");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::size_t testKeys = 0;
    for (const RecordedText& text : TextCatalog::shared().recordedTexts())
        testKeys += text.key.starts_with("test.key.") ? 1 : 0;
    // Each key is recorded once however many threads asked for it. Other tests use the same shared
    // catalog, so only this prefix is counted.
    EXPECT_EQ(testKeys, 50U);
}

}  // namespace text_catalog_tests
}  // namespace varnel
