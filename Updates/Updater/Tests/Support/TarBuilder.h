/*
 * Builds gzip'd ustar archives in memory, one member at a time. add writes a 512-byte header from
 * a TarMember's fields exactly as given, cut to each field's width, then the data and zero padding
 * to a whole block. end appends the zero blocks, raw appends any bytes, and gzip compresses
 * everything as a single gzip member.
 */
#pragma once

// Gzip'd ustar archives made member by member, with any header field set by hand, for the tar
// reader's tests, its benchmark and its fuzzing corpus.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace varnel::testing {

/// One header and its data. `mode`, `size` and `type` as written; the checksum is computed unless
/// `checksum` is given.
struct TarMember {
    std::string name{};
    std::string data{};
    char type = '0';
    std::string mode = "0000644";
    std::string prefix{};
    std::string magic = std::string(
        "ustar\0"
        "00",
        8);
    // Empty gives the data's size as 11 octal digits.
    std::string size{};  // empty: the data's size in octal
    // Empty means the checksum is computed from the finished header.
    std::string checksum{};
    std::string linkName{};
};

class TarBuilder {
public:
    TarBuilder& add(const TarMember& member) {
        std::array<char, 512> header{};
        // Copies at most width bytes and adds no terminator; the rest of the field keeps the zeros
        // of the value-initialised header.
        auto put = [&](std::size_t offset, std::size_t width, const std::string& text) {
            std::memcpy(header.data() + offset, text.data(), std::min(width, text.size()));
        };
        auto octal = [](std::uint64_t value, int digits) {
            char text[32];
            // Zero-padded to digits: 420 with 6 digits gives "000644".
            std::snprintf(text, sizeof text, "%0*llo", digits, static_cast<unsigned long long>(value));
            return std::string(text);
        };
        put(0, 100, member.name);
        put(100, 8, member.mode);
        put(108, 8, "0000000");
        put(116, 8, "0000000");
        put(124, 12, member.size.empty() ? octal(member.data.size(), 11) : member.size);
        // A fixed modification time gives the same bytes for the same members.
        put(136, 12, "14000000000");
        header[156] = member.type;
        put(157, 100, member.linkName);
        put(257, 8, member.magic);
        put(345, 155, member.prefix);
        if (member.checksum.empty()) {
            // Sums the header with the checksum field counted as spaces, then writes six digits, a
            // NUL and a space, a form the reader's octal accepts.
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i < header.size(); ++i)
                sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
            put(148, 8, octal(sum, 6) + std::string(1, '\0') + " ");
        } else {
            put(148, 8, member.checksum);
        }
        bytes_.append(header.data(), header.size());
        bytes_ += member.data;
        // The same padding rule as the reader: 700 data bytes get 324 zeros.
        bytes_.append((512 - member.data.size() % 512) % 512, '\0');
        return *this;
    }
    TarBuilder& file(const std::string& name, const std::string& data, const std::string& mode = "0000644") {
        return add({.name = name, .data = data, .mode = mode});
    }
    TarBuilder& folder(const std::string& name) {
        return add({.name = name, .type = '5', .mode = "0000755"});
    }
    /// The two zero blocks and `padding` more zero bytes.
    TarBuilder& end(std::size_t padding = 0) {
        // 1024 bytes are the two zero blocks; padding adds more zeros after them.
        bytes_.append(1024 + padding, '\0');
        return *this;
    }
    TarBuilder& raw(const std::string& bytes) {
        bytes_ += bytes;
        return *this;
    }

    const std::string& tar() const { return bytes_; }
    std::vector<std::uint8_t> gzip() const { return gzipOf(bytes_); }

    static std::vector<std::uint8_t> gzipOf(const std::string& bytes, int level = 6) {
        z_stream stream{};
        deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // The buffer is sized from deflateBound plus spare bytes, so one Z_FINISH call can write
        // the whole gzip stream.
        std::vector<std::uint8_t> out(deflateBound(&stream, bytes.size()) + 64);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        // Keeps only the bytes deflate wrote.
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    }

private:
    std::string bytes_;
};

}  // namespace varnel::testing
