/*
 * Checks the property list reader against files in both forms, binary lists laid out byte by byte,
 * and XML snippets. readPropertyList takes either form, while readBinaryPropertyList and
 * readXMLPropertyList each take one form; all three refuse input by returning an empty optional.
 * Helpers build the expected DefaultsValue trees, and binaryList builds binary lists that
 * withTrailer can corrupt one trailer field at a time. The tests cover every value kind, shared
 * references, the nesting limit, refusal of every truncated prefix, malformed input in both forms,
 * and a bound on how far shared references may expand a list.
 */
#include "Foundation/PropertyListReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

// Fixtures: Foundation/Tests/Fixtures/PropertyLists, written by Python's plistlib
// (Tests/Support/property_lists.py), hold the expected values below. Inputs that plistlib cannot
// write (unsound ones, and a few sound forms it never uses) are laid out here byte by byte.

namespace varnel {
namespace property_list_reader_tests {

using Bytes = std::vector<std::uint8_t>;

// Reads the named file whole. A missing file is flagged but still yields empty bytes, so the test
// goes on and fails on the content instead of stopping here.
Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(VARNEL_FIXTURES) + "/PropertyLists/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    // The default-constructed iterator marks the end of the stream, and binary mode keeps every
    // byte as stored.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

DefaultsValue array(std::initializer_list<DefaultsValue> elements) {
    return DefaultsValue(DefaultsArray(elements));
}

// A UID is expected as a one-member dictionary under "CF$UID". The binary form is read into the
// same shape, as the 2-byte UID case below shows.
DefaultsValue reference(std::int64_t number) {
    return DefaultsValue(DefaultsDictionary{{"CF$UID", DefaultsValue(number)}});
}

/// What property_lists.py writes as "kinds" (the XML form writes the reference as a dictionary).
DefaultsDictionary kinds() {
    // Integers sit on both sides of each width boundary (255/256, 65535/65536,
    // 4294967295/4294967296), so every integer size the writer picks gets read. "unsigned" is 2^64
    // − 1, above the int64 range, so it is expected as a real. Dates are expected as seconds since
    // 1970.
    return {
        {"true", DefaultsValue(true)},
        {"false", DefaultsValue(false)},
        {"zero", DefaultsValue(0)},
        {"byte", DefaultsValue(255)},
        {"short", DefaultsValue(256)},
        {"short max", DefaultsValue(65535)},
        {"int", DefaultsValue(65536)},
        {"int max", DefaultsValue(std::int64_t{4294967295})},
        {"long", DefaultsValue(std::int64_t{4294967296})},
        {"negative", DefaultsValue(-1)},
        {"smallest", DefaultsValue(std::numeric_limits<std::int64_t>::min())},
        {"largest", DefaultsValue(std::numeric_limits<std::int64_t>::max())},
        {"unsigned", DefaultsValue(18446744073709551615.0)},
        {"half", DefaultsValue(0.5)},
        {"tiny", DefaultsValue(std::numeric_limits<double>::denorm_min())},
        {"huge", DefaultsValue(-1.5e300)},
        // 2024-02-29 12:34:56 UTC (calendar.timegm).
        {"date", DefaultsValue(1709210096.0)},
        {"data", DefaultsValue(DefaultsData{{0, 1, 2, 0x7F, 0x80, 0xFE, 0xFF}})},
        {"empty data", DefaultsValue(DefaultsData{})},
        {"ascii", DefaultsValue("plain <text> & more")},
        {"unicode", DefaultsValue("Gr\xC3\xBC\xC3\x9F"
                                  "e \xE2\x98\x83 \xF0\x9D\x84\x9E")},
        {"empty", DefaultsValue("")},
        {"array", array({DefaultsValue(1), DefaultsValue("two"), array({DefaultsValue(3.0)})})},
        {"empty array", DefaultsValue(DefaultsArray{})},
        {"empty dict", DefaultsValue(DefaultsDictionary{})},
        {"nested",
         DefaultsValue(DefaultsDictionary{
             {"inner", DefaultsValue(DefaultsDictionary{{"deeper", array({DefaultsValue(true)})}})}})},
        {"uid", reference(7)},
    };
}

TEST(PropertyListReaderTests, ReadsEveryKindThatPythonWritesInBothForms) {
    for (const char* name : {"kinds.bplist", "kinds.xml"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = fixture(name);
        const std::optional<DefaultsValue> value = readPropertyList(bytes);
        ASSERT_TRUE(value);
        // as<> yields null when the value is of another kind, and the assertion turns that into a
        // failure rather than a null dereference.
        const auto* members = value->as<DefaultsDictionary>();
        ASSERT_TRUE(members);
        // Member by member first, so that a difference names its key.
        for (const auto& [key, expected] : kinds()) {
            const auto found = members->find(key);
            ASSERT_NE(found, members->end()) << key;
            EXPECT_EQ(found->second, expected) << key;
        }
        // The whole comparison also catches keys the reader produced that kinds() does not list,
        // which the loop above cannot see.
        EXPECT_EQ(*value, DefaultsValue(kinds()));
    }
    // These lists have plain text as their top object, not a container.
    EXPECT_EQ(readPropertyList(fixture("text.bplist")), DefaultsValue("just text"));
    EXPECT_EQ(readPropertyList(fixture("text.xml")), DefaultsValue("just text"));
}

// Both keys refer to one object in the file, and each place must read an equal array.
TEST(PropertyListReaderTests, AnObjectReferredToTwiceReadsInBothPlaces) {
    const DefaultsValue shared = array({DefaultsValue(1), DefaultsValue(2)});
    EXPECT_EQ(readBinaryPropertyList(fixture("shared.bplist")),
              DefaultsValue(DefaultsDictionary{{"a", shared}, {"b", shared}}));
}

// Each deep file nests arrays that many levels around the text "bottom". In both forms, 128 levels
// read and 129 are refused.
TEST(PropertyListReaderTests, NestingIsBounded) {
    static_assert(PropertyListLimits::depth == 128);
    for (const char* form : {".bplist", ".xml"}) {
        SCOPED_TRACE(form);
        std::optional<DefaultsValue> value = readPropertyList(fixture(std::string("deep-128") + form));
        ASSERT_TRUE(value);
        // Walks by pointer, so each level is inspected in place inside the one result.
        const DefaultsValue* inner = &*value;
        for (int depth = 0; depth < 128; ++depth) {
            const auto* elements = inner->as<DefaultsArray>();
            ASSERT_TRUE(elements && elements->size() == 1) << depth;
            inner = &elements->front();
        }
        EXPECT_EQ(*inner, DefaultsValue("bottom"));
        EXPECT_FALSE(readPropertyList(fixture(std::string("deep-129") + form)));
    }
}

TEST(PropertyListReaderTests, NoTruncationOfASoundListReads) {
    // Each prefix shorter than the list (for XML: than its end tag) must be refused without a read
    // past its end (the sanitizers watch).
    for (const char* name : {"kinds.bplist", "kinds.xml", "shared.bplist"}) {
        const Bytes whole = fixture(name);
        const std::string_view text(reinterpret_cast<const char*>(whole.data()), whole.size());
        // A file ending in "</plist>\n" stays sound when only its final newline is cut, so for
        // those files the last prefix tried is two bytes short. For example, a 500-byte XML file
        // tries prefixes 0 to 498, while a 500-byte binary file tries 0 to 499.
        const std::size_t end = text.ends_with("</plist>\n") ? whole.size() - 1 : whole.size();
        for (std::size_t size = 0; size < end; ++size) {
            const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_FALSE(readPropertyList(prefix)) << name << " cut at " << size;
        }
    }
}

// ---- The binary form, laid out by hand ----

/// A binary list of `objects` (each its marker and content), top object `top`, references of
/// `referenceBytes` and offsets of `offsetBytes` bytes.
Bytes binaryList(const std::vector<Bytes>& objects, std::uint64_t top = 0, std::uint8_t referenceBytes = 1,
                 std::uint8_t offsetBytes = 1) {
    // The layout is the 8-byte header, the objects in order, the offset table, then a 32-byte
    // trailer. For binaryList({{0x09}}), the object sits at 8, the one-byte table entry (holding
    // 8) at 9, and the trailer at 10 to 41, for 42 bytes in all. Later cases poke list[9] on
    // exactly this layout.
    Bytes out = bytesOf("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const Bytes& object : objects) {
        // Each object's offset is taken before the object is appended, so it points at its marker
        // byte.
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const std::uint64_t table = out.size();
    // Writes `value` big-endian in `size` bytes and drops any higher bytes. put(300, 2) writes
    // 0x01 0x2C, but put(300, 1) writes only 0x2C, so offsetBytes must be wide enough for the
    // whole list.
    const auto put = [&](std::uint64_t value, int size) {
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    for (const std::uint64_t offset : offsets)
        put(offset, offsetBytes);
    // The first six trailer bytes stay zero. After them come the two one-byte size fields and the
    // three 8-byte fields.
    out.insert(out.end(), 6, 0);
    out.push_back(offsetBytes);
    out.push_back(referenceBytes);
    put(objects.size(), 8);
    put(top, 8);
    put(table, 8);
    return out;
}

/// Sets the big-endian trailer field at `offset` in the trailer (6: offset size, 7: reference
/// size, 8: object count, 16: top object, 24: offset table offset).
Bytes withTrailer(Bytes list, std::size_t offset, std::uint64_t value) {
    // The trailer is the last 32 bytes; fields at offsets below 8 are one byte wide and the rest
    // are eight. On the 42-byte list above, offset 8 (the object count) writes bytes 18 to 25.
    const std::size_t at = list.size() - 32 + offset;
    const std::size_t size = offset < 8 ? 1 : 8;
    for (std::size_t i = 0; i < size; ++i)
        list[at + i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
    return list;
}

// Each object starts with a marker whose high four bits give the kind and whose low four bits give
// the size or count. 0x22 is a real of 2^2 bytes, 0x14 an integer of 2^4 bytes, and 0x13 one of 8
// bytes. A low nibble of 0xF means the count follows as an integer object, as in 0x5F 0x10 0x03
// (count 3) or 0x4F 0x11 0x00 0x01 (a 2-byte count of 1).
TEST(PropertyListReaderTests, ReadsBinaryFormsPythonDoesNotWrite) {
    const struct {
        const char* what;
        Bytes list;
        DefaultsValue expected;
    } cases[] = {
        {"a 4-byte real", binaryList({{0x22, 0x3F, 0xC0, 0x00, 0x00}}), DefaultsValue(1.5)},
        {"a negative 16-byte integer",
         binaryList({{0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                      0xFF, 0xFF, 0xFE}}),
         DefaultsValue(-2)},
        {"an 8-byte integer is signed", binaryList({{0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}}),
         DefaultsValue(-3)},
        {"a count after the marker", binaryList({{0x5F, 0x10, 0x03, 'a', 'b', 'c'}}), DefaultsValue("abc")},
        {"a count of 2 bytes", binaryList({{0x4F, 0x11, 0x00, 0x01, 0x2A}}),
         DefaultsValue(DefaultsData{{0x2A}})},
        {"2-byte references and offsets", binaryList({{0xA1, 0x00, 0x01}, {0x09}}, 0, 2, 2),
         array({DefaultsValue(true)})},
        {"a UID of 2 bytes", binaryList({{0x81, 0x01, 0x00}}), reference(256)},
        {"a date before 2001", binaryList({{0x33, 0xC1, 0xCD, 0x27, 0xE4, 0x40, 0x00, 0x00, 0x00}}),
         DefaultsValue(0.0)},  // −978,307,200 s: 1970-01-01
        {"keys in UTF-16", binaryList({{0xD1, 0x01, 0x02}, {0x61, 0x00, 0xE9}, {0x08}}),
         DefaultsValue(DefaultsDictionary{{"\xC3\xA9", DefaultsValue(false)}})},
    };
    // The date case stores −978,307,200 seconds from the reference origin, which the reader turns
    // into 0 seconds since 1970. The UTF-16 key unit 0x00E9 comes out as the UTF-8 bytes C3 A9.
    for (const auto& c : cases)
        EXPECT_EQ(readBinaryPropertyList(c.list), c.expected) << c.what;
}

// This is the sound list the trailer cases start from: object 0 is an array of one reference to
// object 1, the one-byte integer 5. The assertion proves the list reads before any corruption of
// it is checked.
TEST(PropertyListReaderTests, RefusesUnsoundBinaryLists) {
    const Bytes sound = binaryList({{0xA1, 0x01}, {0x10, 0x05}});
    ASSERT_EQ(readBinaryPropertyList(sound), array({DefaultsValue(5)}));
    Bytes otherVersion = sound;
    // Byte 7 is the second version digit after "bplist".
    otherVersion[7] = '1';
    // An array whose count follows as an 8-byte integer of all one bits, then a single reference,
    // so the count claims far more references than the list holds.
    const Bytes hugeCount = {0xAF, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

    const struct {
        const char* what;
        Bytes list;
    } cases[] = {
        {"no trailer", bytesOf("bplist00\x09")},
        {"another version", otherVersion},
        {"offsets of 0 bytes", withTrailer(sound, 6, 0)},
        {"offsets of 9 bytes", withTrailer(sound, 6, 9)},
        {"references of 0 bytes", withTrailer(sound, 7, 0)},
        {"no objects", withTrailer(sound, 8, 0)},
        {"a table running into the trailer", withTrailer(sound, 8, 3)},
        {"a top object past the objects", withTrailer(sound, 16, 2)},
        {"a table inside the header", withTrailer(sound, 24, 8)},
        {"a table past the trailer", withTrailer(sound, 24, sound.size())},
        {"an object offset in the header",
         [] {
             // Byte 9 is the single offset-table entry of the 42-byte layout, and 7 points it into
             // the header.
             Bytes list = binaryList({{0x09}});
             list[9] = 7;
             return list;
         }()},
        {"an object offset in the table",
         [] {
             Bytes list = binaryList({{0x09}});
             // The value 9 makes the object offset point at the table entry itself.
             list[9] = 9;
             return list;
         }()},
        {"a reference past the objects", binaryList({{0xA1, 0x02}, {0x09}})},
        {"an array inside itself", binaryList({{0xA1, 0x00}})},
        {"two arrays inside each other", binaryList({{0xA1, 0x01}, {0xA1, 0x00}})},
        {"a dictionary inside itself", binaryList({{0xD1, 0x01, 0x00}, {0x51, 'k'}})},
        {"a key that is not text", binaryList({{0xD1, 0x01, 0x01}, {0x10, 0x01}})},
        {"a key twice", binaryList({{0xD2, 0x01, 0x01, 0x02, 0x02}, {0x51, 'k'}, {0x09}})},
        {"a count past the objects", binaryList({hugeCount})},
        {"a count that is not an integer", binaryList({{0x4F, 0x51, 0x01}})},
        {"text past the objects", binaryList({{0x55, 'a', 'b'}})},
        {"ASCII text with a byte above 127", binaryList({{0x52, 'a', 0xE9}})},
        {"UTF-16 with a lone high surrogate", binaryList({{0x61, 0xD8, 0x3D}})},
        {"UTF-16 with a lone low surrogate", binaryList({{0x62, 0xDE, 0x00, 0x00, 0x61}})},
        {"a UID of 9 bytes", binaryList({{0x88, 0, 0, 0, 0, 0, 0, 0, 0, 1}})},
        {"a UID above the signed range", binaryList({{0x87, 0x80, 0, 0, 0, 0, 0, 0, 0}})},
        {"a 16-byte integer beyond 64 bits",
         binaryList({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}})},
        {"a 32-byte integer",
         [] {
             // Marker 0x15 asks for an integer of 2^5 = 32 bytes, so the object is the marker plus
             // 32 zero bytes.
             Bytes object(33, 0);
             object[0] = 0x15;
             return binaryList({object});
         }()},
        {"a real of 2 bytes", binaryList({{0x21, 0x00, 0x00}})},
        {"a date of 4 bytes", binaryList({{0x32, 0x00, 0x00, 0x00, 0x00}})},
        {"a null", binaryList({{0x00}})},
        {"a fill byte", binaryList({{0x0F}})},
        {"a set", binaryList({{0xC1, 0x01}, {0x09}})},
        {"an unknown kind", binaryList({{0x70}})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(readBinaryPropertyList(c.list)) << c.what;
}

TEST(PropertyListReaderTests, RefusesAListThatExpandsBeyondItsBounds) {
    // Twenty arrays, each holding the next one twice: 41 bytes of objects, 2^20 values read out.
    std::vector<Bytes> doubling;
    // Object i is an array holding object i + 1 twice, and object 20 is true. Each level therefore
    // doubles the values read, giving 2^20 trues from 21 small objects.
    for (std::uint8_t level = 0; level < 20; ++level)
        doubling.push_back(
            {0xA2, static_cast<std::uint8_t>(level + 1), static_cast<std::uint8_t>(level + 1)});
    doubling.push_back({0x09});
    EXPECT_FALSE(readBinaryPropertyList(binaryList(doubling)));
    // Replacing object 14 with true ends the chain there. Objects 0 to 13 double, giving 2^14
    // trues, and objects 15 to 20 are never reached.
    doubling[14] = {0x09};  // 2^14 values: within bounds
    const std::optional<DefaultsValue> within = readBinaryPropertyList(binaryList(doubling));
    EXPECT_TRUE(within);

    // 64 KiB of data referred to 300 times: 19 MiB read out.
    Bytes data = {0x4F, 0x11, 0xFF, 0xFF};
    // A data object whose count follows as the 2-byte integer 0xFFFF, giving 65,535 bytes of
    // payload.
    data.resize(data.size() + 0xFFFF, 0xAB);
    // An array whose 2-byte count is 0x012C = 300, with each reference pointing at object 1, the
    // data.
    Bytes many = {0xAF, 0x11, 0x01, 0x2C};
    many.resize(many.size() + 300, 0x01);
    // The data starts at offset 312, which one byte cannot hold, so the list uses 4-byte offsets.
    EXPECT_FALSE(readBinaryPropertyList(binaryList({many, data}, 0, 1, 4)));
    // A one-byte count of 0xC8 = 200. Together with the refused case above, this places the limit
    // between 200 and 300 copies of the data.
    many = {0xAF, 0x10, 0xC8};  // 200 times: 12.5 MiB
    many.resize(many.size() + 200, 0x01);
    EXPECT_TRUE(readBinaryPropertyList(binaryList({many, data}, 0, 1, 4)));
}

// ---- The XML form ----

std::optional<DefaultsValue> xml(std::string_view body) {
    // Wraps a body in a declaration and the plist element, so each case names only the value.
    return readXMLPropertyList(
        bytesOf(std::string("<?xml version=\"1.0\"?><plist>") + std::string(body) + "</plist>"));
}

// Integers may be hex, signed and padded with blanks, and "-0" reads as 0. Line breaks and tabs
// inside base64 are skipped, and attributes are passed over. Dates are expected as seconds since
// 1970, so 1970-01-01T00:00:00Z reads as 0.
TEST(PropertyListReaderTests, ReadsXMLAsItsGrammarAllows) {
    const struct {
        const char* what;
        std::string_view body;
        DefaultsValue expected;
    } cases[] = {
        {"character references", "<string>&#233;&#x1F600;&lt;&gt;&amp;&quot;&apos;</string>",
         DefaultsValue("\xC3\xA9\xF0\x9F\x98\x80<>&\"'")},
        {"CDATA and a comment in text", "<string>a<![CDATA[<b>&amp;]]><!-- no -->c</string>",
         DefaultsValue("a<b>&amp;c")},
        {"line ends", "<string>a\r\nb\rc\n</string>", DefaultsValue("a\nb\nc\n")},
        {"a boolean with a closing tag", "<array><true></true><false /></array>",
         array({DefaultsValue(true), DefaultsValue(false)})},
        {"integers", "<array><integer> 0x1F </integer><integer>+5</integer><integer>-0</integer></array>",
         array({DefaultsValue(31), DefaultsValue(5), DefaultsValue(0)})},
        {"reals", "<array><real>1e3</real><real>-inf</real><real>+2.5</real></array>",
         array({DefaultsValue(1000.0), DefaultsValue(-std::numeric_limits<double>::infinity()),
                DefaultsValue(2.5)})},
        {"data broken over lines", "<data>\n\tAAEC\n\tAw==\n</data>",
         DefaultsValue(DefaultsData{{0, 1, 2, 3}})},
        {"empty elements", "<array><string/><data/><dict/><array/></array>",
         array({DefaultsValue(""), DefaultsValue(DefaultsData{}), DefaultsValue(DefaultsDictionary{}),
                DefaultsValue(DefaultsArray{})})},
        {"an empty key and attributes", "<dict id='1'><key/><string a=\"x>y\">v</string></dict>",
         DefaultsValue(DefaultsDictionary{{"", DefaultsValue("v")}})},
        {"the first day of 1970", "<date>1970-01-01T00:00:00Z</date>", DefaultsValue(0.0)},
    };
    // c.what names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(xml(c.body), c.expected) << c.what;

    // A byte order mark, comments and processing instructions around the element.
    EXPECT_EQ(
        readXMLPropertyList(bytesOf("\xEF\xBB\xBF<!-- a --><?pi x?>\n<plist><true/></plist>\n<!-- b -->")),
        DefaultsValue(true));
}

// Each body is wrapped by xml(), so only the value inside the plist element is at fault.
TEST(PropertyListReaderTests, RefusesUnsoundXML) {
    const struct {
        const char* what;
        std::string_view body;
    } cases[] = {
        {"nothing", ""},
        {"two values", "<true/><true/>"},
        {"an open dictionary", "<dict>"},
        {"a wrong closing tag", "<array></dict>"},
        {"a key outside a dictionary", "<key>a</key>"},
        {"a value without a key", "<dict><string>a</string></dict>"},
        {"a key without a value", "<dict><key>a</key></dict>"},
        {"a key twice", "<dict><key>a</key><true/><key>a</key><false/></dict>"},
        {"an unknown element", "<set/>"},
        {"an element inside text", "<string>a<b/>c</string>"},
        {"text inside a boolean", "<true>yes</true>"},
        {"an integer with letters", "<integer>12a</integer>"},
        {"an empty integer", "<integer/>"},
        {"an integer beyond 64 bits", "<integer>18446744073709551616</integer>"},
        {"two signs", "<integer>+-1</integer>"},
        {"a real with two points", "<real>1.5.2</real>"},
        {"a day that does not exist", "<date>2023-02-29T00:00:00Z</date>"},
        {"a date without its zone", "<date>2024-02-29T12:34:56</date>"},
        {"base64 cut short", "<data>AAE</data>"},
        {"base64 with other letters", "<data>AA@=</data>"},
        {"an entity XML does not define", "<string>&nbsp;</string>"},
        {"an entity without its end", "<string>&amp</string>"},
        {"a reference to character 0", "<string>&#0;</string>"},
        {"a reference to a surrogate", "<string>&#xD800;</string>"},
        {"a reference beyond Unicode", "<string>&#x110000;</string>"},
        {"invalid UTF-8", "<string>\xC3\x28</string>"},
        {"an overlong UTF-8 form", "<string>\xC0\xAF</string>"},
        {"an open comment", "<true/><!-- "},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(xml(c.body)) << c.what;

    // These are whole documents, not wrapped by xml(), because the fault lies in or around the
    // plist element itself. The last one defines an entity in its own DOCTYPE, and that document
    // is refused.
    for (const char* document : {
             "<dict/>",                        // no plist element
             "<plist><true/></plist><true/>",  // something after it
             "<plist><true/>",                 // never closed
             "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><string>&a;</string></plist>",
         })
        EXPECT_FALSE(readXMLPropertyList(bytesOf(document))) << document;
}

}  // namespace property_list_reader_tests
}  // namespace varnel
