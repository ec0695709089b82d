/*
 * Tests two JSON writers driven by one field description. A text writer builds compact JSON text,
 * and a value writer builds an nlohmann ordered_json value. Inner and Sample each have a describe
 * template that visits their fields through the writer's typed calls, so the same description
 * feeds both writers. The tests compare the text with an exact string and with the parsed value.
 * They also cover escaping of control characters and invalid UTF-8, and numbers that are not
 * finite.
 */
#include "Foundation/JSONFieldWriters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

namespace varnel {

// A record of every kind of field, with a nested record and a list.
struct Inner {
    int count = 0;
};
// A template, so one field list works with either writer type.
template <class Writer>
void describe(const Inner& inner, Writer& out) {
    out.integer("count", inner.count);
}

struct Sample {
    double number = 0;
    std::optional<double> optionalNumber;
    bool flag = false;
    std::string text;
    Date date{};
    std::optional<Date> optionalDate;
    UUID id;
    Inner inner;
    std::vector<Inner> inners;
};
template <class Writer>
void describe(const Sample& s, Writer& out) {
    out.number("number", s.number);
    out.number("optionalNumber", s.optionalNumber);
    out.boolean("flag", s.flag);
    out.text("text", s.text);
    out.date("date", s.date);
    out.date("optionalDate", s.optionalDate);
    out.uuid("id", s.id);
    out.object("inner", s.inner);
    out.list("inners", s.inners);
}

namespace json_field_writers_tests {

using Json = nlohmann::ordered_json;

std::string textOf(const Sample& sample) {
    JSONTextWriter writer;
    writer.write(sample);
    return std::move(writer).text();
}

TEST(JSONFieldWriters, TextAndValueWritersWriteTheSameObject) {
    // The date is 1500 ms after referenceDateOrigin and appears in the text as 1.5. The optional
    // date is empty, so its key is left out.
    Sample sample{0.1,
                  1e21,
                  true,
                  "plain",
                  referenceDateOrigin + std::chrono::milliseconds(1500),
                  std::nullopt,
                  *UUID::fromString("0d2b8e61-52f3-4c7a-9b1e-3f6a2c8d4e05"),
                  Inner{3},
                  {Inner{1}, Inner{-2}}};
    const std::string text = textOf(sample);
    // The UUID is written in upper case even though it was read from lower-case text.
    EXPECT_EQ(
        text,
        R"({"number":0.1,"optionalNumber":1e+21,"flag":true,"text":"plain","date":1.5,)"
        R"("id":"0D2B8E61-52F3-4C7A-9B1E-3F6A2C8D4E05","inner":{"count":3},"inners":[{"count":1},{"count":-2}]})");
    // ordered_json keeps key order, so this compares both the members and their order with the
    // text.
    EXPECT_EQ(Json::parse(text), JSONValueWriter::valueOf(sample));

    // An empty optional number loses its key. A date at the origin is written as 0.0. An empty
    // list is still valid.
    sample.optionalNumber.reset();
    sample.optionalDate = referenceDateOrigin;
    sample.inners.clear();
    const Json value = JSONValueWriter::valueOf(sample);
    EXPECT_FALSE(value.contains("optionalNumber"));
    EXPECT_EQ(value["optionalDate"], 0.0);
    EXPECT_EQ(Json::parse(textOf(sample)), value);
}

TEST(JSONFieldWriters, TextIsEscapedAndAlwaysValid) {
    struct Case {
        std::string text;
        std::string read;
    };
    // Invalid bytes read back as U+FFFD (EF BF BD): one for the cut-short sequence and one each
    // for the two stray bytes. The embedded NUL survives because both strings are built with an
    // explicit length of 12.
    const std::vector<Case> cases{
        {"say \"hi\" \\ bye", "say \"hi\" \\ bye"},
        {"line\nbreak\ttab\r\x01", "line\nbreak\ttab\r\x01"},
        {"Zürich 東京 🌧", "Zürich 東京 🌧"},
        {std::string("cut \xC3"), "cut \xEF\xBF\xBD"},  // a sequence cut short
        {std::string("\xFF\xFE x"), "\xEF\xBF\xBD\xEF\xBF\xBD x"},
        {std::string("nul \0 inside", 12), std::string("nul \0 inside", 12)},
    };
    for (const Case& c : cases) {
        Sample sample;
        sample.text = c.text;
        const Json read = Json::parse(textOf(sample));
        EXPECT_EQ(read["text"].get<std::string>(), c.read);
    }
}

TEST(JSONFieldWriters, NumbersThatAreNotFiniteAreWrittenAsNull) {
    Sample sample;
    // NaN and infinity come back as null in the text.
    sample.number = std::numeric_limits<double>::quiet_NaN();
    sample.optionalNumber = std::numeric_limits<double>::infinity();
    const Json read = Json::parse(textOf(sample));
    EXPECT_TRUE(read["number"].is_null());
    EXPECT_TRUE(read["optionalNumber"].is_null());
    // The value writer keeps the numbers, which its text then gives as null alike.
    const Json value = Json::parse(JSONValueWriter::valueOf(sample).dump());
    EXPECT_TRUE(value["number"].is_null());
    EXPECT_TRUE(value["optionalNumber"].is_null());
}

}  // namespace json_field_writers_tests
}  // namespace varnel
