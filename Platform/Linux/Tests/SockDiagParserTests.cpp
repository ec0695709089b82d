/*
 * Tests the sock_diag reply parser, the TCP open count read from /proc/net/snmp, and the socket
 * inode read from a descriptor link. Datagram builds dump replies message by message: socket lays
 * out an inet_diag_msg, an unknown attribute and an optional, possibly shortened tcp_info. done,
 * error and raw add other messages, sequence sets the number stamped on the messages added after
 * it, and setLength corrupts a length. The bytes then go to parseInetDiagDatagram for whole dumps,
 * or to parseInetDiagAnswers for replies to numbered requests, and the tests check the sockets and
 * status reported.
 */
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Platform/Linux/SockDiagParser.h"

namespace varnel {
namespace sock_diag_parser_tests {

/// Builds a dump datagram message by message, as the kernel lays it out.
class Datagram {
public:
    /// A socket message; `infoLength` bytes of tcp_info follow when not 0.
    Datagram& socket(std::uint64_t cookie, std::uint32_t inode, std::uint64_t received, std::uint64_t acked,
                     std::size_t infoLength = sizeof(tcp_info), std::uint16_t flags = NLM_F_MULTI) {
        inet_diag_msg message{};
        message.idiag_family = AF_INET;
        message.idiag_state = 1;
        message.id.idiag_src[0] = htonl(0xC612'0001);  // 198.18.0.1
        message.id.idiag_dst[0] = htonl(0xC612'0002);
        message.id.idiag_sport = htons(40000);
        message.id.idiag_dport = htons(443);
        message.id.idiag_if = 3;
        // The 64-bit cookie is split into two 32-bit halves, low half first. 0x1'0000'0002 becomes
        // 2 then 1, and the parser must join them back.
        message.id.idiag_cookie[0] = static_cast<std::uint32_t>(cookie);
        message.id.idiag_cookie[1] = static_cast<std::uint32_t>(cookie >> 32);
        message.idiag_inode = inode;
        std::vector<std::byte> payload(sizeof message);
        std::memcpy(payload.data(), &message, sizeof message);
        // An attribute the reader does not know comes first.
        attribute(payload, INET_DIAG_MARK, std::vector<std::byte>(4, std::byte{0x5a}));
        // A nonzero infoLength below sizeof(tcp_info) copies only that many bytes, cutting off
        // every later field.
        if (infoLength != 0) {
            tcp_info info{};
            info.tcpi_bytes_received = received;
            info.tcpi_bytes_acked = acked;
            // Sent is acked + 100, so the first socket should report 3100 sent and 100
            // retransmitted.
            info.tcpi_bytes_sent = acked + 100;
            info.tcpi_bytes_retrans = 100;
            std::vector<std::byte> value(infoLength);
            std::memcpy(value.data(), &info, std::min(infoLength, sizeof info));
            attribute(payload, INET_DIAG_INFO, value);
        }
        // Flags default to NLM_F_MULTI as in a dump. Callers pass 0 to build a single reply to an
        // exact request.
        return raw(SOCK_DIAG_BY_FAMILY, flags, payload);
    }
    Datagram& done(std::uint16_t flags = NLM_F_MULTI) {
        // A 4-byte zero payload follows the header.
        return raw(NLMSG_DONE, flags, std::vector<std::byte>(4));
    }
    // error is the nlmsgerr error field: 0 for an acknowledgement, or a negative errno such as
    // -ENOENT.
    Datagram& error(int code = 0) {
        nlmsgerr message{};
        message.error = code;
        std::vector<std::byte> payload(sizeof message);
        std::memcpy(payload.data(), &message, sizeof message);
        return raw(NLMSG_ERROR, 0, payload);
    }
    /// The sequence number of the messages added next.
    Datagram& sequence(std::uint32_t number) {
        // Starts at 1 and stays until changed, so several messages can share one number.
        sequence_ = number;
        return *this;
    }
    // nlmsg_len counts header and payload, but the buffer grows to the aligned length. The
    // zero-filled padding makes the next message start aligned. The port id is 0.
    Datagram& raw(std::uint16_t type, std::uint16_t flags, const std::vector<std::byte>& payload) {
        const nlmsghdr header{static_cast<std::uint32_t>(sizeof(nlmsghdr) + payload.size()), type, flags,
                              sequence_, 0};
        const std::size_t at = bytes.size();
        bytes.resize(at + NLMSG_ALIGN(header.nlmsg_len));
        std::memcpy(bytes.data() + at, &header, sizeof header);
        std::memcpy(bytes.data() + at + sizeof header, payload.data(), payload.size());
        return *this;
    }
    /// Overwrites the length field of the message that starts at `offset`.
    Datagram& setLength(std::size_t offset, std::uint32_t length) {
        std::memcpy(bytes.data() + offset, &length, sizeof length);
        return *this;
    }

    // Public so tests can copy, cut, shift or retype the raw bytes.
    std::vector<std::byte> bytes;

private:
    std::uint32_t sequence_ = 1;

    // Like raw, but for an rtattr inside the payload: rta_len excludes the padding, and the
    // payload grows to the aligned size.
    static void attribute(std::vector<std::byte>& payload, std::uint16_t type,
                          const std::vector<std::byte>& value) {
        const rtattr header{static_cast<unsigned short>(sizeof(rtattr) + value.size()), type};
        const std::size_t at = payload.size();
        payload.resize(at + NLMSG_ALIGN(header.rta_len));
        std::memcpy(payload.data() + at, &header, sizeof header);
        std::memcpy(payload.data() + at + sizeof header, value.data(), value.size());
    }
};

// The datagram is copied one byte past an aligned address, so the parser must read its fields
// without relying on alignment.
TEST(SockDiagParserTests, ReadsSocketsWithTheirCountersFromAnUnalignedDatagram) {
    Datagram datagram;
    datagram.socket(0x1'0000'0002, 555, 4000, 3000).socket(7, 0, 10, 20).done();
    // The same bytes one byte past an aligned address.
    std::vector<std::byte> shifted(datagram.bytes.size() + 1);
    std::memcpy(shifted.data() + 1, datagram.bytes.data(), datagram.bytes.size());

    std::vector<InetDiagSocket> sockets;
    // subspan(1) skips the leading pad byte, leaving exactly the datagram's bytes.
    EXPECT_EQ(parseInetDiagDatagram(std::span(shifted).subspan(1), sockets), InetDiagDumpStatus::done);
    ASSERT_EQ(sockets.size(), 2U);
    // The two cookie halves come back joined into 64 bits.
    EXPECT_EQ(sockets[0].cookie, 0x1'0000'0002U);
    EXPECT_EQ(sockets[0].inode, 555U);
    EXPECT_EQ(sockets[0].bytesReceived, 4000U);
    EXPECT_EQ(sockets[0].bytesAcked, 3000U);
    EXPECT_EQ(sockets[0].bytesSent, 3100U);
    EXPECT_EQ(sockets[0].bytesRetransmitted, 100U);
    EXPECT_EQ(sockets[0].family, AF_INET);
    EXPECT_EQ(sockets[0].interfaceIndex, 3U);
    // Addresses stay in network byte order, so the first four bytes read 198, 18, 0, 1.
    EXPECT_EQ((std::array<std::uint8_t, 4>{sockets[0].local[0], sockets[0].local[1], sockets[0].local[2],
                                           sockets[0].local[3]}),
              (std::array<std::uint8_t, 4>{198, 18, 0, 1}));
    EXPECT_EQ(sockets[0].remote[3], 2);
    EXPECT_EQ(sockets[0].localPort, 40000);
    EXPECT_EQ(sockets[0].remotePort, 443);
    // An inode of 0 is kept as 0; the socket is not dropped.
    EXPECT_EQ(sockets[1].inode, 0U);
    EXPECT_EQ(sockets[1].bytesAcked, 20U);
}

TEST(SockDiagParserTests, ReadsAnswersToTheOlderTCPRequestAndSkipsMessagesOfOtherTypes) {
    Datagram datagram;
    datagram.socket(1, 11, 10, 20).socket(2, 12, 10, 20).socket(3, 13, 10, 20).done();
    // The first as an answer to TCPDIAG_GETSOCK, the second of a type the reader does not know.
    const auto retype = [&](std::size_t offset, std::uint16_t type) {
        std::memcpy(datagram.bytes.data() + offset + offsetof(nlmsghdr, nlmsg_type), &type, sizeof type);
    };
    // The first message's length locates the second message at the next aligned offset.
    std::uint32_t length = 0;
    std::memcpy(&length, datagram.bytes.data(), sizeof length);
    // A reply typed TCPDIAG_GETSOCK is read like SOCK_DIAG_BY_FAMILY.
    retype(0, TCPDIAG_GETSOCK);
    retype(NLMSG_ALIGN(length), TCPDIAG_GETSOCK + 3);
    std::vector<InetDiagSocket> sockets;
    EXPECT_EQ(parseInetDiagDatagram(datagram.bytes, sockets), InetDiagDumpStatus::done);
    // The message retyped to an unknown type is skipped, leaving inodes 11 and 13.
    ASSERT_EQ(sockets.size(), 2U);
    EXPECT_EQ(sockets[0].inode, 11U);
    EXPECT_EQ(sockets[1].inode, 13U);
}

TEST(SockDiagParserTests, CountersAreAbsentWhenTheInfoIsMissingOrTooShort) {
    Datagram datagram;
    // Without INET_DIAG_INFO both counters are absent. Cut just before tcpi_bytes_received, bytes
    // acked still reads 20 because it lies earlier in tcp_info. Eight bytes more include bytes
    // received but not bytes sent.
    datagram.socket(1, 1, 10, 20, 0)
        .socket(2, 2, 10, 20, offsetof(tcp_info, tcpi_bytes_received))
        .socket(3, 3, 10, 20, offsetof(tcp_info, tcpi_bytes_received) + 8);
    std::vector<InetDiagSocket> sockets;
    // No NLMSG_DONE, so more replies are expected.
    EXPECT_EQ(parseInetDiagDatagram(datagram.bytes, sockets), InetDiagDumpStatus::more);
    ASSERT_EQ(sockets.size(), 3U);
    EXPECT_EQ(sockets[0].bytesReceived, std::nullopt);
    EXPECT_EQ(sockets[0].bytesAcked, std::nullopt);
    EXPECT_EQ(sockets[1].bytesReceived, std::nullopt);
    EXPECT_EQ(sockets[1].bytesAcked, 20U);
    EXPECT_EQ(sockets[2].bytesReceived, 10U);
    EXPECT_EQ(sockets[2].bytesSent, std::nullopt);
}

TEST(SockDiagParserTests, EndsOnErrorsInterruptionsAndMalformedLengths) {
    struct Case {
        const char* name;
        Datagram datagram;
        InetDiagDumpStatus expected;
        std::size_t sockets;
    };
    // The size of one socket message, which is also the offset of the second message.
    const std::size_t socketMessage = Datagram().socket(1, 1, 0, 0).bytes.size();
    std::vector<Case> cases;
    cases.push_back(
        {"error", std::move(Datagram().socket(1, 1, 0, 0).error()), InetDiagDumpStatus::failed, 1});
    cases.push_back(
        {"interrupted",
         std::move(Datagram().socket(1, 1, 0, 0, sizeof(tcp_info), NLM_F_MULTI | NLM_F_DUMP_INTR).done()),
         InetDiagDumpStatus::interrupted, 1});
    cases.push_back(
        {"length past the end",
         std::move(Datagram().socket(1, 1, 0, 0).socket(2, 2, 0, 0).setLength(socketMessage, 100'000)),
         InetDiagDumpStatus::failed, 1});
    // A length of 8, below the 16-byte header, fails before any socket is read.
    cases.push_back({"length below the header", std::move(Datagram().socket(1, 1, 0, 0).setLength(0, 8)),
                     InetDiagDumpStatus::failed, 0});
    // An 8-byte payload is too short for an inet_diag_msg and is skipped without failing the dump.
    cases.push_back({"record too short: skipped",
                     std::move(Datagram()
                                   .raw(SOCK_DIAG_BY_FAMILY, NLM_F_MULTI, std::vector<std::byte>(8))
                                   .socket(2, 2, 0, 0)
                                   .done()),
                     InetDiagDumpStatus::done, 1});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<InetDiagSocket> sockets;
        EXPECT_EQ(parseInetDiagDatagram(c.datagram.bytes, sockets), c.expected);
        EXPECT_EQ(sockets.size(), c.sockets);
    }

    // A truncated datagram (a header cut short) fails too.
    Datagram whole;
    // The first 10 bytes are less than one header.
    whole.socket(1, 1, 0, 0);
    std::vector<InetDiagSocket> sockets;
    EXPECT_EQ(parseInetDiagDatagram(std::span(whole.bytes).first(10), sockets), InetDiagDumpStatus::failed);
    // An empty datagram ends nothing, so more replies are expected.
    EXPECT_EQ(parseInetDiagDatagram({}, sockets), InetDiagDumpStatus::more);
}

// parseInetDiagAnswers with first number 7 and count 3 accepts replies numbered 7, 8 and 9.
// answered counts replies in that range, gone counts those ending with -ENOENT or -ESTALE, and any
// other error or a malformed datagram sets failed.
TEST(SockDiagParserTests, AnswersToExactRequestsCountSocketsAndEndedOnesAndFailOnOtherErrors) {
    struct Case {
        const char* name;
        Datagram datagram;
        std::size_t answered;
        std::size_t gone;
        bool failed;
        std::size_t sockets;
    };
    std::vector<Case> cases;
    // Requests 7 to 9 asked about; 6 and 10 belong to other exchanges.
    cases.push_back({"sockets and ended ones",
                     std::move(Datagram()
                                   .sequence(7)
                                   .socket(1, 11, 10, 20, sizeof(tcp_info), 0)
                                   .sequence(8)
                                   .error(-ENOENT)
                                   .sequence(9)
                                   .error(-ESTALE)),
                     3, 2, false, 1});
    // Replies numbered 6 and 10 fall outside the range and are skipped, even the -EINVAL one.
    cases.push_back({"other exchanges skipped",
                     std::move(Datagram()
                                   .sequence(6)
                                   .socket(1, 11, 10, 20, sizeof(tcp_info), 0)
                                   .sequence(10)
                                   .error(-EINVAL)
                                   .sequence(9)
                                   .socket(2, 12, 10, 20, sizeof(tcp_info), 0)),
                     1, 0, false, 1});
    // -EINVAL in range counts as answered but fails.
    cases.push_back({"another error", std::move(Datagram().sequence(8).error(-EINVAL)), 1, 0, true, 0});
    // A 4-byte payload cannot hold nlmsgerr, so it fails without counting as an answer.
    cases.push_back({"error too short",
                     std::move(Datagram().sequence(8).raw(NLMSG_ERROR, 0, std::vector<std::byte>(4))), 0, 0,
                     true, 0});
    // The length runs past the datagram, so nothing is counted or kept.
    cases.push_back({"malformed",
                     std::move(Datagram().sequence(7).socket(1, 11, 10, 20).setLength(0, 100'000)), 0, 0,
                     true, 0});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<InetDiagSocket> sockets;
        const InetDiagAnswers answers = parseInetDiagAnswers(c.datagram.bytes, 7, 3, sockets);
        EXPECT_EQ(answers.answered, c.answered);
        EXPECT_EQ(answers.gone, c.gone);
        EXPECT_EQ(answers.failed, c.failed);
        EXPECT_EQ(sockets.size(), c.sockets);
    }
    // Numbers wrap around.
    std::vector<InetDiagSocket> sockets;
    // From 0xFFFF'FFFF a count of 2 covers 0xFFFF'FFFF and 0. Only the reply numbered 0 counts;
    // 0xFFFF'FFFE lies before the range.
    Datagram wrapped;
    wrapped.sequence(0).error(-ENOENT).sequence(0xFFFF'FFFE).error(-ENOENT);
    EXPECT_EQ(parseInetDiagAnswers(wrapped.bytes, 0xFFFF'FFFF, 2, sockets).answered, 1U);
}

// Finds the Tcp title row and the value row after it, matches ActiveOpens and PassiveOpens by
// column name, and adds them: 14425 + 14059 = 28484.
TEST(SockDiagParserTests, TCPOpenCountAddsActiveAndPassiveOpens) {
    const std::string_view snmp =
        "Ip: Forwarding DefaultTTL InReceives\n"
        "Ip: 1 64 286894\n"
        "Tcp: RtoAlgorithm RtoMin RtoMax MaxConn ActiveOpens PassiveOpens AttemptFails\n"
        "Tcp: 1 200 120000 -1 14425 14059 126\n"
        "Udp: InDatagrams NoPorts\n"
        "Udp: 5 6\n";
    EXPECT_EQ(tcpOpenCount(snmp), 14425U + 14059U);
    // These fail: no value row, too few values, a non-number, a missing column, or the columns
    // under another section.
    for (const std::string_view broken : {
             std::string_view("Tcp: ActiveOpens PassiveOpens\n"),
             std::string_view("Tcp: ActiveOpens PassiveOpens\nTcp: 1\n"),
             std::string_view("Tcp: ActiveOpens PassiveOpens\nTcp: 1 x\n"),
             std::string_view("Tcp: ActiveOpens\nTcp: 1\n"),
             std::string_view("Udp: ActiveOpens PassiveOpens\nUdp: 1 2\n"),
             std::string_view(""),
         }) {
        EXPECT_EQ(tcpOpenCount(broken), std::nullopt) << broken;
    }
    // Columns may come in any order, and the value row may end without a newline.
    EXPECT_EQ(tcpOpenCount("Tcp: PassiveOpens ActiveOpens\nTcp: 3 4"), 7U) << "without the last newline";
}

TEST(SockDiagParserTests, SocketInodeOfLink) {
    // Only the exact form socket:[digits] gives an inode.
    EXPECT_EQ(socketInodeOfLink("socket:[12345]"), 12345U);
    EXPECT_EQ(socketInodeOfLink("socket:[0]"), 0U);
    // Empty brackets, non-digits, an unclosed bracket, a sign, other link kinds and a value beyond
    // 64 bits all give nothing.
    for (const std::string_view other : {"socket:[]", "socket:[12a]", "socket:[12", "pipe:[12]", "/dev/null",
                                         "socket:[-1]", "socket:[99999999999999999999999]", ""}) {
        EXPECT_EQ(socketInodeOfLink(other), std::nullopt) << other;
    }
}

}  // namespace sock_diag_parser_tests
}  // namespace varnel
