// The data folder rule and the companions' names on the command line.
#include "DataFolder.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// One row of the table: the two environment values handed over, where null stands for an unset
// variable, and the folder expected, or nullopt when no folder can be chosen.
struct FolderCase {
    const char* name;
    const char* xdgDataHome;
    const char* home;
    std::optional<std::string> folder;
};

// Lets gtest name a failing row by its case name instead of dumping the struct's bytes.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class DataFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(DataFolder, FollowsTheLaunchersRule) {
    EXPECT_EQ(zelv::defaultDataFolder(GetParam().xdgDataHome, GetParam().home), GetParam().folder);
}

// Only an absolute data home is used as given ("/data" gives "/data/zelv-chatora"). An unset,
// empty or relative one falls back to home plus ".local/share". A missing or relative home yields
// no folder.
INSTANTIATE_TEST_SUITE_P(
    Table, DataFolder,
    testing::Values(
        FolderCase{"XdgDataHome", "/data", "/home/u", "/data/zelv-chatora"},
        FolderCase{"UnsetMeansHome", nullptr, "/home/u", "/home/u/.local/share/zelv-chatora"},
        FolderCase{"EmptyMeansHome", "", "/home/u", "/home/u/.local/share/zelv-chatora"},
        FolderCase{"RelativeMeansHome", "data", "/home/u", "/home/u/.local/share/zelv-chatora"},
        FolderCase{"NoHomeNoFolder", nullptr, nullptr, std::nullopt},
        FolderCase{"RelativeHomeNoFolder", "", "home", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* word;
    std::optional<int> companion;
};

TEST(CompanionNamed, ByNumberOrNameInAnyCase) {
    // Only "1" to "3" or the whole name count, in any letter case; "01", "0", a prefix, a Latin
    // spelling, the empty word and a stray byte count as no one.
    const NameCase cases[] = {
        {"1", 1},
        {"2", 2},
        {"3", 3},
        {"вика", 1},
        {"Джесси", 2},
        {"САМАНТА", 3},
        {"сАмАнТа", 3},
        {"0", std::nullopt},
        {"4", std::nullopt},
        {"01", std::nullopt},
        {"вик", std::nullopt},
        {"", std::nullopt},
        {"vika", std::nullopt},
        {"\xFF", std::nullopt},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(zelv::companionNamed(c.word), c.companion) << c.word;
    }
}

} // namespace
