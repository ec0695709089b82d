#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "UI/Values/AppLanguage.h"

namespace varnel {

/// The application's version and build as the About page shows them. Equal when both are equal.
struct AppInfo {
    /// The short version; empty when the bundle has none.
    std::string version;
    /// The build number; empty when the bundle has none.
    std::string build;

    /// None without a version; else the version, followed by " (" build ")" when there is a build.
    std::optional<std::string> versionText() const;
    /// What a click on the version copies: none without a version; else "Varnel Zuvuz " and the
    /// version text.
    std::optional<std::string> copiedVersion() const;

    friend bool operator==(const AppInfo&, const AppInfo&) = default;
};

/// The addresses the About page links to, chosen by the build: the product's page, to which a
/// `lang` query is added, and the maker's page about the product in Spanish.
struct AboutAddresses {
    std::string productPage;
    std::string spanishPage;
};

/// The website link of the About page: where it leads and the label shown for it.
struct WebsiteLink {
    std::string address;
    std::string label;

    friend bool operator==(const WebsiteLink&, const WebsiteLink&) = default;
};

/// The link for `language`: the product page with "?lang=" and the language's code ("pt" for
/// Portuguese, "zh-Hans" for Chinese), labelled with its host name; for Spanish the Spanish page
/// without a query, labelled with its host name and path. A label never shows the scheme or a query.
WebsiteLink websiteLink(AppLanguage language, const AboutAddresses& addresses);

}  // namespace varnel
