// The rules every user-defaults store keeps, run against each store: the file store and the memory one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Foundation/MemoryDefaults.h"
#include "Foundation/StandardDefaults.h"

namespace varnel {
namespace defaults_conformance_tests {

namespace fs = std::filesystem;

// Makes MemoryDefaults stores that need no setup, so this type keeps no state of its own.
struct MemoryStores {
    // Read by the number test: this store must accept NaN and infinities and read them back.
    static constexpr bool keepsNonFiniteNumbers = true;
    std::unique_ptr<Defaults> make() { return std::make_unique<MemoryDefaults>(); }
};

// Each store on a file of its own in a scratch folder; the file keeps only finite numbers.
struct FileStores {
    // The file store must refuse non-finite doubles, so the number test expects setObject to fail
    // and the key to stay absent for them.
    static constexpr bool keepsNonFiniteNumbers = false;
    FileStores() {
        // mkdtemp replaces the trailing XXXXXX with unique characters and creates the folder; on
        // failure it returns null and folder stays empty.
        std::string pattern = (fs::temp_directory_path() / "varnel-defaults-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
    }
    ~FileStores() {
        std::error_code ignored;
        // An empty folder means mkdtemp failed, so there is nothing to remove; errors are
        // swallowed because a destructor must not throw.
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
    // Copying would let two objects remove the same folder, so copies are forbidden.
    FileStores(const FileStores&) = delete;
    FileStores& operator=(const FileStores&) = delete;
    // The counter gives each store its own subfolder, e.g. folder/config/0/defaults.json and then
    // folder/config/1/defaults.json, so stores made in one test never share a file.
    std::unique_ptr<Defaults> make() {
        return std::make_unique<StandardDefaults>(folder / "config" / std::to_string(next++) /
                                                  "defaults.json");
    }
    fs::path folder;
    int next = 0;
};

// Each test body runs once per type in Stores; make() gives a new, empty store of that type, and
// the fixture's Stores object lives as long as the test, so FileStores' folder is removed after
// it.
template <typename Stores>
class DefaultsConformance : public ::testing::Test {
protected:
    std::unique_ptr<Defaults> make() { return stores_.make(); }

private:
    Stores stores_;
};

class StoreNames {
public:
    // GoogleTest calls this to name each instantiation; the int is the type's index in the list
    // and is unused here.
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, MemoryStores> ? "MemoryDefaults" : "StandardDefaults";
    }
};
using Stores = ::testing::Types<MemoryStores, FileStores>;
// The third argument makes test names show StandardDefaults or MemoryDefaults instead of the
// type's index.
TYPED_TEST_SUITE(DefaultsConformance, Stores, StoreNames);

TYPED_TEST(DefaultsConformance, ReadsNumbersFromEveryKindThatHasOne) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        DefaultsValue value;
        std::int64_t integer;
        double real;  // NaN: the double read is NaN
        float single;
        bool truth;
    };
    // Each row stores one value and states what every numeric reader must return: text is parsed
    // like decimalNumber and truncated toward zero for integers (3.9 gives 3, -3.9 gives -3), and
    // 9007199254740993 stays exact as an integer but rounds to 2^53 as a double.
    const Row rows[] = {
        {"text YES", DefaultsValue("YES"), 1, 1, 1, true},
        {"text Yes", DefaultsValue("Yes"), 1, 1, 1, true},
        {"text TRUE", DefaultsValue("TRUE"), 1, 1, 1, true},
        {"text no", DefaultsValue("no"), 0, 0, 0, false},
        {"text false", DefaultsValue("false"), 0, 0, 0, false},
        {"text 42", DefaultsValue("42"), 42, 42, 42, true},
        {"text 3.9", DefaultsValue("3.9"), 3, 3.9, 3.9f, true},
        {"text -3.9", DefaultsValue("-3.9"), -3, -3.9, -3.9f, true},
        {"text 1e3", DefaultsValue("1e3"), 1000, 1000, 1000, true},
        {"text 9007199254740993", DefaultsValue("9007199254740993"), 9007199254740993, 9007199254740992.0,
         9007199254740992.0f, true},
        {"text with a blank", DefaultsValue(" 42"), 0, 0, 0, false},
        {"text 0x10", DefaultsValue("0x10"), 0, 0, 0, false},
        {"text nan", DefaultsValue("nan"), 0, 0, 0, false},
        {"boolean true", DefaultsValue(true), 1, 1, 1, true},
        {"boolean false", DefaultsValue(false), 0, 0, 0, false},
        {"whole -7", DefaultsValue(-7), -7, -7, -7, true},
        {"double 0.5", DefaultsValue(0.5), 0, 0.5, 0.5f, true},
        // Beyond the 64-bit and float ranges the conversions saturate instead of being undefined.
        {"double 1e300", DefaultsValue(1e300), INT64_MAX, 1e300, infinity, true},
        {"double -1e300", DefaultsValue(-1e300), INT64_MIN, -1e300, -infinity, true},
        {"double 2^63", DefaultsValue(9223372036854775808.0), INT64_MAX, 9223372036854775808.0,
         9223372036854775808.0f, true},
        {"double infinity", DefaultsValue(std::numeric_limits<double>::infinity()), INT64_MAX,
         std::numeric_limits<double>::infinity(), infinity, true},
        {"double NaN", DefaultsValue(nan), 0, nan, std::numeric_limits<float>::quiet_NaN(), true},
        {"data", DefaultsValue(DefaultsData{{'4', '2'}}), 0, 0, 0, false},
        {"array", DefaultsValue(DefaultsArray{DefaultsValue(1)}), 0, 0, 0, false},
        {"address", DefaultsValue(DefaultsURL{"42"}), 0, 0, 0, false},
    };
    for (const Row& row : rows) {
        // A fresh store per row, so no earlier row's "key" can leak into this one.
        const std::unique_ptr<Defaults> store = this->make();
        Defaults& defaults = *store;
        // as<double>() yields a pointer only when the value holds a double, so text, integers and
        // the other kinds skip the non-finite branch.
        const double* real = row.value.template as<double>();
        // Only the file store reaches this branch, and only for the double infinity and NaN rows.
        if (real != nullptr && !std::isfinite(*real) && !TypeParam::keepsNonFiniteNumbers) {
            // A store that cannot keep the number says so and keeps nothing.
            EXPECT_FALSE(defaults.setObject("key", row.value)) << row.name;
            EXPECT_EQ(defaults.object("key"), std::nullopt) << row.name;
            continue;
        }
        EXPECT_TRUE(defaults.setObject("key", row.value));
        EXPECT_EQ(defaults.integerValue("key"), row.integer) << row.name;
        // NaN never equals itself, so those rows check with isnan instead of EXPECT_EQ.
        if (std::isnan(row.real)) {
            EXPECT_TRUE(std::isnan(defaults.doubleValue("key"))) << row.name;
            EXPECT_TRUE(std::isnan(defaults.floatValue("key"))) << row.name;
        } else {
            EXPECT_EQ(defaults.doubleValue("key"), row.real) << row.name;
            EXPECT_EQ(defaults.floatValue("key"), row.single) << row.name;
        }
        EXPECT_EQ(defaults.boolValue("key"), row.truth) << row.name;
    }
    // Missing keys read as zero and false rather than failing.
    const std::unique_ptr<Defaults> empty = this->make();
    EXPECT_EQ(empty->integerValue("absent"), 0);
    EXPECT_EQ(empty->doubleValue("absent"), 0.0);
    EXPECT_FALSE(empty->boolValue("absent"));
}

// Each typed reader returns a value only for its own kind, with one exception checked below:
// integerValue also reads a boolean as 1.
TYPED_TEST(DefaultsConformance, TypedReadersTakeOnlyTheirKind) {
    const std::unique_ptr<Defaults> store = this->make();
    Defaults& defaults = *store;
    EXPECT_TRUE(defaults.setBool("flag", true));
    EXPECT_TRUE(defaults.setInteger("number", 5));
    EXPECT_TRUE(defaults.setFloat("single", 0.1f));
    EXPECT_TRUE(defaults.setObject("text", DefaultsValue("file:///tmp")));
    EXPECT_TRUE(defaults.setURL("address", DefaultsURL{"file:///tmp"}));
    EXPECT_TRUE(
        defaults.setObject("texts", DefaultsValue(DefaultsArray{DefaultsValue("a"), DefaultsValue("b")})));
    EXPECT_TRUE(
        defaults.setObject("mixed", DefaultsValue(DefaultsArray{DefaultsValue("a"), DefaultsValue(1)})));
    EXPECT_TRUE(defaults.setObject("bytes", DefaultsValue(DefaultsData{{1, 2}})));
    EXPECT_TRUE(defaults.setObject("map", DefaultsValue(DefaultsDictionary{{"k", DefaultsValue(1)}})));

    // A boolean stays a boolean and reads as the number 1.
    EXPECT_EQ(defaults.object("flag"), DefaultsValue(true));
    EXPECT_EQ(defaults.integerValue("flag"), 1);
    EXPECT_EQ(defaults.floatValue("single"), 0.1f);
    EXPECT_EQ(defaults.string("number"), std::nullopt);  // a number is not turned into text
    EXPECT_EQ(defaults.string("text"), "file:///tmp");
    EXPECT_EQ(defaults.url("text"), std::nullopt);  // text is not turned into an address
    EXPECT_EQ(defaults.url("address"), DefaultsURL{"file:///tmp"});
    EXPECT_EQ(defaults.string("address"), std::nullopt);
    EXPECT_EQ(defaults.stringArray("texts"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults.stringArray("mixed"), std::nullopt);
    // The whole array is still readable even though stringArray refused it for holding a number.
    EXPECT_EQ(defaults.array("mixed")->size(), 2u);
    EXPECT_EQ(defaults.data("bytes"), (DefaultsData{{1, 2}}));
    EXPECT_EQ(defaults.data("text"), std::nullopt);
    EXPECT_EQ(defaults.dictionary("map"), (DefaultsDictionary{{"k", DefaultsValue(1)}}));
    EXPECT_EQ(defaults.dictionary("texts"), std::nullopt);

    // A date is a kind of its own, kept to its millisecond; neither a number nor text reads as one.
    using Date = std::chrono::system_clock::time_point;
    // 125 ms plus 999,999 ns: the extra nanoseconds stay below the next millisecond, so the store
    // must drop them, not round them up.
    const Date instant =
        Date(std::chrono::milliseconds(1'765'603'200'125) + std::chrono::nanoseconds(999'999));
    EXPECT_TRUE(defaults.setDate("when", instant));
    EXPECT_EQ(defaults.date("when"), Date(std::chrono::milliseconds(1'765'603'200'125)));
    // A date is no number and no text, so these readers give 0 and nullopt for it.
    EXPECT_EQ(defaults.integerValue("when"), 0);
    EXPECT_EQ(defaults.string("when"), std::nullopt);
    EXPECT_EQ(defaults.date("number"), std::nullopt);
    EXPECT_EQ(defaults.date("text"), std::nullopt);
    // Setting no date succeeds and removes the key, like setURL and setObject with nullopt below.
    EXPECT_TRUE(defaults.setDate("when", std::nullopt));
    EXPECT_EQ(defaults.object("when"), std::nullopt);

    EXPECT_TRUE(defaults.setURL("address", std::nullopt));  // no address removes the key
    EXPECT_EQ(defaults.object("address"), std::nullopt);
    EXPECT_TRUE(defaults.setObject("text", std::nullopt));
    EXPECT_EQ(defaults.object("text"), std::nullopt);
}

// Registered values are fallbacks under the set ones: readers and dictionaryRepresentation see a
// set value first and the registered one otherwise.
TYPED_TEST(DefaultsConformance, SetValuesOverrideRegisteredOnes) {
    const std::unique_ptr<Defaults> store = this->make();
    Defaults& defaults = *store;
    defaults.registerDefaults({{"both", DefaultsValue("registered")}, {"registered", DefaultsValue(1)}});
    // Registrations merge key by key, so "both" from the first call survives while "registered"
    // becomes 2.
    defaults.registerDefaults({{"registered", DefaultsValue(2)}});  // the later registration wins
    EXPECT_TRUE(defaults.setObject("both", DefaultsValue("set")));
    EXPECT_TRUE(defaults.setObject("set", DefaultsValue(false)));

    EXPECT_EQ(defaults.string("both"), "set");
    EXPECT_EQ(defaults.integerValue("registered"), 2);
    // The representation merges both layers: "both" shows its set value, "registered" only exists
    // as registered, and "set" only as set.
    EXPECT_EQ(defaults.dictionaryRepresentation(), (DefaultsDictionary{{"both", DefaultsValue("set")},
                                                                       {"registered", DefaultsValue(2)},
                                                                       {"set", DefaultsValue(false)}}));
    EXPECT_TRUE(defaults.removeObject("both"));
    EXPECT_EQ(defaults.string("both"), "registered");  // the registered value shows through
    // The key has no set value, yet removal still reports success; the registered 2 stays, as the
    // next line checks.
    EXPECT_TRUE(defaults.removeObject("registered"));  // removes set values only
    EXPECT_EQ(defaults.integerValue("registered"), 2);
}

}  // namespace defaults_conformance_tests
}  // namespace varnel
