#include "Foundation/PropertyListReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/PropertyListBudget.h"

// The binary form, as its writers lay it out:
//   "bplist00", then the objects, then the offset table (one big-endian offset of `offsetBytes`
//   bytes per object), then a 32-byte trailer: 6 unused bytes, `offsetBytes`, `referenceBytes`,
//   and big-endian 64-bit object count, top object number and offset table offset.
// Each object starts with a marker byte: its kind in the high four bits, and in the low four bits
// a size or, for variable-length kinds, a count (15: the count follows as an integer object).
//   0x08 false, 0x09 true
//   0x1n integer of 2^n bytes, n = 0…4 (1, 2 and 4 bytes unsigned; 8 and 16 bytes signed)
//   0x22 real of 4 bytes, 0x23 real of 8 bytes
//   0x33 date: 8-byte real, seconds since 2001-01-01 00:00 UTC
//   0x4n data of n bytes, 0x5n ASCII text of n bytes, 0x6n UTF-16 (big-endian) text of n units
//   0x8n reference (UID) of n + 1 bytes
//   0xAn array of n object numbers, each of `referenceBytes` bytes
//   0xDn dictionary of n key numbers, then n value numbers
// Objects lie between the header and the offset table; object numbers index the offset table.

namespace varnel {

namespace {

constexpr std::string_view binaryMagic = "bplist00";
constexpr std::size_t headerBytes = 8;
constexpr std::size_t trailerBytes = 32;
/// Seconds from 1970-01-01 to 2001-01-01 (UTC), the start the binary form counts dates from.
constexpr double secondsFrom1970To2001 = 978'307'200.0;

std::uint64_t bigEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

bool isASCII(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte < 0x80; });
}

class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<DefaultsValue> read() {
        if (!readTrailer()) return std::nullopt;
        open_.assign(objectCount_, false);
        return value(top_, 0);
    }

private:
    // The start of an object's content: its marker, and its count for the variable-length kinds.
    struct Object {
        std::uint8_t kind = 0;
        std::uint8_t info = 0;
        std::size_t position = 0;
    };

    bool readTrailer() {
        if (bytes_.size() < headerBytes + trailerBytes ||
            std::memcmp(bytes_.data(), binaryMagic.data(), headerBytes) != 0)
            return false;
        const std::size_t trailer = bytes_.size() - trailerBytes;
        const std::uint8_t* t = bytes_.data() + trailer;
        offsetBytes_ = t[6];
        referenceBytes_ = t[7];
        objectCount_ = bigEndian(t + 8, 8);
        top_ = bigEndian(t + 16, 8);
        const std::uint64_t tableOffset = bigEndian(t + 24, 8);
        if (offsetBytes_ < 1 || offsetBytes_ > 8 || referenceBytes_ < 1 || referenceBytes_ > 8) return false;
        // At least one object byte before the table, and the whole table before the trailer.
        if (tableOffset <= headerBytes || tableOffset > trailer) return false;
        objectsEnd_ = static_cast<std::size_t>(tableOffset);
        if (objectCount_ == 0 || objectCount_ > (trailer - objectsEnd_) / offsetBytes_) return false;
        return top_ < objectCount_;
    }

    /// Whether `count` bytes from `position` lie within the objects.
    bool fits(std::size_t position, std::uint64_t count) const {
        return position <= objectsEnd_ && count <= objectsEnd_ - position;
    }

    /// Whether `count` items of `size` bytes each from `position` lie within the objects.
    bool fits(std::size_t position, std::uint64_t count, std::size_t size) const {
        return position <= objectsEnd_ && count <= (objectsEnd_ - position) / size;
    }

    std::optional<Object> object(std::uint64_t number) const {
        if (number >= objectCount_) return std::nullopt;
        const std::size_t entry = objectsEnd_ + static_cast<std::size_t>(number) * offsetBytes_;
        const std::uint64_t offset = bigEndian(bytes_.data() + entry, offsetBytes_);
        if (offset < headerBytes || offset >= objectsEnd_) return std::nullopt;
        const std::uint8_t marker = bytes_[static_cast<std::size_t>(offset)];
        return Object{static_cast<std::uint8_t>(marker >> 4), static_cast<std::uint8_t>(marker & 0x0F),
                      static_cast<std::size_t>(offset) + 1};
    }

    /// The count of a variable-length object, moving `object.position` past it.
    std::optional<std::uint64_t> count(Object& object) const {
        if (object.info != 0x0F) return object.info;
        if (!fits(object.position, 1)) return std::nullopt;
        const std::uint8_t marker = bytes_[object.position];
        if (marker >> 4 != 0x1 || (marker & 0x0F) > 3) return std::nullopt;
        const std::size_t size = std::size_t{1} << (marker & 0x0F);
        if (!fits(object.position + 1, size)) return std::nullopt;
        const std::uint64_t value = bigEndian(bytes_.data() + object.position + 1, size);
        object.position += 1 + size;
        return value;
    }

    std::uint64_t reference(std::size_t position) const {
        return bigEndian(bytes_.data() + position, referenceBytes_);
    }

    std::optional<DefaultsValue> value(std::uint64_t number, std::size_t depth) {
        std::optional<Object> found = object(number);
        if (!found || !budget_.takeValues()) return std::nullopt;
        Object& o = *found;
        switch (o.kind) {
            case 0x0:
                if (o.info == 0x8) return DefaultsValue(false);
                if (o.info == 0x9) return DefaultsValue(true);
                return std::nullopt;
            case 0x1:
                return integer(o);
            case 0x2:
                return real(o);
            case 0x3: {
                if (o.info != 0x3) return std::nullopt;
                std::optional<DefaultsValue> seconds = real(o);
                if (!seconds) return std::nullopt;
                return DefaultsValue(*seconds->as<double>() + secondsFrom1970To2001);
            }
            case 0x4: {
                const std::optional<std::uint64_t> size = count(o);
                if (!size || !fits(o.position, *size) || !budget_.takeBytes(*size)) return std::nullopt;
                const std::uint8_t* start = bytes_.data() + o.position;
                return DefaultsValue(DefaultsData{std::vector<std::uint8_t>(start, start + *size)});
            }
            case 0x5:
            case 0x6: {
                std::optional<std::string> content = text(o);
                if (!content) return std::nullopt;
                return DefaultsValue(std::move(*content));
            }
            case 0x8: {
                const std::size_t size = o.info + std::size_t{1};
                if (size > 8 || !fits(o.position, size)) return std::nullopt;
                const std::uint64_t uid = bigEndian(bytes_.data() + o.position, size);
                if (uid > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
                    !budget_.takeValues(2) || !budget_.takeBytes(propertyListUIDKey.size()))
                    return std::nullopt;
                return uidValue(static_cast<std::int64_t>(uid));
            }
            case 0xA:
            case 0xD:
                return container(number, o, depth);
            default:
                return std::nullopt;
        }
    }

    std::optional<DefaultsValue> integer(const Object& o) const {
        if (o.info > 4) return std::nullopt;
        const std::size_t size = std::size_t{1} << o.info;
        if (!fits(o.position, size)) return std::nullopt;
        const std::uint8_t* bytes = bytes_.data() + o.position;
        if (size < 8) return DefaultsValue(static_cast<std::int64_t>(bigEndian(bytes, size)));
        if (size == 8) return DefaultsValue(static_cast<std::int64_t>(bigEndian(bytes, 8)));
        // 16 bytes, signed: what fits 64 bits, or an unsigned 64-bit number above the signed range.
        const std::uint64_t high = bigEndian(bytes, 8);
        const std::uint64_t low = bigEndian(bytes + 8, 8);
        if (high == 0) return unsignedIntegerValue(low);
        if (high == std::numeric_limits<std::uint64_t>::max() && (low >> 63) != 0)
            return DefaultsValue(static_cast<std::int64_t>(low));
        return std::nullopt;
    }

    std::optional<DefaultsValue> real(const Object& o) const {
        if (o.info == 0x2 && fits(o.position, 4)) {
            const auto bits = static_cast<std::uint32_t>(bigEndian(bytes_.data() + o.position, 4));
            return DefaultsValue(static_cast<double>(std::bit_cast<float>(bits)));
        }
        if (o.info == 0x3 && fits(o.position, 8))
            return DefaultsValue(std::bit_cast<double>(bigEndian(bytes_.data() + o.position, 8)));
        return std::nullopt;
    }

    /// The content of an ASCII (0x5) or UTF-16 (0x6) text object, as UTF-8.
    std::optional<std::string> text(Object& o) {
        const std::optional<std::uint64_t> units = count(o);
        if (!units) return std::nullopt;
        if (o.kind == 0x5) {
            if (!fits(o.position, *units) || !budget_.takeBytes(*units)) return std::nullopt;
            const std::span<const std::uint8_t> content = bytes_.subspan(o.position, *units);
            if (!isASCII(content)) return std::nullopt;
            return std::string(content.begin(), content.end());
        }
        // Each unit gives at most 3 bytes of UTF-8 (a surrogate pair, 2 units, gives 4).
        if (!fits(o.position, *units, 2) || !budget_.takeBytes(*units * 3)) return std::nullopt;
        const std::uint8_t* p = bytes_.data() + o.position;
        const std::uint8_t* end = p + *units * 2;
        std::string result;
        result.reserve(static_cast<std::size_t>(*units));
        while (p != end) {
            char32_t unit = static_cast<char32_t>(p[0] << 8 | p[1]);
            p += 2;
            if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (p == end) return std::nullopt;
                const auto low = static_cast<char32_t>(p[0] << 8 | p[1]);
                if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
                p += 2;
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUTF8(result, unit);
        }
        return result;
    }

    /// The text of object `number`, which must be a text object (as a dictionary key must be).
    std::optional<std::string> key(std::uint64_t number) {
        std::optional<Object> o = object(number);
        if (!o || (o->kind != 0x5 && o->kind != 0x6) || !budget_.takeValues()) return std::nullopt;
        return text(*o);
    }

    std::optional<DefaultsValue> container(std::uint64_t number, Object& o, std::size_t depth) {
        const bool isDictionary = o.kind == 0xD;
        const std::optional<std::uint64_t> size = count(o);
        if (!size || depth >= PropertyListLimits::depth || open_[number]) return std::nullopt;
        if (*size > std::numeric_limits<std::uint64_t>::max() / 2) return std::nullopt;
        if (!fits(o.position, isDictionary ? *size * 2 : *size, referenceBytes_)) return std::nullopt;
        open_[number] = true;
        std::optional<DefaultsValue> result =
            isDictionary ? dictionary(o.position, *size, depth) : array(o.position, *size, depth);
        open_[number] = false;
        return result;
    }

    std::optional<DefaultsValue> array(std::size_t position, std::uint64_t size, std::size_t depth) {
        DefaultsArray elements;
        elements.reserve(static_cast<std::size_t>(size));
        for (std::uint64_t i = 0; i < size; ++i) {
            std::optional<DefaultsValue> element = value(reference(position), depth + 1);
            if (!element) return std::nullopt;
            elements.push_back(std::move(*element));
            position += referenceBytes_;
        }
        return DefaultsValue(std::move(elements));
    }

    std::optional<DefaultsValue> dictionary(std::size_t position, std::uint64_t size, std::size_t depth) {
        DefaultsDictionary members;
        const std::size_t values = position + static_cast<std::size_t>(size) * referenceBytes_;
        for (std::uint64_t i = 0; i < size; ++i) {
            const std::size_t offset = static_cast<std::size_t>(i) * referenceBytes_;
            std::optional<std::string> name = key(reference(position + offset));
            std::optional<DefaultsValue> member =
                name ? value(reference(values + offset), depth + 1) : std::nullopt;
            if (!member || !members.emplace(std::move(*name), std::move(*member)).second) return std::nullopt;
        }
        return std::optional<DefaultsValue>(std::in_place, std::move(members));
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offsetBytes_ = 0;
    std::size_t referenceBytes_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t top_ = 0;
    /// Where the objects end: the offset table's offset.
    std::size_t objectsEnd_ = 0;
    /// The containers being read, by object number: one met again is a cycle.
    std::vector<bool> open_;
    PropertyListBudget budget_;
};

}  // namespace

std::optional<DefaultsValue> readPropertyList(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= binaryMagic.size() &&
        std::memcmp(bytes.data(), binaryMagic.data(), binaryMagic.size()) == 0)
        return readBinaryPropertyList(bytes);
    return readXMLPropertyList(bytes);
}

std::optional<DefaultsValue> readBinaryPropertyList(std::span<const std::uint8_t> bytes) {
    return BinaryReader(bytes).read();
}

}  // namespace varnel
