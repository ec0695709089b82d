/*
 * Turns reports into their stored JSON form and back. toJSON builds a JSON value, and the two text
 * functions share writtenReport to write text directly. Reading goes through StrictJSONReader.
 */
#include "Weather/WeatherReport.h"

#include <nlohmann/json.hpp>

#include <string>
#include "Foundation/JSONFieldWriters.h"
#include "Foundation/StrictJSONReader.h"

namespace varnel {

nlohmann::ordered_json toJSON(const WeatherReport& report) { return JSONValueWriter::valueOf(report); }

namespace {

JSONTextWriter writtenReport(const WeatherReport& report) {
    // About 330 bytes a step or hour and 450 a day, so the text is made in one allocation.
    JSONTextWriter writer(1024 + 330 * (report.steps.size() + report.hourly.size()) +
                          450 * report.daily.size());
    writer.write(report);
    return writer;
}

}  // namespace

std::string weatherReportText(const WeatherReport& report) { return std::move(writtenReport(report)).text(); }

std::optional<std::string> finiteWeatherReportText(const WeatherReport& report) {
    JSONTextWriter writer = writtenReport(report);
    // The whole text is written first; a non-finite number met anywhere on the way discards all of
    // it.
    if (writer.wroteNonFinite()) return std::nullopt;
    return std::move(writer).text();
}

std::expected<WeatherReport, DecodingError> weatherReportFromJSON(const nlohmann::ordered_json& value) {
    return StrictJSONReader::read<WeatherReport>(value);
}

}  // namespace varnel
