#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "Core/Samples/ModuleID.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {
namespace module_names_tests {

// The sampling side and the interface each enumerate the modules, weather and sensors in opposite
// orders; a module crosses between them only by name.
TEST(ModuleNamesTests, EveryModuleAndKindConvertByNameOneToOne) {
    ASSERT_EQ(allModuleIDs.size(), allModuleKinds.size());
    std::set<ModuleKind> reached;
    for (ModuleID module : allModuleIDs) {
        const std::optional<ModuleKind> kind = moduleKindFromName(moduleName(module));
        ASSERT_TRUE(kind) << moduleName(module);
        EXPECT_EQ(moduleName(*kind), moduleName(module));
        EXPECT_EQ(moduleIDFromName(moduleName(*kind)), module);
        reached.insert(*kind);
    }
    EXPECT_EQ(reached.size(), allModuleKinds.size());
}

TEST(ModuleNamesTests, WeatherAndSensorsKeepTheirIdentityAcrossDifferentPositions) {
    EXPECT_EQ(moduleKindFromName(moduleName(ModuleID::weather)), ModuleKind::weather);
    EXPECT_EQ(moduleKindFromName(moduleName(ModuleID::sensors)), ModuleKind::sensors);
    EXPECT_EQ(moduleIDFromName(moduleName(ModuleKind::weather)), ModuleID::weather);
    EXPECT_EQ(moduleIDFromName(moduleName(ModuleKind::sensors)), ModuleID::sensors);
    // What a conversion by position would have swapped.
    EXPECT_EQ(index(ModuleID::weather), index(ModuleKind::sensors));
    EXPECT_EQ(index(ModuleID::sensors), index(ModuleKind::weather));
}

}  // namespace module_names_tests
}  // namespace varnel
