#include <dlfcn.h>
#include <gtest/gtest.h>

#include "Core/Network/NetworkStatisticsLibrary.h"

namespace varnel {
namespace {

/// Whether the dynamic loader has `path` loaded in this process (without loading it).
bool isLoaded(const std::string& path) {
    void* const handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);
    return handle != nullptr;
}

TEST(NetworkStatisticsLibraryTests, OnlyASupportedVersionOpensTheLibraryAndAnIncompleteOneGivesNoTable) {
    // A system library that nothing else here loads and that has none of the framework's symbols.
    const std::string library = "libutil.so.1";
    if (isLoaded(library)) GTEST_SKIP() << library << " is already loaded";

    for (const std::optional<int> version :
         {std::optional<int>{}, std::optional<int>{6}, std::optional<int>{26}}) {
        EXPECT_EQ(NetworkStatisticsLibrary::loadIfSupported(version, library), std::nullopt);
    }
    EXPECT_FALSE(isLoaded(library)) << "an unsupported version opens nothing";

    EXPECT_EQ(NetworkStatisticsLibrary::loadIfSupported(27, library), std::nullopt);
    EXPECT_TRUE(isLoaded(library)) << "opened, then kept loaded although its table is absent";
    EXPECT_EQ(NetworkStatisticsLibrary::load("/nowhere/NetworkStatistics"), std::nullopt);
}

TEST(NetworkStatisticsLibraryTests, ThisSystemHasNoTable) {
    const std::optional<int> version = NetworkStatisticsLibrary::operatingSystemMajorVersion();
    ASSERT_TRUE(version);
    EXPECT_GT(*version, 0);
    EXPECT_FALSE(NetworkStatisticsLibrary::shared());
    EXPECT_EQ(&NetworkStatisticsLibrary::shared(), &NetworkStatisticsLibrary::shared());
}

}  // namespace
}  // namespace varnel
