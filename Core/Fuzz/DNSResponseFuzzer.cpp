// libFuzzer entry for the DNS response parser. The first byte of an input picks the question
// ("whoami.test" of type A, AAAA or TXT of class chaos) and where a lone name is read; the rest is
// the response to the query with id 0xBEEF. Whatever it reads, the parser must stay inside the
// bytes (the sanitizers check every access), end, and give only public addresses in the system's
// standard notation.
#include <arpa/inet.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "Core/Network/DNSMessage.h"

namespace {

using varnel::DNSMessage::Question;
using varnel::DNSMessage::RecordClass;
using varnel::DNSMessage::RecordType;

const std::array<Question, 3> questions = {
    Question{"whoami.test", RecordType::a, RecordClass::internet},
    Question{"whoami.test", RecordType::aaaa, RecordClass::internet},
    Question{"whoami.test", RecordType::txt, RecordClass::chaos},
};
constexpr std::uint16_t queryID = 0xBEEF;

bool isPublicText(const std::string& text) {
    std::array<std::uint8_t, 4> ipv4{};
    std::array<std::uint8_t, 16> ipv6{};
    if (inet_pton(AF_INET, text.c_str(), ipv4.data()) == 1) return varnel::DNSMessage::isPublicAddress(ipv4);
    if (inet_pton(AF_INET6, text.c_str(), ipv6.data()) == 1) return varnel::DNSMessage::isPublicAddress(ipv6);
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> response(data + 1, size - 1);
    const auto result = varnel::DNSMessage::address(response, queryID, questions[data[0] % questions.size()]);
    if (result) {
        const auto again = varnel::DNSMessage::validatedAddress(*result);
        if (!again || *again != *result || !isPublicText(*result)) __builtin_trap();
    }
    (void)varnel::DNSMessage::readName(response, data[0] / questions.size());
    return 0;
}
