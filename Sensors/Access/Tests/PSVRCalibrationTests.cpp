/*
 * Checks PSVR calibration. PSVRCalibration keeps a model identifier and at most 15 ratios within
 * 0.4 to 1.2; its factor is their median once it holds five, and 0.75 before that.
 * CalibrationWindow turns counter energy and rail readings into a ratio, CalibrationState loads a
 * stored calibration once per model, and PSVRCalibrationStore saves it as JSON data under one
 * defaults key. The store tests compare against files a separate Python script writes and reads,
 * and skip that part when the interpreter is absent.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/MemoryDefaults.h"
#include "Foundation/StandardDefaults.h"
#include "Sensors/Access/CalibrationState.h"
#include "Sensors/Access/CalibrationWindow.h"
#include "Sensors/Access/PSVRCalibration.h"
#include "Sensors/Access/PSVRCalibrationStore.h"

namespace varnel {
namespace psvr_calibration_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(PSVRCalibrationTests, FactorIsTheMedianOnceLearned) {
    const struct {
        std::vector<double> ratios;
        double factor;
    } cases[] = {
        {{}, 0.75},
        {{0.9, 0.9, 0.9, 0.9}, 0.75},            // four: not learned yet
        {{0.6, 0.7, 0.8, 0.9, 1.0}, 0.8},        // odd: the middle one
        {{1.0, 0.6, 0.9, 0.7, 0.8}, 0.8},        // sorted first
        {{0.6, 0.7, 0.8, 0.9, 1.0, 0.5}, 0.75},  // even: the mean of the middle two
        {{0.4, 0.4, 1.2, 1.2, 1.2, 0.4}, 0.8},
    };
    // Even-count example: {0.4, 0.4, 1.2, 1.2, 1.2, 0.4} sorts to 0.4, 0.4, 0.4, 1.2, 1.2, 1.2,
    // and the middle two average to 0.8.
    for (const auto& c : cases) {
        const PSVRCalibration calibration{"Mac17,6", c.ratios};
        // Learned only from five ratios on; fewer keep the 0.75 default, whatever their values.
        EXPECT_EQ(calibration.isLearned(), c.ratios.size() >= 5);
        EXPECT_DOUBLE_EQ(calibration.factor(), c.factor) << ::testing::PrintToString(c.ratios);
    }
}

TEST(PSVRCalibrationTests, AddAndMakeKeepPlausibleRatiosAndTheLast15) {
    PSVRCalibration calibration{"Mac17,6", {}};
    // Values just outside the bounds, zero, negative, NaN and infinity are all refused, and they
    // leave ratios empty.
    for (const double rejected : {0.39999, 1.20001, 0.0, -0.8, nan, infinity})
        EXPECT_FALSE(calibration.add(rejected)) << rejected;
    EXPECT_TRUE(calibration.ratios.empty());
    // The bounds themselves are accepted.
    EXPECT_TRUE(calibration.add(0.4));
    EXPECT_TRUE(calibration.add(1.2));
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(calibration.add(0.5 + i * 0.01));
    // Sixteen accepted: the oldest (0.4) is gone.
    ASSERT_EQ(calibration.ratios.size(), 15u);
    EXPECT_EQ(calibration.ratios.front(), 1.2);
    // The newest is 0.5 + 13 × 0.01 = 0.63.
    EXPECT_DOUBLE_EQ(calibration.ratios.back(), 0.63);

    // make filters like add: 0.3 and 1.3 fall out here, as do NaN and infinity below.
    EXPECT_EQ(PSVRCalibration::make("M", std::vector<double>{0.3, 0.5, 1.3}).ratios,
              (std::vector<double>{0.5}));
    EXPECT_EQ(PSVRCalibration::make("M", std::vector<double>{nan, 0.7, infinity}).ratios,
              (std::vector<double>{0.7}));
    std::vector<double> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(0.5 + i * 0.01);
    const PSVRCalibration made = PSVRCalibration::make("M", twenty);
    // Twenty values keep the last fifteen, from index 5 on.
    EXPECT_EQ(made.ratios, std::vector<double>(twenty.begin() + 5, twenty.end()));
}

TEST(PSVRCalibrationTests, WindowRatio) {
    const ContinuousInstant t0{100s};
    const auto readings = [&](std::vector<std::pair<std::chrono::seconds, double>> list) {
        std::vector<std::pair<ContinuousInstant, double>> samples;
        for (const auto& [at, watts] : list)
            samples.emplace_back(t0 + at, watts);
        return samples;
    };
    const struct {
        const char* name;
        CalibrationWindow window;
        CalibrationRatio expected;
    } cases[] = {
        {"12 W counter over 8 W rail",
         {t0, t0 + 12s, 144, 12, readings({{1s, 6}, {5s, 8}, {12s, 10}})},
         CalibrationRatio::of(1.5)},
        {"readings at both ends count",
         {t0, t0 + 10s, 60, 10, readings({{0s, 5}, {5s, 5}, {10s, 5}})},
         CalibrationRatio::of(1.2)},
        {"under 10 s",
         {t0, t0 + 9s, 99.9, 9.99, readings({{1s, 6}, {5s, 8}, {9s, 10}})},
         CalibrationRatio::pending()},
        {"two readings inside",
         {t0, t0 + 12s, 144, 12, readings({{1s, 6}, {5s, 8}, {13s, 10}})},
         CalibrationRatio::pending()},
        {"counter power 2.5 W under 3 W",
         {t0, t0 + 12s, 30, 12, readings({{1s, 6}, {5s, 8}, {9s, 10}})},
         CalibrationRatio::invalid()},
        {"rail power 0",
         {t0, t0 + 12s, 144, 12, readings({{1s, 0}, {5s, 0}, {9s, 0}})},
         CalibrationRatio::invalid()},
    };
    // ratio(3) takes 3 W as the lowest counter power. Worked example: 144 J over 12 s is 12 W
    // against an 8 W rail from readings of 6, 8 and 10, giving 1.5. A 9.99 s counter time, or only
    // two readings inside the window, is still pending. 30 J over 12 s is 2.5 W, under 3, so
    // invalid, and a zero rail is invalid too.
    for (const auto& c : cases)
        EXPECT_EQ(c.window.ratio(3), c.expected) << c.name;
}

TEST(PSVRCalibrationTests, StateLoadsOncePerModel) {
    int loads = 0;
    const auto load = [&]() -> std::optional<PSVRCalibration> {
        ++loads;
        // 0.3 is below 0.4, so it must be dropped on load, leaving five ratios whose median is
        // 0.8.
        return PSVRCalibration{"Mac17,6", {0.3, 0.8, 0.81, 0.79, 0.8, 0.82}};
    };
    CalibrationState state;
    const PSVRCalibration& a = state.calibration("Mac17,6", load);
    EXPECT_EQ(a, (PSVRCalibration{"Mac17,6", {0.8, 0.81, 0.79, 0.8, 0.82}}))
        << "implausible stored ratios dropped";
    EXPECT_DOUBLE_EQ(a.factor(), 0.8);
    // A second request for the same model does not load again.
    state.calibration("Mac17,6", load);
    EXPECT_EQ(loads, 1);
    // A stored calibration of another model is not used.
    EXPECT_EQ(state.calibration("Mac16,1", load), (PSVRCalibration{"Mac16,1", {}}));
    EXPECT_EQ(loads, 2);
    CalibrationState empty;
    // A store that holds nothing yields an empty calibration for the requested model.
    EXPECT_EQ(empty.calibration("Mac16,1", PSVRCalibrationStore::none().load),
              (PSVRCalibration{"Mac16,1", {}}));
}

class PSVRCalibrationStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer. A unique
        // folder per test keeps each test's files apart.
        std::string pattern = (fs::temp_directory_path() / "varnel-psvr-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        file_ = folder_ / "defaults.json";
    }
    // Removes the folder and every file written into it.
    void TearDown() override { fs::remove_all(folder_); }

    // Runs a Python script with the defaults file as its argument; false when it failed.
    bool python(const std::string& script) {
        const fs::path scriptFile = folder_ / "script.py";
        std::ofstream(scriptFile) << script;
        // Both paths are single-quoted for the shell; system returns 0 only when the script exits
        // with status 0.
        const std::string command = "/usr/bin/python3 '" + scriptFile.string() + "' '" + file_.string() + "'";
        return std::system(command.c_str()) == 0;
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(PSVRCalibrationStoreTest, DecodesDocumentsAnIndependentEncoderWrote) {
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    // Accepted: extra keys, any key order, an integer ratio and empty ratios. Refused: a
    // non-string model, missing or non-array ratios, a string ratio and a top-level array.
    const struct {
        const char* document;  // a Python expression
        std::optional<PSVRCalibration> expected;
    } cases[] = {
        {R"({"model": "Mac17,6", "ratios": [0.8, 0.81, 0.79, 0.8, 0.82], "x": 1})",
         PSVRCalibration{"Mac17,6", {0.8, 0.81, 0.79, 0.8, 0.82}}},
        {R"({"ratios": [1, 0.5], "model": "Mac17,6"})", PSVRCalibration{"Mac17,6", {1, 0.5}}},
        {R"({"model": "Mac17,6", "ratios": []})", PSVRCalibration{"Mac17,6", {}}},
        {R"({"model": 1, "ratios": [0.8, 0.81, 0.79, 0.8, 0.82]})", std::nullopt},
        {R"({"model": "Mac17,6"})", std::nullopt},
        {R"({"model": "Mac17,6", "ratios": [0.8, "0.9"]})", std::nullopt},
        {R"({"model": "Mac17,6", "ratios": 0.8})", std::nullopt},
        {R"([{"model": "Mac17,6", "ratios": []}])", std::nullopt},
    };
    // Python writes one whole defaults file per case: the JSON document as data under the key.
    std::string script =
        "import base64, json, sys\n"
        "def put(path, doc):\n"
        "    data = base64.b64encode(json.dumps(doc).encode()).decode()\n"
        "    json.dump({'preferences.sensors.psvrCalibration': {'$data': data}}, open(path, 'w'))\n";
    // Each case's Python expression goes into the script verbatim as the argument of put. Its file
    // gets the suffix .i, so the read loop below finds it by index.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        script += "put(sys.argv[1] + '." + std::to_string(i) + "', " + cases[i].document + ")\n";
    ASSERT_TRUE(python(script));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const fs::path file = file_.string() + "." + std::to_string(i);
        // A fresh store per file, reading through the file-backed defaults.
        const auto store = PSVRCalibrationStore::preferences(std::make_shared<StandardDefaults>(file));
        EXPECT_EQ(store.load(), cases[i].expected) << cases[i].document;
    }
    const std::optional<PSVRCalibration> golden =
        PSVRCalibration::fromJSON(R"({"model":"Mac17,6","ratios":[0.8,0.81,0.79,0.8,0.82],"x":1})");
    ASSERT_TRUE(golden);
    EXPECT_DOUBLE_EQ(golden->factor(), 0.8);
    // Empty text, truncated text, null and a null model all decode to nothing.
    for (const char* text : {"", "{", "null", R"({"model":null,"ratios":[]})"})
        EXPECT_EQ(PSVRCalibration::fromJSON(text), std::nullopt) << text;
}

TEST_F(PSVRCalibrationStoreTest, RoundTripThroughTheDefaultsFile) {
    // Includes both bounds, 1.2 and 0.4, so they must round-trip unchanged.
    const PSVRCalibration calibration{"Mac17,6", {0.8, 0.81, 0.79, 0.8, 0.82, 1.2, 0.4}};
    {
        const auto store = PSVRCalibrationStore::preferences(std::make_shared<StandardDefaults>(file_));
        // A missing file loads nothing.
        EXPECT_EQ(store.load(), std::nullopt);
        store.save(calibration);
    }
    // A fresh store reads only the file.
    EXPECT_EQ(PSVRCalibrationStore::preferences(std::make_shared<StandardDefaults>(file_)).load(),
              calibration);

    // The C++ round trip has already run by the time the Python check is skipped.
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    // Python decodes the data and expects exactly the model and ratios keys, with the ratios in
    // order.
    EXPECT_TRUE(python(
        "import base64, json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "doc = json.loads(base64.b64decode(d['preferences.sensors.psvrCalibration']['$data']))\n"
        "assert doc == {'model': 'Mac17,6', 'ratios': [0.8, 0.81, 0.79, 0.8, 0.82, 1.2, 0.4]}, doc\n"));
}

TEST(PSVRCalibrationStoreTests, WhatCannotBeStoredOrReadIsNothing) {
    auto defaults = std::make_shared<MemoryDefaults>();
    const PSVRCalibrationStore store = PSVRCalibrationStore::preferences(defaults);
    // Neither save may write anything: the first model is not UTF-8, and the second calibration
    // has a NaN ratio.
    store.save({"Mac\xff", {0.8}});  // not UTF-8
    store.save({"Mac17,6", {0.8, nan}});
    EXPECT_EQ(defaults->object(PSVRCalibrationStore::preferencesKey), std::nullopt);

    // A text value under the key is not read as a calibration; only data is.
    EXPECT_TRUE(
        defaults->setObject(PSVRCalibrationStore::preferencesKey,
                            DefaultsValue(R"({"model":"Mac17,6","ratios":[0.8]})")));  // text, not data
    EXPECT_EQ(store.load(), std::nullopt);

    store.save({"Mac17,6", {0.8}});
    EXPECT_EQ(store.load(), (PSVRCalibration{"Mac17,6", {0.8}}));
    // none saves nothing and loads nothing, and it leaves the other store's value untouched.
    const auto none = PSVRCalibrationStore::none();
    none.save({"Mac17,6", {0.9}});
    EXPECT_EQ(none.load(), std::nullopt);
    EXPECT_EQ(store.load(), (PSVRCalibration{"Mac17,6", {0.8}}));
}

}  // namespace psvr_calibration_tests
}  // namespace varnel
