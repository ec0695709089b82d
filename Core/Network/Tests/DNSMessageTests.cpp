/*
 * Tests the DNS message encoder and parser in two ways: against packets built here byte by byte,
 * and against the dnspython library reached through testing::runDNSPython. Packet writes fields in
 * network byte order, so a test can lay out a header, question and records exactly, including ones
 * that are cut, point forward or claim too many records. responseTo, parse and describe turn each
 * response into the text of its result, so every expectation compares strings and a failure shows
 * the error kind. The cases cover query encoding, name limits, the order of header checks,
 * question matching, compressed names, answer scanning, the public-address filter and random
 * mutations. Tests that need dnspython are skipped when the helper gives no output.
 */
#include "Core/Network/DNSMessage.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Network/PublicAddressResolver.h"
#include "Core/Network/Tests/Support/DNSPython.h"

namespace varnel {
namespace dns_message_tests {

using namespace DNSMessage;
using Kind = ParseError::Kind;
using Bytes = std::vector<std::uint8_t>;

// Builds DNS messages byte by byte, so a test can write exactly the packet a faulty or hostile
// server would send.
struct Packet {
    // The packet built so far. Tests also index into it directly, to patch the flags (bytes 2 and
    // 3) or the answer count (bytes 6 and 7), or to cut it short.
    Bytes bytes;

    // Every writer ends here. Only the low 8 bits of `value` are kept, and each writer returns
    // *this so that calls chain.
    Packet& u8(int value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        return *this;
    }
    // Big-endian, high byte first: u16(0x1234) appends 0x12 and then 0x34, the order of every DNS
    // header and record field.
    Packet& u16(int value) { return u8(value >> 8).u8(value & 0xFF); }
    // Two u16 calls with the high half first. For example, the time to live of 300 written by
    // record comes out as 00 00 01 2C.
    Packet& u32(std::uint32_t value) { return u16(static_cast<int>(value >> 16)).u16(value & 0xFFFF); }
    // Appends record data or another packet's bytes unchanged.
    Packet& raw(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // Writes the characters as raw bytes with no length prefix; name and txtData write the length
    // byte themselves.
    Packet& text(std::string_view text) {
        for (char c : text)
            u8(static_cast<unsigned char>(c));
        return *this;
    }
    // Uncompressed labels split at dots, then the zero byte ("" is the root).
    Packet& name(std::string_view name) {
        // For example, "who.example" gives 3, "who", 7, "example", 0: 13 bytes. This is why
        // answers point to offset 12 and the question name ends at 25. A name with a trailing dot
        // ends the loop with the same bytes as the same name without it.
        while (!name.empty()) {
            const std::size_t dot = name.find('.');
            const std::string_view label = name.substr(0, dot);
            u8(static_cast<int>(label.size())).text(label);
            // Once no dot is left the rest becomes empty, so the loop stops after the last label.
            name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
        }
        return u8(0);
    }
    // Sets the two top bits over a 14-bit offset, so pointer(12) writes C0 0C. An offset of 16384
    // or more would spill into those bits.
    Packet& pointer(int offset) { return u16(0xC000 | offset); }
    // A record's type, class, time to live and data after its name.
    Packet& record(RecordType type, RecordClass recordClass, const Bytes& data) {
        // Writes the fixed fields in wire order: type, class, a fixed time to live of 300, then a
        // data length taken from `data`. The length therefore matches the data unless a test cuts
        // the bytes afterwards.
        return u16(static_cast<int>(type))
            .u16(static_cast<int>(recordClass))
            .u32(300)
            .u16(static_cast<int>(data.size()))
            .raw(data);
    }
    // The int overload lets a test write a type or class that has no RecordType or RecordClass
    // value, such as type 5 in the CNAME case.
    Packet& record(int type, int recordClass, const Bytes& data) {
        return u16(type).u16(recordClass).u32(300).u16(static_cast<int>(data.size())).raw(data);
    }
    // An answer named by a pointer to the question's name at offset 12.
    Packet& answer(RecordType type, RecordClass recordClass, const Bytes& data) {
        // Only correct when the question name starts right after the 12-byte header, as responseTo
        // lays it out.
        return pointer(12).record(type, recordClass, data);
    }
    // Overwrites the answer count after the records were appended, so a test can claim more or
    // fewer answers than it wrote. The header must already be present.
    Packet& setAnswerCount(int count) {
        bytes[6] = static_cast<std::uint8_t>(count >> 8);
        bytes[7] = static_cast<std::uint8_t>(count & 0xFF);
        return *this;
    }
};

const Question whoamiA{"who.example", RecordType::a, RecordClass::internet};
const Question whoamiAAAA{"who.example", RecordType::aaaa, RecordClass::internet};
// The TXT question keeps a trailing dot. Every TXT case therefore also checks that a name asked
// with a dot matches the same name written on the wire without one.
const Question whoamiTXT{"whoami.example.", RecordType::txt, RecordClass::chaos};
// Every response built here carries this id, and parse expects it; the wrongID case passes id + 1
// instead.
constexpr std::uint16_t id = 0xBEEF;

// A response header (response, recursion desired and available, no error) and the question.
Packet responseTo(const Question& question, int answers = 1, int flags = 0x8180, int questions = 1) {
    Packet p;
    // The header counts are questions, answers, then zero authority and zero additional records.
    // `answers` only sets the count; the caller appends the records.
    p.u16(id).u16(flags).u16(questions).u16(answers).u16(0).u16(0);
    // Writes the asked name without its trailing dot, then its type and class, so the question
    // section repeats exactly what was asked.
    p.name(question.name.ends_with('.') ? question.name.substr(0, question.name.size() - 1) : question.name);
    return p.u16(static_cast<int>(question.type)).u16(static_cast<int>(question.recordClass));
}

// Each string becomes one length byte followed by its bytes. A string over 255 bytes would get a
// wrong length byte, since u8 keeps only the low 8 bits.
Bytes txtData(std::initializer_list<std::string_view> strings) {
    Packet p;
    for (const std::string_view s : strings)
        p.u8(static_cast<int>(s.size())).text(s);
    return p.bytes;
}

// A parse result as text, so a failed expectation shows what came out: the address, or the error.
std::string describe(const std::expected<std::string, ParseError>& result) {
    if (result) return *result;
    // The error kind is used as an index into this array, so the names must stay in the same order
    // as ParseError::Kind's enumerators. A new kind needs its name added here at the matching
    // place.
    static const char* const names[] = {"serverError",      "tooShort",     "tooLong",
                                        "wrongID",          "notAResponse", "truncated",
                                        "questionMismatch", "malformed",    "noAddress"};
    std::string text = std::string("error ") + names[static_cast<int>(result.error().kind)];
    // A nonzero code is appended, so server errors with different codes give different text;
    // serverError(3) and serverError(15) do not compare equal.
    if (result.error().code != 0) text += " " + std::to_string(result.error().code);
    return text;
}

// Defaults to whoamiA, so tests of the header and of the A path pass only the packet.
std::string parse(const Packet& p, const Question& question = whoamiA) {
    return describe(address(p.bytes, id, question));
}

// Expected texts also go through describe, so both sides of each EXPECT_EQ are built the same way.
std::string error(Kind kind) { return describe(std::unexpected(ParseError::of(kind))); }
std::string serverError(std::uint8_t code) {
    return describe(std::unexpected(ParseError::serverError(code)));
}

TEST(DNSMessage, QueryBytesAreTheStandardQueryWithRecursionDesired) {
    const Bytes golden = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x01, 0x61, 0x01, 0x62, 0x00, 0x00, 0x01, 0x00, 0x01};
    // query returns an optional byte vector. The form with a trailing dot must give exactly the
    // same bytes as the plain form.
    EXPECT_EQ(query(0x1234, {"a.b", RecordType::a, RecordClass::internet}), golden);
    EXPECT_EQ(query(0x1234, {"a.b.", RecordType::a, RecordClass::internet}), golden);

    // Rebuilds the TXT query with Packet to show that letter case, underscores and hyphens are
    // written unchanged.
    const auto txt = query(0xFFFF, {"Who_Am-I.x", RecordType::txt, RecordClass::chaos});
    Packet expected;
    expected.u16(0xFFFF).u16(0x0100).u16(1).u16(0).u16(0).u16(0).name("Who_Am-I.x").u16(16).u16(3);
    EXPECT_EQ(txt, expected.bytes) << "letter case kept, type 16, class 3";
    // For AAAA only the last four bytes are compared: the type and the class.
    const auto aaaa = query(0, {"x", RecordType::aaaa, RecordClass::internet});
    ASSERT_TRUE(aaaa);
    EXPECT_EQ(Bytes(aaaa->end() - 4, aaaa->end()), (Bytes{0x00, 28, 0x00, 0x01}));
}

TEST(DNSMessage, NamesThatCannotBeEncodedGiveNoQuery) {
    const std::string label63(63, 'a');
    // 127 labels of one byte take 254 bytes: the most a name may have.
    std::string longest = "a";
    for (int i = 1; i < 127; ++i)
        longest += ".a";
    EXPECT_TRUE(encodeName(label63));
    EXPECT_TRUE(encodeName(longest));
    // 255 = 254 bytes of length-and-label pairs plus the closing zero byte.
    EXPECT_EQ(encodeName(longest)->size(), 255u);
    // A trailing dot does not count toward the limit.
    EXPECT_TRUE(encodeName(longest + "."));

    // Each rejected name must also give no query, so query fails whenever encodeName does. The
    // list covers an over-long label, empty labels, a leading dot, the root alone, the empty
    // string, a space, non-ASCII bytes, an embedded zero, a slash, one label past the longest
    // name, and four 63-byte labels (4 × 64 + 1 = 257 bytes).
    for (const std::string& bad : {std::string(64, 'a'), std::string("a..b"), std::string("a.b.."),
                                   std::string(".a"), std::string("."), std::string(""), std::string("a b"),
                                   std::string("caf\xC3\xA9"), std::string("a\0b", 3), std::string("a/b"),
                                   longest + ".a", label63 + "." + label63 + "." + label63 + "." + label63}) {
        EXPECT_FALSE(encodeName(bad)) << bad;
        EXPECT_FALSE(query(1, {bad, RecordType::a, RecordClass::internet})) << bad;
    }
}

TEST(DNSMessage, ChecksComeInOrder) {
    Packet big = responseTo(whoamiA).answer(RecordType::a, RecordClass::internet, {203, 0, 113, 9});
    // 513 bytes is one more than the 512 a response may have.
    big.bytes.resize(513, 0);
    big.bytes[0] = 0;  // wrong id as well: size is checked first
    EXPECT_EQ(parse(big), error(Kind::tooLong));

    Packet shortOne;
    // Five u16 fields and one byte make 11 bytes, one short of the 12-byte header.
    shortOne.u16(0).u16(0x0100).u16(0).u16(0).u16(0).u8(0);
    EXPECT_EQ(shortOne.bytes.size(), 11u);
    EXPECT_EQ(parse(shortOne), error(Kind::tooShort));

    Packet valid = responseTo(whoamiA).answer(RecordType::a, RecordClass::internet, {203, 0, 113, 9});
    EXPECT_EQ(parse(valid), "203.0.113.9");
    Packet padded = valid;
    padded.bytes.resize(512, 0);  // trailing bytes are not read
    EXPECT_EQ(parse(padded), "203.0.113.9");

    struct Case {
        const char* what;
        int flags;
        std::string expected;
    };
    // Each case rewrites only the two flag bytes of an otherwise valid packet, so the flags alone
    // decide the result. The 0x8383 case shows that truncation is reported before the response
    // code.
    const Case cases[] = {
        {"query bit", 0x0180, error(Kind::notAResponse)},
        {"operation code 2", 0x9180, error(Kind::notAResponse)},
        {"truncated, even with an answer", 0x8380, error(Kind::truncated)},
        {"truncated before the response code", 0x8383, error(Kind::truncated)},
        {"response code 3", 0x8183, serverError(3)},
        {"response code 15", 0x818F, serverError(15)},
        {"other flag bits are not read", 0x8570, "203.0.113.9"},
    };
    for (const Case& c : cases) {
        Packet p = valid;
        p.bytes[2] = static_cast<std::uint8_t>(c.flags >> 8);
        p.bytes[3] = static_cast<std::uint8_t>(c.flags & 0xFF);
        EXPECT_EQ(parse(p), c.expected) << c.what;
    }
    // A valid packet checked against another id gives wrongID, and the padded case above shows
    // that a packet's size is checked before its id.
    EXPECT_EQ(describe(address(valid.bytes, id + 1, whoamiA)), error(Kind::wrongID));
}

TEST(DNSMessage, QuestionSectionMustRepeatTheQuestion) {
    const Bytes a = {203, 0, 113, 9};
    struct Case {
        const char* what;
        Packet packet;
        std::string expected;
    };
    // Builds a response whose question section differs from whoamiA in name, type, class or count,
    // while its answer stays valid, so any failure comes from the question check.
    auto withQuestion = [&](std::string_view name, int type, int recordClass, int questions = 1) {
        Packet p;
        p.u16(id).u16(0x8180).u16(questions).u16(1).u16(0).u16(0).name(name).u16(type).u16(recordClass);
        return p.answer(RecordType::a, RecordClass::internet, a);
    };
    // Names compare without regard to letter case but label by label, which is why "whoexample"
    // does not match "who.example".
    const Case cases[] = {
        {"letter case differs", withQuestion("WHO.Example", 1, 1), "203.0.113.9"},
        {"other name", withQuestion("who.example.org", 1, 1), error(Kind::questionMismatch)},
        {"label split differs", withQuestion("whoexample", 1, 1), error(Kind::questionMismatch)},
        {"other type", withQuestion("who.example", 28, 1), error(Kind::questionMismatch)},
        {"other class", withQuestion("who.example", 1, 3), error(Kind::questionMismatch)},
        {"no question", withQuestion("who.example", 1, 1, 0), error(Kind::questionMismatch)},
        {"two questions", withQuestion("who.example", 1, 1, 2), error(Kind::questionMismatch)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.packet), c.expected) << c.what;

    // The question asked with a trailing dot; the response's name has none on the wire.
    const Question dotted{"who.example.", RecordType::a, RecordClass::internet};
    EXPECT_EQ(parse(responseTo(whoamiA).answer(RecordType::a, RecordClass::internet, a), dotted),
              "203.0.113.9");

    // Type and class cut off after the name.
    Packet cut;
    cut.u16(id).u16(0x8180).u16(1).u16(0).u16(0).u16(0).name("who.example").u16(1).u8(0);
    EXPECT_EQ(parse(cut), error(Kind::questionMismatch));
    // The name runs past the end.
    Packet open;
    open.u16(id).u16(0x8180).u16(1).u16(0).u16(0).u16(0).u8(3).text("who").u8(7).text("exam");
    EXPECT_EQ(parse(open), error(Kind::questionMismatch));
}

TEST(DNSMessage, ReadsCompressedNamesOnlyBackwardAndBounded) {
    // Offsets: 12 "who.example" (13 bytes, ends at 25).
    Packet base;
    base.u16(id).u16(0x8180).u16(1).u16(0).u16(0).u16(0).name("who.example").u16(1).u16(1);
    ASSERT_EQ(base.bytes.size(), 29u);

    // readName gives the name and the offset just after it. Read from inside a name it gives that
    // name's tail; read at the zero byte it gives the empty name.
    EXPECT_EQ(readName(base.bytes, 12), (ReadName{"who.example", 25}));
    EXPECT_EQ(readName(base.bytes, 16), (ReadName{"example", 25}));
    EXPECT_EQ(readName(base.bytes, 24), (ReadName{"", 25}));

    Packet p = base;
    p.u8(2).text("hi").pointer(12);  // 29: "hi" then a pointer to "who.example"
    EXPECT_EQ(readName(p.bytes, 29), (ReadName{"hi.who.example", 34})) << "end just after the first pointer";
    p.pointer(29);  // 34: a pointer to a name that ends in a pointer
    EXPECT_EQ(readName(p.bytes, 34), (ReadName{"hi.who.example", 36}));

    // Each case below must be rejected. Only pointers to earlier offsets are followed, which rules
    // out a pointer to itself and any loop.
    Packet self = base;
    self.pointer(29);
    EXPECT_FALSE(readName(self.bytes, 29)) << "pointer to its own offset";
    Packet forward = base;
    forward.pointer(31).u8(0);
    EXPECT_FALSE(readName(forward.bytes, 29)) << "pointer forward";
    Packet halfPointer = base;
    halfPointer.u8(0xC0);
    EXPECT_FALSE(readName(halfPointer.bytes, 29)) << "pointer missing its second byte";
    // The loop runs for 64 and 191 only. Their top bits are 01 and 10, so they are neither a label
    // length nor a pointer.
    for (int length = 64; length <= 191; length += 127 - 64) {
        Packet reserved = base;
        reserved.u8(length).text(std::string(70, 'x')).u8(0);
        EXPECT_FALSE(readName(reserved.bytes, 29)) << length;
    }
    Packet pastEnd = base;
    // A label of 5 bytes is announced, but only 3 follow.
    pastEnd.u8(5).text("abc");
    EXPECT_FALSE(readName(pastEnd.bytes, 29));
    Packet noEnd = base;
    noEnd.u8(3).text("abc");
    EXPECT_FALSE(readName(noEnd.bytes, 29)) << "no zero byte before the end";
    EXPECT_FALSE(readName(base.bytes, 29)) << "offset at the end";

    // A chain of pointers, each to the one before: 8 jumps are read, 9 are not.
    Packet chain = base;
    std::vector<std::size_t> links;
    int previous = 12;
    // Link i points to link i − 1, and the first link points to offset 12. The expected end is
    // links[7] + 2: after a name that uses pointers, reading ends just past the first pointer.
    for (int i = 0; i < 9; ++i) {
        links.push_back(chain.bytes.size());
        chain.pointer(previous);
        previous = static_cast<int>(links.back());
    }
    EXPECT_EQ(readName(chain.bytes, links[7]), (ReadName{"who.example", links[7] + 2}));
    EXPECT_FALSE(readName(chain.bytes, links[8]));

    // Labels of 255 bytes in all are read; 256 are not.
    auto labels = [](int count, int lastLength) {
        // The name starts right after a bare header, at offset 12. Each label counts its length
        // byte toward the limit.
        Packet q;
        q.u16(id).u16(0x8180).u16(1).u16(0).u16(0).u16(0);
        for (int i = 0; i < count; ++i)
            q.u8(63).text(std::string(63, 'a'));
        return q.u8(lastLength).text(std::string(static_cast<std::size_t>(lastLength), 'b')).u8(0);
    };
    EXPECT_TRUE(readName(labels(3, 62).bytes, 12)) << "4 × 64 − 1 = 255";
    EXPECT_FALSE(readName(labels(3, 63).bytes, 12)) << "256";

    // Label bytes are decoded with replacement; a zero byte inside a label is kept.
    Packet odd = base;
    odd.u8(3).u8(0xFF).u8('a').u8(0).u8(0);
    // 0xFF becomes U+FFFD (bytes EF BF BD). The explicit length of 5 keeps the zero byte inside
    // the expected string.
    EXPECT_EQ(readName(odd.bytes, 29), (ReadName{std::string("\xEF\xBF\xBD"
                                                             "a\0",
                                                             5),
                                                 34}));
}

TEST(DNSMessage, AnswerRecordsAreBoundedAndSkippedByTypeAndData) {
    const Bytes a = {203, 0, 113, 9};

    Packet cname = responseTo(whoamiA, 2);
    // A type 5 record whose data holds a compressed name. The parser must skip it by its data
    // length and then read the A record, whose name is "foo" followed by a pointer.
    cname.pointer(12).record(5, 1, Packet().u8(3).text("foo").pointer(12).bytes);
    cname.u8(3).text("foo").pointer(12).record(RecordType::a, RecordClass::internet, a);
    EXPECT_EQ(parse(cname), "203.0.113.9") << "CNAME first, then the A record under an uncompressed name";

    // A five-byte A record gives no address, so the second record answers. With the count cut to
    // one, nothing is left to answer.
    Packet fiveBytes = responseTo(whoamiA, 2)
                           .answer(RecordType::a, RecordClass::internet, {203, 0, 113, 9, 1})
                           .answer(RecordType::a, RecordClass::internet, {198, 51, 100, 7});
    EXPECT_EQ(parse(fiveBytes), "198.51.100.7");
    EXPECT_EQ(parse(Packet(fiveBytes).setAnswerCount(1)), error(Kind::noAddress));

    Packet otherClass = responseTo(whoamiA, 2)
                            .answer(RecordType::a, RecordClass::chaos, {198, 51, 100, 1})
                            .answer(RecordType::a, RecordClass::internet, a);
    EXPECT_EQ(parse(otherClass), "203.0.113.9");
    Packet privateFirst = responseTo(whoamiA, 2)
                              .answer(RecordType::a, RecordClass::internet, {10, 0, 0, 1})
                              .answer(RecordType::a, RecordClass::internet, a);
    EXPECT_EQ(parse(privateFirst), "203.0.113.9") << "a private address is skipped, not the end";

    // No answer counted at all, and then a record present but not counted.
    EXPECT_EQ(parse(responseTo(whoamiA, 0)), error(Kind::noAddress));
    EXPECT_EQ(parse(responseTo(whoamiA, 0).answer(RecordType::a, RecordClass::internet, a)),
              error(Kind::noAddress))
        << "records beyond the answer count are not read";

    // Only the first 16 records are examined, even when the count says more.
    Packet seventeen = responseTo(whoamiA, 17);
    for (int i = 0; i < 16; ++i)
        seventeen.answer(RecordType::a, RecordClass::internet, {192, 168, 0, 1});
    seventeen.answer(RecordType::a, RecordClass::internet, a);
    EXPECT_EQ(parse(seventeen), error(Kind::noAddress));
    Packet sixteen = responseTo(whoamiA, 16);
    for (int i = 0; i < 15; ++i)
        sixteen.answer(RecordType::a, RecordClass::internet, {192, 168, 0, 1});
    sixteen.answer(RecordType::a, RecordClass::internet, a);
    EXPECT_EQ(parse(sixteen), "203.0.113.9");
    // Even a count of 65535 stops after 16 records: the parse ends with noAddress instead of
    // running off the end into malformed.
    EXPECT_EQ(parse(Packet(seventeen).setAnswerCount(0xFFFF)), error(Kind::noAddress));

    Packet valid = responseTo(whoamiA).answer(RecordType::a, RecordClass::internet, a);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The header and question of responseTo(whoamiA) take 29 bytes. 29 + 1 ends inside the
    // two-byte pointer, and 29 + 2 + 9 ends one byte short of the ten fixed bytes.
    Bytes dataCut = valid.bytes;
    dataCut.pop_back();
    Bytes fixedCut(valid.bytes.begin(), valid.bytes.begin() + 29 + 2 + 9);
    Bytes nameCut(valid.bytes.begin(), valid.bytes.begin() + 29 + 1);
    const Case malformed[] = {
        {"data past the end", dataCut},
        {"fixed fields past the end", fixedCut},
        {"name cut inside its pointer", nameCut},
        {"more answers counted than present", Packet(responseTo(whoamiA))
                                                  .answer(RecordType::a, RecordClass::internet, {10, 0, 0, 1})
                                                  .setAnswerCount(2)
                                                  .bytes},
        {"answer name points forward",
         Packet(responseTo(whoamiA)).pointer(40).record(RecordType::a, RecordClass::internet, a).bytes},
        {"answer name with a reserved length byte",
         Packet(responseTo(whoamiA)).u8(0x80).record(RecordType::a, RecordClass::internet, a).bytes},
    };
    for (const Case& c : malformed) {
        EXPECT_EQ(describe(address(c.bytes, id, whoamiA)), error(Kind::malformed)) << c.what;
    }

    // A malformed record after the one with the address is never reached.
    Packet early = Packet(valid).setAnswerCount(2);
    // 0x80 is a length byte with reserved top bits; the parse stops at the first address and never
    // reads it.
    early.u8(0x80);
    EXPECT_EQ(parse(early), "203.0.113.9");
}

TEST(DNSMessage, AAnswersPassThePublicAddressTest) {
    struct Case {
        Bytes data;
        std::optional<std::string> expected;
    };
    // The cases sit in pairs around the edge of each excluded block, so an off-by-one in any range
    // check fails a case.
    const Case cases[] = {
        {{100, 63, 1, 1}, "100.63.1.1"},
        {{100, 64, 1, 1}, std::nullopt},
        {{100, 127, 255, 255}, std::nullopt},
        {{100, 128, 0, 1}, "100.128.0.1"},
        {{172, 15, 0, 1}, "172.15.0.1"},
        {{172, 16, 0, 1}, std::nullopt},
        {{172, 31, 255, 1}, std::nullopt},
        {{172, 32, 0, 1}, "172.32.0.1"},
        {{192, 0, 0, 1}, std::nullopt},
        {{192, 0, 2, 1}, "192.0.2.1"},
        {{192, 168, 1, 1}, std::nullopt},
        {{192, 169, 1, 1}, "192.169.1.1"},
        {{169, 254, 1, 1}, std::nullopt},
        {{169, 253, 1, 1}, "169.253.1.1"},
        {{198, 18, 0, 1}, std::nullopt},
        {{198, 19, 0, 1}, std::nullopt},
        {{198, 20, 0, 1}, "198.20.0.1"},
        {{198, 17, 0, 1}, "198.17.0.1"},
        {{0, 1, 2, 3}, std::nullopt},
        {{10, 1, 2, 3}, std::nullopt},
        {{11, 1, 2, 3}, "11.1.2.3"},
        {{127, 0, 0, 1}, std::nullopt},
        {{223, 255, 255, 255}, "223.255.255.255"},
        {{224, 0, 0, 1}, std::nullopt},
        {{239, 1, 1, 1}, std::nullopt},
        {{240, 0, 0, 1}, std::nullopt},
        {{255, 255, 255, 255}, std::nullopt},
        {{1, 1, 1, 1}, "1.1.1.1"},
    };
    for (const Case& c : cases) {
        const auto result = parse(responseTo(whoamiA).answer(RecordType::a, RecordClass::internet, c.data));
        if (c.expected) {
            EXPECT_EQ(result, *c.expected);
        } else {
            // On failure the message shows the first two bytes, enough to find the case.
            EXPECT_EQ(result, error(Kind::noAddress)) << int(c.data[0]) << "." << int(c.data[1]);
        }
    }
}

TEST(DNSMessage, AAAAAnswersPassThePublicAddressTest) {
    // bytes(head, tail) makes a 16-byte address with `head` at the start, `tail` at the end and
    // zeros between. For example, bytes({}, {1}) is ::1.
    auto bytes = [](std::initializer_list<int> head, std::initializer_list<int> tail = {}) {
        Bytes b(16, 0);
        std::size_t i = 0;
        for (int v : head)
            b[i++] = static_cast<std::uint8_t>(v);
        i = 16 - tail.size();
        for (int v : tail)
            b[i++] = static_cast<std::uint8_t>(v);
        return b;
    };
    struct Case {
        Bytes data;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {bytes({}, {1}), std::nullopt},                            // loopback
        {bytes({}), std::nullopt},                                 // unspecified
        {bytes({}, {0x42}), std::nullopt},                         // all zero but the last byte
        {bytes({}, {0x01, 0x00}), "::100"},                        // byte 14 set
        {bytes({0xFE, 0x80}, {1}), std::nullopt},                  // link-local
        {bytes({0xFE, 0xBF}, {1}), std::nullopt},                  // link-local range end
        {bytes({0xFE, 0xC0}, {1}), "fec0::1"},                     // old site-local: accepted
        {bytes({0xFD, 0x00}, {1}), std::nullopt},                  // unique local
        {bytes({0xFC, 0x00}, {1}), std::nullopt},                  // unique local
        {bytes({0xFF, 0x02}, {1}), std::nullopt},                  // multicast
        {bytes({0x20, 0x01, 0x0D, 0xB8}, {0, 9}), "2001:db8::9"},  // documentation counts as public
        {bytes({0x26, 0x06, 0x47, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x11}), "2606:4700::1111"},
        {bytes({}, {0xFF, 0xFF, 203, 0, 113, 9}), "::ffff:203.0.113.9"},  // IPv4-mapped, public
        {bytes({}, {0xFF, 0xFF, 10, 0, 0, 1}), std::nullopt},             // IPv4-mapped, private
        {bytes({}, {0xFF, 0xFF, 127, 0, 0, 1}), std::nullopt},            // IPv4-mapped, loopback
        {bytes({}, {0xFF, 0xFE, 10, 0, 0, 1}), "::fffe:a00:1"},           // not mapped
    };
    for (const Case& c : cases) {
        const auto result =
            parse(responseTo(whoamiAAAA).answer(RecordType::aaaa, RecordClass::internet, c.data), whoamiAAAA);
        if (c.expected) {
            EXPECT_EQ(result, *c.expected);
        } else {
            EXPECT_EQ(result, error(Kind::noAddress)) << int(c.data[0]) << " " << int(c.data[15]);
        }
    }
    // An A-sized record answering an AAAA question gives nothing.
    EXPECT_EQ(parse(responseTo(whoamiAAAA).answer(RecordType::aaaa, RecordClass::internet, {203, 0, 113, 9}),
                    whoamiAAAA),
              error(Kind::noAddress));
}

TEST(DNSMessage, TXTAnswersGiveTheirFirstStringAsAnAddress) {
    struct Case {
        const char* what;
        Bytes data;
        std::optional<std::string> expected;
    };
    // Only the first character-string is read. It must be exactly an address in text, which is
    // then normalised and filtered as A and AAAA answers are.
    const Case cases[] = {
        {"IPv4", txtData({"203.0.113.9"}), "203.0.113.9"},
        {"IPv6, written back compressed", txtData({"2001:DB8:0:0:0:0:0:9"}), "2001:db8::9"},
        {"IPv4-mapped IPv6", txtData({"::ffff:203.0.113.9"}), "::ffff:203.0.113.9"},
        {"only the first string", txtData({"203.0.113.9", "198.51.100.7"}), "203.0.113.9"},
        {"first string not an address", txtData({"hello", "203.0.113.9"}), std::nullopt},
        {"empty first string", txtData({"", "203.0.113.9"}), std::nullopt},
        {"no data", {}, std::nullopt},
        {"surrounding spaces", txtData({" 203.0.113.9"}), std::nullopt},
        {"trailing newline", txtData({"203.0.113.9\n"}), std::nullopt},
        {"zero byte then more", txtData({std::string_view("203.0.113.9\0x", 13)}), std::nullopt},
        {"IPv6 scope", txtData({"fe80::1%eth0"}), std::nullopt},
        {"private", txtData({"192.168.1.10"}), std::nullopt},
        {"loopback IPv6", txtData({"::1"}), std::nullopt},
        {"length byte past the data", Packet().u8(20).text("203.0.113.9").bytes, std::nullopt},
        {"not UTF-8", Packet().u8(3).u8(0xFF).u8(0xFE).u8('1').bytes, std::nullopt},
        {"IPv4 with a leading zero", txtData({"203.0.113.09"}), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result =
            parse(responseTo(whoamiTXT).answer(RecordType::txt, RecordClass::chaos, c.data), whoamiTXT);
        if (c.expected) {
            EXPECT_EQ(result, *c.expected) << c.what;
        } else {
            EXPECT_EQ(result, error(Kind::noAddress)) << c.what;
        }
    }
    // A TXT record of class internet does not answer a chaos question.
    EXPECT_EQ(
        parse(responseTo(whoamiTXT).answer(RecordType::txt, RecordClass::internet, txtData({"203.0.113.9"})),
              whoamiTXT),
        error(Kind::noAddress));
}

TEST(DNSMessage, ValidatedAddressNormalisesWithoutThePublicTest) {
    // Unlike address, validatedAddress keeps private and loopback addresses; it only checks the
    // text and rewrites it in standard form.
    EXPECT_EQ(validatedAddress("10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(validatedAddress("::1"), "::1");
    EXPECT_EQ(validatedAddress("2001:0DB8:0000::0001"), "2001:db8::1");
    EXPECT_EQ(validatedAddress("::FFFF:10.0.0.1"), "::ffff:10.0.0.1");
    for (const std::string_view bad :
         {std::string_view(""), std::string_view("1.2.3"), std::string_view("1.2.3.4 "),
          std::string_view("256.1.1.1"), std::string_view("1.2.3.4\0", 8), std::string_view("fe80::1%1"),
          std::string_view("example.org"), std::string_view("1:2:3:4:5:6:7:8:9")}) {
        EXPECT_FALSE(validatedAddress(bad)) << bad;
    }
}

std::string hex(const Bytes& bytes) {
    // Two lowercase digits per byte, high nibble first: the form the dnspython helper receives and
    // returns.
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

Bytes fromHex(std::string_view text) {
    Bytes bytes;
    // Reads pairs of digits and ignores an odd trailing digit. A pair that does not start with a
    // hex digit makes std::stoi throw.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return bytes;
}

std::vector<std::string> splitLines(const std::string& text, char separator = '\n') {
    std::vector<std::string> parts;
    // std::getline drops the separator. A final separator gives no empty last part, but an empty
    // line in the middle gives an empty string.
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

// dnspython, an independent reader of the wire format, reads every query we build exactly as
// built: same id, flags 0x0100 and nothing else, one question with the same labels (letter case
// kept), type and class, no other section; and writes the same bytes back.
TEST(DNSMessage, DnspythonReadsEveryQueryAsBuilt) {
    std::vector<std::pair<std::uint16_t, Question>> queries = {
        {0x1234, {"a.b", RecordType::a, RecordClass::internet}},
        {0x1234, {"a.b.", RecordType::a, RecordClass::internet}},
        {0x0000, {"Who_Am-I.Example", RecordType::txt, RecordClass::chaos}},
        {0xFFFF, {std::string(63, 'z') + ".test", RecordType::aaaa, RecordClass::internet}},
    };
    std::string longest = "a";  // 254 bytes of labels: the longest name
    for (int i = 1; i < 127; ++i)
        longest += ".a";
    queries.push_back({0x8000, {longest, RecordType::a, RecordClass::internet}});
    // A fixed seed keeps the ids the same on every run, so a failure repeats.
    std::mt19937 random(7);
    for (const RecordType type : {RecordType::a, RecordType::txt, RecordType::aaaa}) {
        for (const RecordClass recordClass : {RecordClass::internet, RecordClass::chaos}) {
            queries.push_back({static_cast<std::uint16_t>(random()), {"x1.y-2.z_3.", type, recordClass}});
        }
    }
    // The resolvers' own questions are checked too, for both address families.
    for (const bool hasIPv4 : {true, false}) {
        for (const auto& server : PublicAddressResolver::servers(hasIPv4))
            queries.push_back({static_cast<std::uint16_t>(random()), server.question});
    }

    std::vector<std::string> arguments = {"check-queries"};
    // Each argument is id:name:type:class:hex. The test expects one output line per query, in the
    // same order, each "ok".
    for (const auto& [queryID, question] : queries) {
        const auto bytes = query(queryID, question);
        ASSERT_TRUE(bytes) << question.name;
        arguments.push_back(std::to_string(queryID) + ":" + question.name + ":" +
                            std::to_string(static_cast<int>(question.type)) + ":" +
                            std::to_string(static_cast<int>(question.recordClass)) + ":" + hex(*bytes));
    }
    std::string why;
    const auto output = testing::runDNSPython(arguments, why);
    // Without dnspython the test is skipped rather than failed, and `why` gives the reason.
    if (!output) GTEST_SKIP() << why;
    const auto lines = splitLines(*output);
    ASSERT_EQ(lines.size(), queries.size()) << *output;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "ok") << queries[i].second.name;
}

// Responses written by dnspython (its compression, its record encodings), some then cut or with
// one byte changed, each with the outcome it must give; together they reach every parse error.
TEST(DNSMessage, ResponsesWrittenByDnspythonGiveTheirOutcome) {
    std::string why;
    const auto output = testing::runDNSPython({"responses"}, why);
    if (!output) GTEST_SKIP() << why;
    std::set<std::string> outcomes;
    for (const std::string& line : splitLines(*output)) {
        const auto fields = splitLines(line, '\t');
        // Seven tab-separated fields: a label, the question's name, type and class, the query id,
        // the expected describe text, and the response in hex.
        ASSERT_EQ(fields.size(), 7u) << line;
        const Question question{fields[1], static_cast<RecordType>(std::stoi(fields[2])),
                                static_cast<RecordClass>(std::stoi(fields[3]))};
        const auto queryID = static_cast<std::uint16_t>(std::stoi(fields[4]));
        EXPECT_EQ(describe(address(fromHex(fields[6]), queryID, question)), fields[5]) << fields[0];
        // Outcomes are collected by kind only: "error serverError 3" is cut at its second space,
        // which leaves "error serverError".
        outcomes.insert(fields[5].starts_with("error ") ? fields[5].substr(0, fields[5].find(' ', 6))
                                                        : "an address");
    }
    // Every describe kind must occur, so the helper's responses reach the success path and each
    // parse error.
    const std::set<std::string> expected = {"an address",      "error serverError",      "error tooShort",
                                            "error tooLong",   "error wrongID",          "error notAResponse",
                                            "error truncated", "error questionMismatch", "error malformed",
                                            "error noAddress"};
    EXPECT_EQ(outcomes, expected) << "the responses reach every outcome";
}

// Random and mutated packets: the parser must stay inside the bytes it is given (the sanitizer
// build checks every access) and answer with a value, whatever it reads.
TEST(DNSMessage, RandomAndMutatedResponsesNeverReadOutOfBounds) {
    // A fixed seed gives the same 30000 packets on every run.
    std::mt19937 random(20240611);
    const Packet seeds[] = {
        responseTo(whoamiA, 2)
            .answer(RecordType::a, RecordClass::internet, {192, 168, 0, 1})
            .answer(RecordType::a, RecordClass::internet, {203, 0, 113, 9}),
        responseTo(whoamiTXT).answer(RecordType::txt, RecordClass::chaos, txtData({"2001:db8::9"})),
        responseTo(whoamiAAAA).answer(RecordType::aaaa, RecordClass::internet, Bytes(16, 0x20)),
    };
    const Question questions[] = {whoamiA, whoamiTXT, whoamiAAAA};
    int addresses = 0;
    for (int round = 0; round < 30000; ++round) {
        Bytes bytes;
        // The rounds cycle through the three seeds and their questions. Even rounds are 0 to 600
        // random bytes; odd rounds mutate a seed.
        const std::size_t which = static_cast<std::size_t>(round) % 3;
        if (round % 2 == 0) {
            bytes.resize(std::uniform_int_distribution<std::size_t>(0, 600)(random));
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            if (bytes.size() >= 2 && round % 4 == 0) {
                bytes[0] = id >> 8;  // get past the id check often enough
                bytes[1] = id & 0xFF;
            }
        } else {
            bytes = seeds[which].bytes;
            const int flips = std::uniform_int_distribution<int>(1, 6)(random);
            for (int f = 0; f < flips; ++f) {
                // Each flip overwrites one random byte. About a quarter of the mutated packets are
                // then cut to a random length, zero included.
                bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            }
            if (random() % 4 == 0) bytes.resize(random() % (bytes.size() + 1));
        }
        const auto result = address(bytes, id, questions[which]);
        // Whatever bytes produced it, any address that comes out must itself pass
        // validatedAddress. readName is then run from a random offset, up to the end, on the same
        // bytes.
        if (result) {
            ++addresses;
            EXPECT_TRUE(validatedAddress(*result)) << *result;
        }
        (void)readName(bytes, random() % (bytes.size() + 1));
    }
    EXPECT_GT(addresses, 0) << "the mutations reach the end of the parse";
}

}  // namespace dns_message_tests
}  // namespace varnel
