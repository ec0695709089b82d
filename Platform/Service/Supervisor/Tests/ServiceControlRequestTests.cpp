/*
 * Tests the wire form of the supervisor's control socket. fromMessage accepts only a tree whose
 * keys are exactly command and service, with a known command spelled exactly and a non-empty
 * string service, and toMessage gives the same tree back. The reply builders each make a tree with
 * one key. supervisorApproveCommand and supervisorStatus are the application's side: they read an
 * optional reply, and anything they do not expect becomes nullopt or unknown.
 */
#include "Platform/Service/Supervisor/ServiceControlRequest.h"
#include "Platform/Service/Supervisor/SupervisorHelperRegistration.h"

#include <gtest/gtest.h>

namespace varnel {
namespace service_control_request_tests {

MessageTree request(MessageTree command, MessageTree service) {
    return MessageTree().appending("command", std::move(command)).appending("service", std::move(service));
}

// Each of the four commands must decode to its enum value and encode back to the very tree it came
// from.
TEST(ServiceControlRequestTests, DecodesTheFourCommandsAndEncodesThemBack) {
    const struct {
        const char* text;
        ServiceControlCommand command;
    } cases[] = {{"status", ServiceControlCommand::status},
                 {"register", ServiceControlCommand::register_},
                 {"unregister", ServiceControlCommand::unregister},
                 {"approveCommand", ServiceControlCommand::approveCommand}};
    for (const auto& c : cases) {
        // Names the command in any failure message, since one loop runs every case.
        SCOPED_TRACE(c.text);
        const auto tree =
            request(MessageTree::string(c.text), MessageTree::string("com.ostrand.VarnelZuvuz.helper"));
        const auto decoded = ServiceControlRequest::fromMessage(tree);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, (ServiceControlRequest{c.command, "com.ostrand.VarnelZuvuz.helper"}));
        EXPECT_EQ(decoded->toMessage(), tree);
    }
    // Keys in the other order are the same request.
    const auto reversed = MessageTree()
                              .appending("service", MessageTree::string("x"))
                              .appending("command", MessageTree::string("status"));
    // Decoding does not depend on key order, even though encoding always writes command first.
    EXPECT_EQ(ServiceControlRequest::fromMessage(reversed),
              (ServiceControlRequest{ServiceControlCommand::status, "x"}));
}

// Each case is one step away from a valid request. An extra key ("pid") shows that the key set
// must be exact. "approve" shows that only the four listed spellings count, and "Status" shows
// that matching is case-sensitive.
TEST(ServiceControlRequestTests, RefusesEveryOtherTree) {
    const struct {
        const char* name;
        MessageTree tree;
    } cases[] = {
        {"an extra key", request(MessageTree::string("status"), MessageTree::string("x"))
                             .appending("pid", MessageTree::unsignedInteger(1))},
        {"no service", MessageTree().appending("command", MessageTree::string("status"))},
        {"no command", MessageTree().appending("service", MessageTree::string("x"))},
        {"an unknown command", request(MessageTree::string("approve"), MessageTree::string("x"))},
        {"a command of another case", request(MessageTree::string("Status"), MessageTree::string("x"))},
        {"a number for a command", request(MessageTree::unsignedInteger(0), MessageTree::string("x"))},
        {"a number for a service", request(MessageTree::string("status"), MessageTree::unsignedInteger(1))},
        {"an empty service", request(MessageTree::string("status"), MessageTree::string(""))},
        {"an array", MessageTree::array({MessageTree::string("status")})},
        {"a string", MessageTree::string("status")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty service string is refused like a missing one.
        EXPECT_FALSE(ServiceControlRequest::fromMessage(c.tree).has_value());
    }
}

// Fixes the numbers on the wire: requiresApproval is 2, denied is 4, and deniedByRoot is error 11.
// The ok reply carries an empty tree as its value.
TEST(ServiceControlRequestTests, AnswersHaveOneKeyEach) {
    EXPECT_EQ(serviceStatusReply(ServiceStatus::requiresApproval),
              MessageTree().appending("status", MessageTree::unsignedInteger(2)));
    // Root's refusal is a number of its own, after the ones older readers know.
    EXPECT_EQ(serviceStatusReply(ServiceStatus::denied),
              MessageTree().appending("status", MessageTree::unsignedInteger(4)));
    EXPECT_EQ(serviceOkReply(), MessageTree().appending("ok", MessageTree()));
    EXPECT_EQ(serviceErrorReply(ServiceControlError::deniedByRoot),
              MessageTree().appending("error", MessageTree::unsignedInteger(11)));
    const MessageTree command =
        serviceApproveCommandReply({"/usr/libexec/varnel/varnel-services", "approve", "x"});
    EXPECT_EQ(command, MessageTree().appending("approve",
                                               MessageTree::array({
                                                   MessageTree::string("/usr/libexec/varnel/varnel-services"),
                                                   MessageTree::string("approve"),
                                                   MessageTree::string("x"),
                                               })));
    // The application takes root's command only as a list of words, none empty.
    EXPECT_EQ(supervisorApproveCommand(command),
              (std::vector<std::string>{"/usr/libexec/varnel/varnel-services", "approve", "x"}));
    // The approve command is refused in each of these forms: no reply, an error reply, an empty
    // list, a list holding an empty word, and one string instead of a list of words.
    for (const std::optional<MessageTree>& other :
         {std::optional<MessageTree>(), std::optional(serviceErrorReply(ServiceControlError::notFound)),
          std::optional(serviceApproveCommandReply({})), std::optional(serviceApproveCommandReply({"a", ""})),
          std::optional(
              MessageTree().appending("approve", MessageTree::string("varnel-services approve x")))})
        EXPECT_EQ(supervisorApproveCommand(other), std::nullopt);
}

// Statuses 0 to 4 map one to one. Any larger number, up to UINT64_MAX, is read as
// requiresApproval, so a status added later makes the application wait rather than fail. No reply,
// an error, or a status that is not a number gives unknown.
TEST(ServiceControlRequestTests, TheApplicationReadsEachStatusAndTakesANewerOneForAWait) {
    const auto reply = [](std::uint64_t number) {
        return std::optional(MessageTree().appending("status", MessageTree::unsignedInteger(number)));
    };
    const struct {
        const char* name;
        std::optional<MessageTree> answer;
        HelperServiceStatus status;
    } cases[] = {
        {"not registered", reply(0), HelperServiceStatus::notRegistered},
        {"enabled", reply(1), HelperServiceStatus::enabled},
        {"waiting for root", reply(2), HelperServiceStatus::requiresApproval},
        {"no such service", reply(3), HelperServiceStatus::notFound},
        {"refused by root", reply(4), HelperServiceStatus::denied},
        {"a status added later", reply(5), HelperServiceStatus::requiresApproval},
        {"a far later one", reply(UINT64_MAX), HelperServiceStatus::requiresApproval},
        {"no answer", std::nullopt, HelperServiceStatus::unknown},
        {"an error", serviceErrorReply(ServiceControlError::notFound), HelperServiceStatus::unknown},
        {"a status that is no number", MessageTree().appending("status", MessageTree::string("denied")),
         HelperServiceStatus::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(supervisorStatus(c.answer), c.status);
    }
}

}  // namespace service_control_request_tests
}  // namespace varnel
