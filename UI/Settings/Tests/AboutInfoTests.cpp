// The About page's values: the version text and what a click copies, and the website link of each
// interface language.
#include "UI/Settings/AboutInfo.h"

#include <gtest/gtest.h>

namespace varnel {
namespace about_info_tests {

// A version is required: a build alone shows and copies nothing. The copied text puts the app's
// full name in front and adds the build in parentheses only when there is one.
TEST(AboutInfo, VersionTextAndCopiedVersion) {
    struct Case {
        AppInfo info;
        std::optional<std::string> shown;
        std::optional<std::string> copied;
    };
    const Case cases[] = {
        {{"2.1", "340"}, "2.1 (340)", "Varnel Zuvuz 2.1 (340)"},
        {{"2.1", ""}, "2.1", "Varnel Zuvuz 2.1"},
        {{"", "340"}, std::nullopt, std::nullopt},
        {{"", ""}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The version/build pair streamed after the check names the failing case.
        EXPECT_EQ(c.info.versionText(), c.shown) << c.info.version << "/" << c.info.build;
        EXPECT_EQ(c.info.copiedVersion(), c.copied) << c.info.version << "/" << c.info.build;
    }
}

TEST(AboutInfo, WebsiteLinkOfEachLanguage) {
    // Spanish takes the second address as it stands. Every other language gets the first address
    // with a `lang` query, Chinese with the script tag "zh-Hans".
    const AboutAddresses addresses{"https://example.org/varnel", "https://example.org/es/varnel-zuvuz/"};
    struct Case {
        AppLanguage language;
        WebsiteLink link;
    };
    const Case cases[] = {
        {AppLanguage::english, {"https://example.org/varnel?lang=en", "example.org"}},
        {AppLanguage::spanish, {"https://example.org/es/varnel-zuvuz/", "example.org/es/varnel-zuvuz"}},
        {AppLanguage::french, {"https://example.org/varnel?lang=fr", "example.org"}},
        {AppLanguage::german, {"https://example.org/varnel?lang=de", "example.org"}},
        {AppLanguage::portuguese, {"https://example.org/varnel?lang=pt", "example.org"}},
        {AppLanguage::italian, {"https://example.org/varnel?lang=it", "example.org"}},
        {AppLanguage::chinese, {"https://example.org/varnel?lang=zh-Hans", "example.org"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(websiteLink(c.language, addresses), c.link) << toString(c.language);
    // A label never shows a query the address already has.
    EXPECT_EQ(websiteLink(AppLanguage::spanish, {"", "https://example.org/es?x=1"}).label, "example.org/es");
}

}  // namespace about_info_tests
}  // namespace varnel
