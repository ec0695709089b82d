/*
 * Tests the strict decoding of FanHelperRequest and its round trip. Small builders produce request
 * trees: a protocol-2 envelope around a command, a setFan command with its index and mode, and
 * curves of n points. curvePoints gives the same points as floats, so decoded trees can be
 * compared with requests built directly. The decoding table fixes which fault wins when a tree has
 * several. The round trip encodes, frames, unframes and decodes each request back to an equal
 * value.
 */
#include "FanHelperProtocol/FanHelperRequest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Tests/Support/MessageTrees.h"

namespace varnel {
namespace fan_helper_request_tests {

using namespace test::trees;
using Kind = MessageDecodingError::Kind;

MessageTree point(double celsius, double rpm) { return D({{"celsius", F(celsius)}, {"rpm", F(rpm)}}); }
// Always writes protocol version 2, the version the one-argument FanHelperRequest constructor must
// carry for the cases below to compare equal.
MessageTree request(MessageTree command) {
    return D({{"protocolVersion", U(2)}, {"command", std::move(command)}});
}
MessageTree setFan(MessageTree index, MessageTree mode) {
    return request(D({{"kind", S("setFan")}, {"index", std::move(index)}, {"mode", std::move(mode)}}));
}
MessageTree setFan0(MessageTree mode) { return setFan(U(0), std::move(mode)); }
MessageTree curveOf(MessageTree points) { return D({{"kind", S("curve")}, {"points", std::move(points)}}); }
// Point i sits at 40 + 10i °C and 1200 + 100i rpm, so six points run from 40 °C and 1200 rpm to 90
// °C and 1700 rpm. These whole numbers are exact in float, so the tree form and the struct form
// compare equal.
MessageTree points(std::size_t count) {
    MessageTree::Array elements;
    for (std::size_t i = 0; i < count; ++i)
        elements.push_back(point(40.0 + 10.0 * i, 1200.0 + 100.0 * i));
    return MessageTree::array(std::move(elements));
}
// Must produce the same numbers as points(count), otherwise every curve case fails on equality
// rather than on decoding.
std::vector<FanCurvePoint> curvePoints(std::size_t count) {
    std::vector<FanCurvePoint> result;
    for (std::size_t i = 0; i < count; ++i)
        result.push_back({40.0f + 10.0f * static_cast<float>(i), 1200.0f + 100.0f * static_cast<float>(i)});
    return result;
}
FanHelperRequest setFanRequest(std::uint8_t index, FanModeRequest mode) {
    return FanHelperRequest(FanHelperCommand::setFan(index, std::move(mode)));
}

// The cases show the order of checks. The envelope's keys must be exactly protocolVersion and
// command, in any order, and this is checked before the version's type; even an empty request
// fails on keys. The version must be an unsigned integer within 32 bits, and any such version
// decodes. A command's kind must be a string and a known name before its keys are checked.
// setFan's index must be unsigned and within 8 bits, and it is read before the mode. A fixed speed
// must be a float value that fits in a float.
TEST(FanHelperRequest, StrictDecodingInTheProtocolsOrder) {
    struct Case {
        const char* name;
        MessageTree tree;
        std::variant<FanHelperRequest, Refusal> expected;
    };
    const MessageTree automatic = D({{"kind", S("automatic")}});
    // Six valid points plus a string: the seventh element is refused by the count alone, whatever
    // it holds.
    const MessageTree seventhIsAnything = MessageTree::array([] {
        MessageTree::Array six = *points(6).asArray();
        six.push_back(S("not a point"));
        return six;
    }());
    // A number in place of the third point. The refusal path points[2] shows that points 0 and 1
    // were decoded first.
    const MessageTree thirdIsNoPoint = MessageTree::array([] {
        MessageTree::Array six = *points(6).asArray();
        six[2] = U(1);
        return six;
    }());
    const Case cases[] = {
        {"hello", request(D({{"kind", S("hello")}})), FanHelperRequest(FanHelperCommand::hello())},
        {"renewLease", request(D({{"kind", S("renewLease")}})),
         FanHelperRequest(FanHelperCommand::renewLease())},
        {"restoreAutomatic", request(D({{"kind", S("restoreAutomatic")}})),
         FanHelperRequest(FanHelperCommand::restoreAutomatic())},
        {"set fan 0 automatic", setFan0(automatic), setFanRequest(0, FanModeRequest::automatic())},
        {"fixed", setFan(U(255), D({{"kind", S("fixed")}, {"rpm", F(2400.5)}})),
         setFanRequest(255, FanModeRequest::fixed(2400.5f))},
        {"six points", setFan0(curveOf(points(6))), setFanRequest(0, FanModeRequest::curve(curvePoints(6)))},
        {"no points: the curve rules refuse it", setFan0(curveOf(MessageTree::array({}))),
         setFanRequest(0, FanModeRequest::curve({}))},
        {"one point", setFan0(curveOf(points(1))), setFanRequest(0, FanModeRequest::curve(curvePoints(1)))},
        {"another version: the helper refuses it",
         D({{"protocolVersion", U(3)}, {"command", D({{"kind", S("hello")}})}}),
         FanHelperRequest(FanHelperCommand::hello(), 3)},
        {"keys in another order", D({{"command", D({{"kind", S("hello")}})}, {"protocolVersion", U(2)}}),
         FanHelperRequest(FanHelperCommand::hello())},

        {"request with an extra key",
         D({{"protocolVersion", U(2)}, {"command", D({{"kind", S("hello")}})}, {"id", U(7)}}),
         Refusal{Kind::dataCorrupted, "", "unexpected keys"}},
        {"request without a version", D({{"command", D({{"kind", S("hello")}})}}),
         Refusal{Kind::dataCorrupted, "", "unexpected keys"}},
        {"keys before the version's type",
         D({{"protocolVersion", S("2")}, {"command", D({{"kind", S("hello")}})}, {"id", U(7)}}),
         Refusal{Kind::dataCorrupted, "", "unexpected keys"}},
        {"empty request", D({}), Refusal{Kind::dataCorrupted, "", "unexpected keys"}},
        {"request not a dictionary", MessageTree::array({}), Refusal{Kind::typeMismatch, "", ""}},
        {"version negative", D({{"protocolVersion", I(-2)}, {"command", D({{"kind", S("hello")}})}}),
         Refusal{Kind::typeMismatch, "protocolVersion", ""}},
        {"version as a double", D({{"protocolVersion", F(2)}, {"command", D({{"kind", S("hello")}})}}),
         Refusal{Kind::typeMismatch, "protocolVersion", ""}},
        {"version beyond 32 bits",
         D({{"protocolVersion", U(4294967298u)}, {"command", D({{"kind", S("hello")}})}}),
         Refusal{Kind::dataCorrupted, "protocolVersion", ""}},
        {"command not a dictionary", request(S("hello")), Refusal{Kind::typeMismatch, "command", ""}},
        {"command without a kind", request(D({})), Refusal{Kind::keyNotFound, "command", ""}},
        {"kind not a string", request(D({{"kind", U(0)}})), Refusal{Kind::typeMismatch, "command.kind", ""}},
        // The kind is read before the keys are checked.
        {"kind in other letter case", request(D({{"kind", S("Hello")}, {"index", U(0)}})),
         Refusal{Kind::dataCorrupted, "command.kind", ""}},
        {"hello with an index", request(D({{"kind", S("hello")}, {"index", U(0)}})),
         Refusal{Kind::dataCorrupted, "command", "unexpected keys"}},
        {"setFan without mode", request(D({{"kind", S("setFan")}, {"index", U(0)}})),
         Refusal{Kind::dataCorrupted, "command", "unexpected keys"}},
        {"index 256", setFan(U(256), automatic), Refusal{Kind::dataCorrupted, "command.index", ""}},
        {"index -1", setFan(I(-1), automatic), Refusal{Kind::typeMismatch, "command.index", ""}},
        {"index read before the mode", setFan(U(256), U(0)),
         Refusal{Kind::dataCorrupted, "command.index", ""}},
        {"mode not a dictionary", setFan0(S("automatic")), Refusal{Kind::typeMismatch, "command.mode", ""}},
        {"mode kind in other letter case", setFan0(D({{"kind", S("Fixed")}, {"rpm", F(1)}})),
         Refusal{Kind::dataCorrupted, "command.mode.kind", ""}},
        {"automatic with a speed", setFan0(D({{"kind", S("automatic")}, {"rpm", F(1)}})),
         Refusal{Kind::dataCorrupted, "command.mode", "unexpected keys"}},
        {"fixed with points", setFan0(D({{"kind", S("fixed")}, {"rpm", F(1)}, {"points", points(2)}})),
         Refusal{Kind::dataCorrupted, "command.mode", "unexpected keys"}},
        {"fixed speed as an integer", setFan0(D({{"kind", S("fixed")}, {"rpm", U(2400)}})),
         Refusal{Kind::typeMismatch, "command.mode.rpm", ""}},
        {"fixed speed beyond a float", setFan0(D({{"kind", S("fixed")}, {"rpm", F(1e300)}})),
         Refusal{Kind::dataCorrupted, "command.mode.rpm", ""}},
        {"curve without points", setFan0(D({{"kind", S("curve")}})),
         Refusal{Kind::dataCorrupted, "command.mode", "unexpected keys"}},
        {"points not an array", setFan0(curveOf(point(40, 1200))),
         Refusal{Kind::typeMismatch, "command.mode.points", ""}},
        {"seven points", setFan0(curveOf(points(7))),
         Refusal{Kind::dataCorrupted, "command.mode.points", "too many points"}},
        {"a seventh element of any kind", setFan0(curveOf(seventhIsAnything)),
         Refusal{Kind::dataCorrupted, "command.mode.points", "too many points"}},
        {"an element that is no point", setFan0(curveOf(thirdIsNoPoint)),
         Refusal{Kind::typeMismatch, "command.mode.points[2]", ""}},
        {"point with an extra key",
         setFan0(curveOf(MessageTree::array({D({{"celsius", F(40)}, {"rpm", F(1200)}, {"x", F(0)}})}))),
         Refusal{Kind::dataCorrupted, "command.mode.points[0]", "unexpected keys"}},
        {"point without a speed", setFan0(curveOf(MessageTree::array({D({{"celsius", F(40)}})}))),
         Refusal{Kind::dataCorrupted, "command.mode.points[0]", "unexpected keys"}},
        {"celsius as a string",
         setFan0(curveOf(MessageTree::array({D({{"celsius", S("40")}, {"rpm", F(1200)}})}))),
         Refusal{Kind::typeMismatch, "command.mode.points[0].celsius", ""}},
    };
    for (const Case& c : cases)
        test::trees::expectDecoded(FanHelperRequest::fromMessage(c.tree), c.expected, c.name);
}

// Covers version 0, the index extremes 0 and 255, a -0.0 speed, an empty curve, and a curve with a
// tiny speed and the largest float speed. The empty curve round-trips because the decoder leaves
// curve judgement to FanCurveRules.
TEST(FanHelperRequest, EveryRequestRoundTripsThroughAFrame) {
    const std::vector<FanHelperRequest> requests{
        FanHelperRequest(FanHelperCommand::hello()),
        FanHelperRequest(FanHelperCommand::renewLease()),
        FanHelperRequest(FanHelperCommand::restoreAutomatic(), 0),
        setFanRequest(0, FanModeRequest::automatic()),
        setFanRequest(7, FanModeRequest::fixed(1234.5f)),
        setFanRequest(255, FanModeRequest::fixed(-0.0f)),
        setFanRequest(1, FanModeRequest::curve({})),
        setFanRequest(2, FanModeRequest::curve(curvePoints(6))),
        setFanRequest(3, FanModeRequest::curve({{45.25f, 1e-30f}, {100, 3.4028235e38f}})),
    };
    // Each request passes through the byte frame, so field order and number encoding are exercised
    // too.
    for (const FanHelperRequest& request : requests)
        EXPECT_EQ(FanHelperRequest::fromMessage(treeOfFrame(frameOf(request.toMessage()))), request);
    // A NaN crosses as itself (the rules judge it, not the decoder).
    const auto nan = FanHelperRequest::fromMessage(setFanRequest(0, FanModeRequest::fixed(NAN)).toMessage());
    // The NaN is checked with isnan because NaN never compares equal, so the request equality used
    // above would fail.
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(
        std::get<FanModeRequest::Fixed>(std::get<FanHelperCommand::SetFan>(nan->command.value()).mode.value())
            .rpm));
}

}  // namespace fan_helper_request_tests
}  // namespace varnel
