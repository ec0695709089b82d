/*
 * Checks serviceLogLine, which turns a level and a message into a priority prefix in angle
 * brackets, the message and a newline. It also checks serviceLog, which writes such lines to a
 * file descriptor. Written through a pipe, the debug line is absent, while the info and error
 * lines arrive in order.
 */
#include "Platform/Service/ServiceLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

namespace varnel {
namespace service_log_tests {

TEST(ServiceLogTests, WritesOneLinePerEventWithThePriorityPrefix) {
    EXPECT_EQ(serviceLogLine(DiagnosticLevel::info, "leaving"), "<6>leaving\n");
    EXPECT_EQ(serviceLogLine(DiagnosticLevel::warning, "invalid message: session cancelled"),
              "<5>invalid message: session cancelled\n");
    EXPECT_EQ(serviceLogLine(DiagnosticLevel::error, "could not start: x"), "<3>could not start: x\n");
    // The prefixes are info 6, warning 5, error 3 and debug 7. An empty message still yields a
    // full line.
    EXPECT_EQ(serviceLogLine(DiagnosticLevel::debug, ""), "<7>\n");

    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe(pipe.data()), 0);
    const auto log = serviceLog(pipe[1]);
    log.debug("dropped below the minimum");
    log.info("every fan automatic (terminated)");
    log.error("the fan hardware cannot be opened");
    // Closing the write end lets the read loop reach end of file instead of blocking.
    close(pipe[1]);
    std::string text;
    std::array<char, 256> buffer{};
    for (ssize_t count; (count = read(pipe[0], buffer.data(), buffer.size())) > 0;)
        text.append(buffer.data(), static_cast<std::size_t>(count));
    close(pipe[0]);
    EXPECT_EQ(text, "<6>every fan automatic (terminated)\n<3>the fan hardware cannot be opened\n");
}

}  // namespace service_log_tests
}  // namespace varnel
