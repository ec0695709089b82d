/*
 * Checks both messages' decoding against tables of trees, each with an expected value or refusal.
 * It also checks round trips through a frame, the raw texts of the errors, and agreement with
 * golden frame files and an independent Python codec. Each table row is decoded and passed to
 * expectDecoded together with the row's name.
 */
#include "EnergyProtocol/KeepEnergyCountersFresh.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "EnergyProtocol/KeepEnergyCountersFreshReply.h"
#include "Foundation/Tests/Support/MessageTreeScript.h"
#include "Foundation/Tests/Support/MessageTrees.h"

namespace varnel {
namespace keep_energy_counters_fresh_tests {

using namespace test::trees;
using Kind = MessageDecodingError::Kind;
using Bytes = std::vector<std::uint8_t>;
using Reply = KeepEnergyCountersFreshReply;

TEST(KeepEnergyCountersFresh, StrictRequestDecoding) {
    struct Case {
        const char* name;
        MessageTree tree;
        std::variant<KeepEnergyCountersFresh, Refusal> expected;
    };
    // Version 2 decodes successfully because the decoder checks only type and range; refusing an
    // unsupported version is the helper's job. An empty dictionary fails on its keys, not as a
    // missing key.
    const Case cases[] = {
        {"version 1", D({{"protocolVersion", U(1)}}), KeepEnergyCountersFresh{1}},
        {"version 2: the helper refuses it", D({{"protocolVersion", U(2)}}), KeepEnergyCountersFresh{2}},
        {"a second key", D({{"protocolVersion", U(1)}, {"lease", U(30)}}),
         Refusal{Kind::dataCorrupted, "", "unexpected keys"}},
        {"empty: the keys, not a missing key", D({}), Refusal{Kind::dataCorrupted, "", "unexpected keys"}},
        {"another key only", D({{"version", U(1)}}), Refusal{Kind::dataCorrupted, "", "unexpected keys"}},
        {"negative version", D({{"protocolVersion", I(-1)}}),
         Refusal{Kind::typeMismatch, "protocolVersion", ""}},
        {"version as a string", D({{"protocolVersion", S("1")}}),
         Refusal{Kind::typeMismatch, "protocolVersion", ""}},
        {"version beyond 32 bits", D({{"protocolVersion", U(1ull << 32)}}),
         Refusal{Kind::dataCorrupted, "protocolVersion", ""}},
        {"not a dictionary", A({U(1)}), Refusal{Kind::typeMismatch, "", ""}},
    };
    for (const Case& c : cases)
        expectDecoded(KeepEnergyCountersFresh::fromMessage(c.tree), c.expected, c.name);
}

TEST(KeepEnergyCountersFresh, PlainReplyDecoding) {
    struct Case {
        const char* name;
        MessageTree tree;
        std::variant<Reply, Refusal> expected;
    };
    // enumerationCase gives this message when zero or two case keys are present. A key that names
    // no case, like "later", is ignored, so "ok" beside it still decodes.
    const std::string oneKey = "Invalid number of keys found, expected one.";
    // The shared ok payload, equal to Reply::ok("unknown", 1, 30) once decoded.
    const MessageTree ok =
        D({{"helperVersion", S("unknown")}, {"protocolVersion", U(1)}, {"leaseSeconds", U(30)}});
    // Refusal paths join nested keys with dots, as in "ok.leaseSeconds". A missing lease is
    // reported as keyNotFound at the enclosing "ok".
    const Case cases[] = {
        {"ok", D({{"ok", ok}}), Reply::ok("unknown", 1, 30)},
        {"ok beside a key that names no case", D({{"ok", ok}, {"later", B(true)}}),
         Reply::ok("unknown", 1, 30)},
        {"ok with an extra payload key",
         D({{"ok", D({{"leaseSeconds", U(30)},
                      {"extra", U(0)},
                      {"protocolVersion", U(1)},
                      {"helperVersion", S("")}})}}),
         Reply::ok("", 1, 30)},
        {"rateLimited", D({{"failure", D({{"_0", S("rateLimited")}})}}),
         Reply::failure(EnergyHelperError::rateLimited)},
        {"ok and failure", D({{"ok", ok}, {"failure", D({{"_0", S("unavailable")}})}}),
         Refusal{Kind::typeMismatch, "", oneKey}},
        {"neither", D({{"okay", ok}}), Refusal{Kind::typeMismatch, "", oneKey}},
        {"empty", D({}), Refusal{Kind::typeMismatch, "", oneKey}},
        {"busy is no energy helper error", D({{"failure", D({{"_0", S("busy")}})}}),
         Refusal{Kind::dataCorrupted, "failure._0", ""}},
        {"raw value in other letter case", D({{"failure", D({{"_0", S("RateLimited")}})}}),
         Refusal{Kind::dataCorrupted, "failure._0", ""}},
        {"raw value not a string", D({{"failure", D({{"_0", D({{"rateLimited", D({})}})}})}}),
         Refusal{Kind::typeMismatch, "failure._0", ""}},
        {"ok without lease", D({{"ok", D({{"helperVersion", S("1")}, {"protocolVersion", U(1)}})}}),
         Refusal{Kind::keyNotFound, "ok", ""}},
        {"lease beyond 8 bits",
         D({{"ok", D({{"helperVersion", S("1")}, {"protocolVersion", U(1)}, {"leaseSeconds", U(300)}})}}),
         Refusal{Kind::dataCorrupted, "ok.leaseSeconds", ""}},
        {"payload not a dictionary", D({{"failure", S("rateLimited")}}),
         Refusal{Kind::typeMismatch, "failure", ""}},
    };
    for (const Case& c : cases)
        expectDecoded(Reply::fromMessage(c.tree), c.expected, c.name);
}

TEST(KeepEnergyCountersFresh, EveryMessageRoundTripsThroughAFrame) {
    EXPECT_EQ(
        KeepEnergyCountersFresh::fromMessage(treeOfFrame(frameOf(KeepEnergyCountersFresh{}.toMessage()))),
        KeepEnergyCountersFresh{EnergyHelperProtocol::version});
    // Covers replies at the protocol's constants and at zero, plus one failure per error. Each
    // reply is framed, read back and compared by equality.
    std::vector<Reply> replies{
        Reply::ok("1.2 (34)", EnergyHelperProtocol::version, EnergyHelperProtocol::leaseSeconds),
        Reply::ok("", 0, 0)};
    // A case in allEnergyHelperErrors that toString does not name fails here, because it would be
    // encoded and read back as unavailable.
    for (const EnergyHelperError error : allEnergyHelperErrors)
        replies.push_back(Reply::failure(error));
    for (const Reply& reply : replies)
        EXPECT_EQ(Reply::fromMessage(treeOfFrame(frameOf(reply.toMessage()))), reply);
}

TEST(KeepEnergyCountersFresh, ErrorRawValues) {
    // The expected texts follow the array's order, so this also pins the order of
    // allEnergyHelperErrors.
    const char* raw[] = {"unsupportedProtocol", "unsupportedSystem", "unavailable", "rateLimited",
                         "notConsoleUser"};
    for (std::size_t i = 0; i < allEnergyHelperErrors.size(); ++i) {
        EXPECT_EQ(toString(allEnergyHelperErrors[i]), raw[i]);
        EXPECT_EQ(energyHelperErrorFromString(raw[i]), allEnergyHelperErrors[i]);
    }
    // A trailing space, other letter case and the empty string must not parse, so matching is
    // exact.
    for (const char* other : {"busy", "", "unavailable ", "Unavailable"})
        EXPECT_EQ(energyHelperErrorFromString(other), std::nullopt) << other;
}

TEST(KeepEnergyCountersFresh, GoldenFramesAndTheIndependentCodec) {
    const Bytes request = test::goldenFrame("keep-fresh.frame");
    const Bytes refusal = test::goldenFrame("failure-rate-limited.frame");
    const Reply rateLimited = Reply::failure(EnergyHelperError::rateLimited);
    // The golden files fix the exact bytes. Encoding must reproduce them, and decoding them must
    // give version 1 and the rateLimited refusal.
    EXPECT_EQ(frameOf(KeepEnergyCountersFresh{}.toMessage()), request);
    EXPECT_EQ(frameOf(rateLimited.toMessage()), refusal);
    EXPECT_EQ(KeepEnergyCountersFresh::fromMessage(treeOfFrame(request)), KeepEnergyCountersFresh{1});
    EXPECT_EQ(Reply::fromMessage(treeOfFrame(refusal)), rateLimited);

    // Without /usr/bin/python3 the independent half is skipped, not failed; the golden checks
    // above have already run.
    if (!test::independentPythonAvailable()) GTEST_SKIP() << "no /usr/bin/python3";
    EXPECT_EQ(test::independentFrame("keep-fresh"), request);
    EXPECT_EQ(test::independentFrame("energy-rate-limited"), refusal);
    // The request and two reply frames are concatenated, so the independent reader must split a
    // stream into frames. It renders each tree as compact text, with U before unsigned values.
    Bytes stream = request;
    for (const Reply& reply : {Reply::ok("unknown", 1, 30), rateLimited}) {
        const Bytes frame = frameOf(reply.toMessage());
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(
        test::independentReading(stream),
        (std::vector<std::string>{"{protocolVersion:U1}",
                                  "{ok:{helperVersion:\"unknown\",protocolVersion:U1,leaseSeconds:U30}}",
                                  "{failure:{_0:\"rateLimited\"}}"}));
}

}  // namespace keep_energy_counters_fresh_tests
}  // namespace varnel
