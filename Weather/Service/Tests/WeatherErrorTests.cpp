#include "Weather/Service/WeatherError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace varnel {
namespace weather_error_tests {

using Json = nlohmann::ordered_json;
using Kind = WeatherError::Kind;

TEST(WeatherError, MessagesPerCase) {
    const std::vector<std::pair<WeatherError, std::string>> cases{
        {WeatherError::offline(), "No internet connection"},
        {WeatherError::timedOut(), "The service didn’t respond in time"},
        {WeatherError::constrainedNetwork(), "Network with limited data: click Refresh to check"},
        {WeatherError::serviceUnavailable(), "The service isn’t available"},
        {WeatherError::serviceUnavailable(503), "The service isn’t available"},
        {WeatherError::throttled(), "The service asks to wait before checking again"},
        {WeatherError::throttled(120), "The service asks to wait before checking again"},
        {WeatherError::rejected(403), "The service refused the request (403)"},
        {WeatherError::rejected(404), "Request refused by the service (404)"},
        {WeatherError::rejected(410), "Request refused by the service (410)"},
        {WeatherError::invalidResponse(), "Invalid service response"},
        {WeatherError::responseTooLarge(), "Service response too large"},
        {WeatherError::disallowedDestination(), "Network destination not allowed"},
        {WeatherError::cancelled(), "Request canceled"},
        {WeatherError::noServiceContact(),
         "This build has no contact address for the forecast service: set VARNEL_SERVICE_CONTACT to your "
         "e-mail or web address and start it again"},
        {WeatherError::identificationRefused(),
         "The forecast service refused this program’s requests: start Varnel again with "
         "VARNEL_SERVICE_CONTACT "
         "set to your e-mail or web address"},
    };
    for (const auto& [error, message] : cases)
        EXPECT_EQ(error.message(), message) << toString(error.kind);
}

TEST(WeatherError, OnlyRefusalsBlockAutomaticRequestsAndPayloadsTakePartInEquality) {
    for (Kind kind : allWeatherErrorKinds) {
        const WeatherError error{kind, kind == Kind::rejected ? std::optional<int>(400) : std::nullopt,
                                 std::nullopt};
        EXPECT_EQ(error.blocksAutomaticRequests(),
                  kind == Kind::rejected || kind == Kind::disallowedDestination ||
                      kind == Kind::noServiceContact || kind == Kind::identificationRefused)
            << toString(kind);
    }
    EXPECT_NE(WeatherError::serviceUnavailable(), WeatherError::serviceUnavailable(503));
    EXPECT_EQ(WeatherError::serviceUnavailable(503), WeatherError::serviceUnavailable(503));
    EXPECT_NE(WeatherError::throttled(), WeatherError::throttled(0));
    EXPECT_EQ(WeatherError::throttled(60.0), WeatherError::throttled(60));
    EXPECT_NE(WeatherError::rejected(403), WeatherError::rejected(404));
    EXPECT_NE(WeatherError::offline(), WeatherError::timedOut());
}

TEST(WeatherError, StoredFormRoundTripsEveryCase) {
    const std::vector<std::pair<WeatherError, std::string>> cases{
        {WeatherError::offline(), R"({"offline":{}})"},
        {WeatherError::serviceUnavailable(), R"({"serviceUnavailable":{}})"},
        {WeatherError::serviceUnavailable(503), R"({"serviceUnavailable":{"status":503}})"},
        {WeatherError::throttled(), R"({"throttled":{}})"},
        {WeatherError::throttled(90.5), R"({"throttled":{"retryAfter":90.5}})"},
        {WeatherError::rejected(403), R"({"rejected":{"status":403}})"},
        {WeatherError::cancelled(), R"({"cancelled":{}})"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(toJSON(error).dump(), text);
        EXPECT_EQ(weatherErrorFromJSON(Json::parse(text)), error) << text;
    }
    for (Kind kind : allWeatherErrorKinds) {
        const WeatherError error{kind, kind == Kind::rejected ? std::optional<int>(401) : std::nullopt,
                                 std::nullopt};
        EXPECT_EQ(weatherErrorFromJSON(toJSON(error)), error) << toString(kind);
    }
}

TEST(WeatherError, ReadingRefusesWhatIsNotOneKnownCase) {
    using P = DecodingProblem;
    const std::vector<std::pair<std::string, DecodingError>> cases{
        {R"({})", {P::wrongType, ""}},
        {R"({"offline":{},"cancelled":{}})", {P::wrongType, ""}},
        {R"({"Offline":{}})", {P::unknownCase, "Offline"}},
        {R"({"rejected":{}})", {P::missingValue, "status"}},
        {R"({"rejected":{"status":"403"}})", {P::wrongType, "status"}},
        {R"({"rejected":{"status":403.5}})", {P::invalidValue, "status"}},
        {R"({"serviceUnavailable":{"status":1e20}})", {P::invalidValue, "status"}},
        {R"({"throttled":{"retryAfter":"soon"}})", {P::wrongType, "retryAfter"}},
        {R"({"offline":[]})", {P::wrongType, "offline"}},
        {R"(["offline"])", {P::notAnObject, ""}},
    };
    for (const auto& [text, error] : cases)
        EXPECT_EQ(weatherErrorFromJSON(Json::parse(text)), std::unexpected(error)) << text;
    EXPECT_EQ(weatherErrorKeyCountDescription, "Invalid number of keys found, expected one.");
    // A status written as a whole float and a null payload key read as the plain values.
    EXPECT_EQ(weatherErrorFromJSON(Json::parse(R"({"rejected":{"status":404.0}})")),
              WeatherError::rejected(404));
    EXPECT_EQ(weatherErrorFromJSON(Json::parse(R"({"throttled":{"retryAfter":null}})")),
              WeatherError::throttled());
}

TEST(WeatherError, StoredFormReadByAnIndependentParser) {
    if (std::system("test -x /usr/bin/python3") != 0) GTEST_SKIP() << "no /usr/bin/python3";
    std::string lines;
    for (Kind kind : allWeatherErrorKinds) {
        WeatherError error{kind, std::nullopt, std::nullopt};
        if (kind == Kind::rejected) error.status = 429;
        if (kind == Kind::serviceUnavailable) error.status = 502;
        if (kind == Kind::throttled) error.retryAfter = 1.5;
        lines += toJSON(error).dump() + "\n";
    }
    const std::string script =
        "import json,sys\n"
        "for line in sys.stdin:\n"
        "    value = json.loads(line)\n"
        "    assert isinstance(value, dict) and len(value) == 1, line\n"
        "    (name, payload), = value.items()\n"
        "    print(name, json.dumps(payload, sort_keys=True))\n";
    const std::string command = "printf '%s' '" + lines + "' | /usr/bin/python3 -c '" + [&] {
        std::string quoted;
        for (char c : script)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted;
    }() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(output,
              "offline {}\ntimedOut {}\nconstrainedNetwork {}\nserviceUnavailable {\"status\": 502}\n"
              "throttled {\"retryAfter\": 1.5}\nrejected {\"status\": 429}\ninvalidResponse {}\n"
              "responseTooLarge {}\ndisallowedDestination {}\ncancelled {}\nnoServiceContact {}\n"
              "identificationRefused {}\n");
}

}  // namespace weather_error_tests
}  // namespace varnel
