/*
 * Tests the decoding and encoding of FanHelperReply. A table of message trees must decode either
 * to the expected reply or to a Refusal giving the error kind, the dotted path to the fault and
 * the description. Every listed reply and every error kind is encoded, framed, unframed and
 * decoded back to an equal value. Each error kind's written name is checked three ways: through
 * toString, through fanHelperErrorKindFromString, and as the single key of its encoded dictionary.
 */
#include "FanHelperProtocol/FanHelperReply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Tests/Support/MessageTrees.h"

namespace varnel {
namespace fan_helper_reply_tests {

using namespace test::trees;
using Kind = MessageDecodingError::Kind;

// Wraps an error dictionary under failure and then _0. The failure._0 paths in the refusals below
// come from this nesting.
MessageTree failure(MessageTree error) { return D({{"failure", D({{"_0", std::move(error)}})}}); }

/// A hello from a helper of `count` fans it drives, reading them as `readings`.
MessageTree helloReading(std::uint64_t count, MessageTree readings) {
    // Fixed at helper 1.6, protocol 2 and manual control on, so the cases built with it differ
    // only in the fan count and the readings value.
    return D(
        {{"hello",
          D({{"helperVersion", S("1.6")},
             {"protocolVersion", U(2)},
             {"fans",
              D({{"count", U(count)}, {"manualControl", B(true)}, {"readings", std::move(readings)}})}})}});
}

using Reading = FanHelperReply::Fans::Reading;

// Reply decoding lets extras through: keys that name no case, extra payload keys, and an unknown
// error key beside a known one are all ignored. Exactly one known case must remain, or decoding
// fails with typeMismatch and the oneKey text. An empty readings list decodes like no readings.
// Readings are checked against the count: no more readings than fans, indices strictly rising,
// below the count and within 8 bits, and speeds and limits finite and not negative. Absent limits
// decode as nullopt. A missing key is reported at the path of its dictionary.
TEST(FanHelperReply, PlainEnumerationDecoding) {
    struct Case {
        const char* name;
        MessageTree tree;
        // Holds either the reply the decoding must produce or the Refusal it must fail with.
        std::variant<FanHelperReply, Refusal> expected;
    };
    // The exact description given when a dictionary does not hold exactly one known case; the
    // refusals compare against it word for word.
    const std::string oneKey = "Invalid number of keys found, expected one.";
    const Case cases[] = {
        {"hello", D({{"hello", D({{"helperVersion", S("1.4")}, {"protocolVersion", U(2)}})}}),
         FanHelperReply::hello("1.4", 2)},
        {"hello with the fans the helper drives",
         D({{"hello", D({{"helperVersion", S("1.5")},
                         {"protocolVersion", U(2)},
                         {"fans", D({{"count", U(2)}, {"manualControl", B(true)}, {"later", U(1)}})}})}}),
         FanHelperReply::hello("1.5", 2, FanHelperReply::Fans{2, true})},
        {"hello with fans it does not drive",
         D({{"hello", D({{"helperVersion", S("1.5")},
                         {"protocolVersion", U(2)},
                         {"fans", D({{"count", U(0)}, {"manualControl", B(false)}})}})}}),
         FanHelperReply::hello("1.5", 2, FanHelperReply::Fans{0, false})},
        {"hello with the fans' readings, figures where known",
         helloReading(3, A({D({{"index", U(0)},
                               {"minimumRPM", F(1200)},
                               {"maximumRPM", F(6000)},
                               {"rpm", F(2400.5)},
                               {"later", S("x")}}),
                            D({{"index", U(2)}, {"rpm", F(0)}})})),
         FanHelperReply::hello("1.6", 2,
                               FanHelperReply::Fans{3,
                                                    true,
                                                    {Reading{0, 1200.0f, 6000.0f, 2400.5f},
                                                     Reading{2, std::nullopt, std::nullopt, 0.0f}}})},
        {"hello with an empty list of readings", helloReading(2, A({})),
         FanHelperReply::hello("1.6", 2, FanHelperReply::Fans{2, true})},
        {"ok with an extra payload key", D({{"ok", D({{"leaseSeconds", U(30)}, {"extra", U(1)}})}}),
         FanHelperReply::ok(30)},
        {"a key that names no case", D({{"note", S("x")}, {"ok", D({{"leaseSeconds", U(0)}})}}),
         FanHelperReply::ok(0)},
        {"busy", failure(D({{"busy", D({})}})), FanHelperReply::failure(FanHelperError::Kind::busy)},
        {"payload-less case ignores its dictionary", failure(D({{"noFans", D({{"count", U(0)}})}})),
         FanHelperReply::failure(FanHelperError::Kind::noFans)},
        {"outOfRange exactly as written",
         failure(D({{"outOfRange", D({{"minimum", F(800)}, {"maximum", F(950.5)}})}})),
         FanHelperReply::failure(FanHelperError::outOfRange(800, 950.5f))},
        {"smcError 240", failure(D({{"smcError", D({{"code", U(240)}})}})),
         FanHelperReply::failure(FanHelperError::smcError(FanHelperError::typeMismatch))},
        {"smcError 242", failure(D({{"smcError", D({{"code", U(242)}})}})),
         FanHelperReply::failure(FanHelperError::smcError(FanHelperError::callFailed))},
        {"an unknown error key beside the case", failure(D({{"future", D({})}, {"rateLimited", D({})}})),
         FanHelperReply::failure(FanHelperError::Kind::rateLimited)},

        {"ok and hello", D({{"ok", D({{"leaseSeconds", U(30)}})}, {"hello", D({})}}),
         Refusal{Kind::typeMismatch, "", oneKey}},
        {"empty reply", D({}), Refusal{Kind::typeMismatch, "", oneKey}},
        {"only unknown keys", D({{"okay", D({})}}), Refusal{Kind::typeMismatch, "", oneKey}},
        {"reply not a dictionary", S("ok"), Refusal{Kind::typeMismatch, "", ""}},
        {"payload not a dictionary", D({{"ok", U(30)}}), Refusal{Kind::typeMismatch, "ok", ""}},
        {"ok without lease", D({{"ok", D({})}}), Refusal{Kind::keyNotFound, "ok", ""}},
        {"lease beyond 8 bits", D({{"ok", D({{"leaseSeconds", U(256)}})}}),
         Refusal{Kind::dataCorrupted, "ok.leaseSeconds", ""}},
        {"hello version as a string",
         D({{"hello", D({{"helperVersion", S("1")}, {"protocolVersion", S("2")}})}}),
         Refusal{Kind::typeMismatch, "hello.protocolVersion", ""}},
        {"hello without its version string", D({{"hello", D({{"protocolVersion", U(2)}})}}),
         Refusal{Kind::keyNotFound, "hello", ""}},
        {"hello whose fans carry no count",
         D({{"hello", D({{"helperVersion", S("1")},
                         {"protocolVersion", U(2)},
                         {"fans", D({{"manualControl", B(true)}})}})}}),
         Refusal{Kind::keyNotFound, "hello.fans", ""}},
        {"hello whose manual control is a number",
         D({{"hello", D({{"helperVersion", S("1")},
                         {"protocolVersion", U(2)},
                         {"fans", D({{"count", U(1)}, {"manualControl", U(1)}})}})}}),
         Refusal{Kind::typeMismatch, "hello.fans", ""}},
        {"readings not a list", helloReading(1, D({})),
         Refusal{Kind::typeMismatch, "hello.fans.readings", ""}},
        {"more readings than fans", helloReading(1, A({D({{"index", U(0)}}), D({{"index", U(1)}})})),
         Refusal{Kind::dataCorrupted, "hello.fans.readings", ""}},
        {"a reading that is no dictionary", helloReading(1, A({U(0)})),
         Refusal{Kind::typeMismatch, "hello.fans.readings[0]", ""}},
        {"a reading without its index", helloReading(1, A({D({{"rpm", F(1000)}})})),
         Refusal{Kind::keyNotFound, "hello.fans.readings[0]", ""}},
        {"an index past the fans", helloReading(2, A({D({{"index", U(2)}})})),
         Refusal{Kind::dataCorrupted, "hello.fans.readings[0].index", ""}},
        {"an index twice", helloReading(2, A({D({{"index", U(1)}}), D({{"index", U(1)}})})),
         Refusal{Kind::dataCorrupted, "hello.fans.readings[1].index", ""}},
        {"indices falling", helloReading(2, A({D({{"index", U(1)}}), D({{"index", U(0)}})})),
         Refusal{Kind::dataCorrupted, "hello.fans.readings[1].index", ""}},
        {"an index beyond 8 bits", helloReading(255, A({D({{"index", U(256)}})})),
         Refusal{Kind::dataCorrupted, "hello.fans.readings[0].index", ""}},
        {"a speed as text", helloReading(1, A({D({{"index", U(0)}, {"rpm", S("1200")}})})),
         Refusal{Kind::typeMismatch, "hello.fans.readings[0].rpm", ""}},
        {"a speed that is no number", helloReading(1, A({D({{"index", U(0)}, {"rpm", F(std::nan(""))}})})),
         Refusal{Kind::dataCorrupted, "hello.fans.readings[0].rpm", ""}},
        {"an endless limit", helloReading(1, A({D({{"index", U(0)}, {"maximumRPM", F(INFINITY)}})})),
         Refusal{Kind::dataCorrupted, "hello.fans.readings[0].maximumRPM", ""}},
        {"a negative limit", helloReading(1, A({D({{"index", U(0)}, {"minimumRPM", F(-1)}})})),
         Refusal{Kind::dataCorrupted, "hello.fans.readings[0].minimumRPM", ""}},
        {"failure without _0", D({{"failure", D({})}}), Refusal{Kind::keyNotFound, "failure", ""}},
        {"error not a dictionary", failure(S("busy")), Refusal{Kind::typeMismatch, "failure._0", ""}},
        {"two errors", failure(D({{"busy", D({})}, {"noFans", D({})}})),
         Refusal{Kind::typeMismatch, "failure._0", oneKey}},
        {"no error", failure(D({})), Refusal{Kind::typeMismatch, "failure._0", oneKey}},
        {"error in other letter case", failure(D({{"Busy", D({})}})),
         Refusal{Kind::typeMismatch, "failure._0", oneKey}},
        {"payload-less error not a dictionary", failure(D({{"busy", B(true)}})),
         Refusal{Kind::typeMismatch, "failure._0.busy", ""}},
        {"outOfRange without maximum", failure(D({{"outOfRange", D({{"minimum", F(800)}})}})),
         Refusal{Kind::keyNotFound, "failure._0.outOfRange", ""}},
        {"smcError code 256", failure(D({{"smcError", D({{"code", U(256)}})}})),
         Refusal{Kind::dataCorrupted, "failure._0.smcError.code", ""}},
    };
    for (const Case& c : cases)
        test::trees::expectDecoded(FanHelperReply::fromMessage(c.tree), c.expected, c.name);
}

// The list covers a hello with an unknown version string, an empty one with protocol 0, fans
// without readings, and readings at index 0 and index 7 of 8 fans. It also has both lease values
// and smcError codes given by name and as a raw number. Every kind in allKinds is then added
// through failure(kind).
TEST(FanHelperReply, EveryReplyAndErrorRoundTripsThroughAFrame) {
    std::vector<FanHelperReply> replies{
        FanHelperReply::hello("unknown", 2),
        FanHelperReply::hello("", 0),
        FanHelperReply::hello("1.5", 2, FanHelperReply::Fans{3, false}),
        FanHelperReply::hello("1.6", 2,
                              FanHelperReply::Fans{8,
                                                   true,
                                                   {Reading{0, 1200.25f, 6000.0f, std::nullopt},
                                                    Reading{7, std::nullopt, std::nullopt, 5999.5f}}}),
        FanHelperReply::ok(30),
        FanHelperReply::ok(0),
        FanHelperReply::failure(FanHelperError::outOfRange(0.1f, 7000.25f)),
        FanHelperReply::failure(FanHelperError::smcError(FanHelperError::notKept)),
        FanHelperReply::failure(FanHelperError::smcError(0x84)),
    };
    for (const FanHelperError::Kind kind : FanHelperError::allKinds)
        replies.push_back(FanHelperReply::failure(kind));
    // Going through frameOf and treeOfFrame checks the byte encoding as well as the shape of the
    // tree.
    for (const FanHelperReply& reply : replies)
        EXPECT_EQ(FanHelperReply::fromMessage(treeOfFrame(frameOf(reply.toMessage()))), reply);
    // The bits of an error's speed range cross unchanged.
    const auto odd = FanHelperReply::fromMessage(
        FanHelperReply::failure(FanHelperError::outOfRange(-0.0f, 1e-45f)).toMessage());
    ASSERT_TRUE(odd.has_value());
    // std::get throws if the decoded reply is not a failure, which also fails the test.
    const FanHelperError& error = std::get<FanHelperReply::Failure>(odd->value()).error;
    // -0.0 == 0.0 is true, so only signbit shows that the sign survived.
    EXPECT_TRUE(std::signbit(error.minimum()));
    // 1e-45 rounds to the smallest positive float subnormal. Equality shows it did not become zero
    // on the way.
    EXPECT_EQ(error.maximum(), 1e-45f);
}

// The names follow the order of allKinds, so names[i] pairs with allKinds[i]. A new kind needs its
// name at the same position here.
TEST(FanHelperError, CaseNamesAreTheWrittenKeys) {
    const char* names[] = {"unsupportedProtocol",
                           "unsupportedHardware",
                           "noFans",
                           "invalidIndex",
                           "outOfRange",
                           "rateLimited",
                           "busy",
                           "smcError",
                           "thermalProtection",
                           "invalidCurve",
                           "noManualControl",
                           "notConsoleUser"};
    for (std::size_t i = 0; i < FanHelperError::allKinds.size(); ++i) {
        const FanHelperError::Kind kind = FanHelperError::allKinds[i];
        EXPECT_EQ(toString(kind), names[i]);
        EXPECT_EQ(fanHelperErrorKindFromString(names[i]), kind);
        const MessageTree tree = FanHelperError(kind).toMessage();
        // An error encodes as a dictionary with one key. This assertion stops the test before
        // front() is read from a dictionary of the wrong shape.
        ASSERT_EQ(tree.asDictionary()->size(), 1u);
        EXPECT_EQ(tree.asDictionary()->front().key, names[i]);
    }
    // Parsing is case sensitive, which agrees with the refusal of Busy in the reply table.
    EXPECT_EQ(fanHelperErrorKindFromString("Busy"), std::nullopt);
}

}  // namespace fan_helper_reply_tests
}  // namespace varnel
