// The fan helper's messages as bytes: the protocol's two examples as golden frames, checked against
// an independent writer and reader (Debian's /usr/bin/python3 with struct only).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FanHelperProtocol/FanCurveRules.h"
#include "FanHelperProtocol/FanHelperReply.h"
#include "FanHelperProtocol/FanHelperRequest.h"
#include "Foundation/Tests/Support/MessageTreeScript.h"
#include "Foundation/Tests/Support/MessageTrees.h"

namespace varnel {
namespace fan_helper_wire_tests {

using Bytes = std::vector<std::uint8_t>;
using test::trees::frameOf;
using test::trees::treeOfFrame;

// The request and reply of the protocol's two examples. The golden frame files and the Python
// writer must both match their exact bytes.
const FanHelperRequest setFan0Automatic(FanHelperCommand::setFan(0, FanModeRequest::automatic()));
const FanHelperReply busy = FanHelperReply::failure(FanHelperError::Kind::busy);

// Each golden frame is checked both ways, encoding to it and decoding from it. These checks come
// before the Python comparison, so they still run when the skip below is taken.
TEST(FanHelperWire, GoldenFramesOfTheProtocolsExamples) {
    const Bytes request = test::goldenFrame("set-fan-0-automatic.frame");
    const Bytes reply = test::goldenFrame("failure-busy.frame");
    EXPECT_EQ(frameOf(setFan0Automatic.toMessage()), request);
    EXPECT_EQ(frameOf(busy.toMessage()), reply);

    EXPECT_EQ(FanHelperRequest::fromMessage(treeOfFrame(request)), setFan0Automatic);
    EXPECT_EQ(FanHelperReply::fromMessage(treeOfFrame(reply)), busy);

    if (!test::independentPythonAvailable()) GTEST_SKIP() << "no /usr/bin/python3";
    EXPECT_EQ(test::independentFrame("set-fan-0-automatic"), request);
    EXPECT_EQ(test::independentFrame("failure-busy"), reply);
}

// All frames are written back to back into one stream, so the Python reader must also find where
// each frame ends. It prints each message as one line: U before unsigned integers, F before
// floats, quoted strings, true for the boolean, and a -0.0 that keeps its sign.
TEST(FanHelperWire, TheIndependentReaderReadsEveryMessageWeWrite) {
    if (!test::independentPythonAvailable()) GTEST_SKIP() << "no /usr/bin/python3";
    struct Case {
        MessageTree tree;
        std::string line;
    };
    const std::vector<Case> cases{
        {FanHelperRequest(FanHelperCommand::hello()).toMessage(),
         "{protocolVersion:U2,command:{kind:\"hello\"}}"},
        {FanHelperRequest(FanHelperCommand::renewLease()).toMessage(),
         "{protocolVersion:U2,command:{kind:\"renewLease\"}}"},
        {FanHelperRequest(FanHelperCommand::restoreAutomatic()).toMessage(),
         "{protocolVersion:U2,command:{kind:\"restoreAutomatic\"}}"},
        {setFan0Automatic.toMessage(),
         "{protocolVersion:U2,command:{kind:\"setFan\",index:U0,mode:{kind:\"automatic\"}}}"},
        {FanHelperRequest(FanHelperCommand::setFan(3, FanModeRequest::fixed(2400.5f))).toMessage(),
         "{protocolVersion:U2,command:{kind:\"setFan\",index:U3,mode:{kind:\"fixed\",rpm:F2400.5}}}"},
        {FanHelperRequest(FanHelperCommand::setFan(1, FanModeRequest::curve({{40, 1200}, {62.5f, -0.0f}})))
             .toMessage(),
         "{protocolVersion:U2,command:{kind:\"setFan\",index:U1,mode:{kind:\"curve\",points:"
         "[{celsius:F40.0,rpm:F1200.0},{celsius:F62.5,rpm:F-0.0}]}}}"},
        {FanHelperReply::hello("2.1", 2).toMessage(), "{hello:{helperVersion:\"2.1\",protocolVersion:U2}}"},
        {FanHelperReply::hello("2.2", 2, FanHelperReply::Fans{2, true}).toMessage(),
         "{hello:{helperVersion:\"2.2\",protocolVersion:U2,fans:{count:U2,manualControl:true}}}"},
        {FanHelperReply::hello(
             "2.3", 2,
             FanHelperReply::Fans{
                 2, true, {{0, 1200.0f, 6000.0f, 2400.5f}, {1, std::nullopt, std::nullopt, 0.0f}}})
             .toMessage(),
         "{hello:{helperVersion:\"2.3\",protocolVersion:U2,fans:{count:U2,manualControl:true,readings:"
         "[{index:U0,minimumRPM:F1200.0,maximumRPM:F6000.0,rpm:F2400.5},{index:U1,rpm:F0.0}]}}}"},
        {FanHelperReply::ok(30).toMessage(), "{ok:{leaseSeconds:U30}}"},
        {busy.toMessage(), "{failure:{_0:{busy:{}}}}"},
        {FanHelperReply::failure(FanHelperError::outOfRange(800, 950.5f)).toMessage(),
         "{failure:{_0:{outOfRange:{minimum:F800.0,maximum:F950.5}}}}"},
        {FanHelperReply::failure(FanHelperError::smcError(FanHelperError::notKept)).toMessage(),
         "{failure:{_0:{smcError:{code:U241}}}}"},
    };
    Bytes stream;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const Bytes frame = frameOf(c.tree);
        stream.insert(stream.end(), frame.begin(), frame.end());
        expected.push_back(c.line);
    }
    // The lines must come back in frame order, and there must be as many of them as there are
    // frames.
    EXPECT_EQ(test::independentReading(stream), expected);
}

TEST(FanHelperWire, ANaNSpeedCrossesTheWireAndTheCurveRulesRefuseIt) {
    if (!test::independentPythonAvailable()) GTEST_SKIP() << "no /usr/bin/python3";
    // The Python writer builds these frames, so the NaN speeds reach the decoder without passing
    // through this code's encoder.
    const auto fixedFrame = test::independentFrame("fixed-nan-rpm");
    const auto curveFrame = test::independentFrame("curve-nan-rpm");
    // Stops before the optionals are dereferenced below when either frame could not be produced.
    ASSERT_TRUE(fixedFrame.has_value() && curveFrame.has_value());

    const auto fixed = FanHelperRequest::fromMessage(treeOfFrame(*fixedFrame));
    // On a failed decode the decoder's own description is printed with the assertion.
    ASSERT_TRUE(fixed.has_value()) << fixed.error().description;
    const auto& fixedFan = std::get<FanHelperCommand::SetFan>(fixed->command.value());
    EXPECT_TRUE(std::isnan(std::get<FanModeRequest::Fixed>(fixedFan.mode.value()).rpm));

    const auto curve = FanHelperRequest::fromMessage(treeOfFrame(*curveFrame));
    ASSERT_TRUE(curve.has_value()) << curve.error().description;
    const auto& curveFan = std::get<FanHelperCommand::SetFan>(curve->command.value());
    const auto& points = std::get<FanModeRequest::Curve>(curveFan.mode.value()).points;
    // The second point holds the NaN. With fan limits of 1000 to 5000 rpm, the rules reject it at
    // the per-point speed check, before any pair or hot-speed rule.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(std::isnan(points[1].rpm));
    // The helper answers outOfRange for this problem.
    EXPECT_EQ(FanCurveRules::problem(points, {1000, 5000}), FanCurveProblem::speedOutOfRange);
}

}  // namespace fan_helper_wire_tests
}  // namespace varnel
