/*
 * Tests the diagnostics layer at four points. One is a single prefixed line written to a file
 * descriptor. Another is a Diagnostics value that drops messages below its minimum level and
 * forwards the rest to a sink. A third is a recorder that collects lines from copies and threads.
 * The last is a repeat filter that stays silent when a source says the same thing twice in a row.
 * The Pipe helper captures what goes to a descriptor, so a test can compare the whole text once
 * the write end is closed.
 */
#include "Foundation/Diagnostics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace varnel {
namespace diagnostics_tests {

/// What was written to a pipe's write end by the time it is closed.
class Pipe {
public:
    // pipe() fills fds_[0] with the read end and fds_[1] with the write end.
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe() {
        closeWriting();
        ::close(fds_[0]);
    }
    int writing() const { return fds_[1]; }
    // Setting the end to -1 after closing lets drain and then the destructor both call this
    // without closing a descriptor twice.
    void closeWriting() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }
    std::string drain() {
        // With the write end closed, read returns 0 once the buffered bytes are consumed instead
        // of blocking. Everything must already be written, and it must fit in the pipe's buffer,
        // because the writes happen on this same thread.
        closeWriting();
        std::string text;
        char buffer[256];
        // Stops at end of file (0) or on an error (-1).
        for (ssize_t got; (got = ::read(fds_[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

private:
    int fds_[2] = {-1, -1};
};

TEST(Diagnostics, OneLineInOneWrite) {
    Pipe pipe;
    // The text gets the "Varnel: " prefix and a newline, and the non-ASCII bytes are kept
    // unchanged.
    EXPECT_TRUE(writeDiagnostic(pipe.writing(), "héllo"));
    EXPECT_EQ(pipe.drain(), "Varnel: héllo\n");
    // An invalid descriptor is reported through the return value.
    EXPECT_FALSE(writeDiagnostic(-1, "to nowhere"));
}

TEST(Diagnostics, DescriptorWritesThePrefixAtEveryLevelFromTheMinimumOn) {
    Pipe pipe;
    // With the minimum at info, the debug line that follows is not written.
    const Diagnostics diagnostics = Diagnostics::descriptor(pipe.writing(), DiagnosticLevel::info);
    diagnostics.debug("not asked for");
    diagnostics.info("one");
    diagnostics.warning("two");
    diagnostics.error("three");
    // withMinimum gives a new value on the same descriptor and leaves the const original
    // unchanged, so "four" lands after "three" in the same pipe.
    diagnostics.withMinimum(DiagnosticLevel::debug).debug("four");
    // A minimum of error drops a warning.
    diagnostics.withMinimum(DiagnosticLevel::error).warning("dropped");
    EXPECT_EQ(pipe.drain(), "Varnel: one\nVarnel: two\nVarnel: three\nVarnel: four\n");
}

TEST(Diagnostics, EnablesAnswersBeforeAMessageIsBuilt) {
    // A discarding value enables no level, not even error, and logging through it has no effect.
    const Diagnostics warnings = Diagnostics::discarding();
    EXPECT_FALSE(warnings.enables(DiagnosticLevel::error));
    warnings.error("goes nowhere");

    // A default-constructed value has an info minimum.
    const Diagnostics standard;
    EXPECT_EQ(standard.minimum(), DiagnosticLevel::info);
    EXPECT_FALSE(standard.enables(DiagnosticLevel::debug));
    EXPECT_TRUE(standard.enables(DiagnosticLevel::info));
    EXPECT_TRUE(standard.withMinimum(DiagnosticLevel::debug).enables(DiagnosticLevel::debug));
    // An empty sink enables nothing, whatever the level.
    EXPECT_FALSE(Diagnostics(Diagnostics::Sink{}).enables(DiagnosticLevel::error));
}

TEST(Diagnostics, LevelNames) {
    EXPECT_EQ(toString(DiagnosticLevel::debug), "debug");
    EXPECT_EQ(toString(DiagnosticLevel::info), "info");
    EXPECT_EQ(toString(DiagnosticLevel::warning), "warning");
    EXPECT_EQ(toString(DiagnosticLevel::error), "error");
}

TEST(DiagnosticsRecorder, KeepsLevelsAndMessagesInOrderAcrossCopies) {
    DiagnosticsRecorder recorder;
    // Values taken from the recorder, and copies of them, all append to the recorder's one list in
    // call order.
    const Diagnostics diagnostics = recorder.diagnostics();
    const Diagnostics copy = diagnostics;
    diagnostics.debug("a");
    copy.warning("b");
    // This value's minimum is error, so its warning is never recorded.
    recorder.diagnostics(DiagnosticLevel::error).warning("below its minimum");
    EXPECT_EQ(recorder.lines(),
              (std::vector<DiagnosticLine>{{DiagnosticLevel::debug, "a"}, {DiagnosticLevel::warning, "b"}}));
    EXPECT_EQ(recorder.messages(), (std::vector<std::string>{"a", "b"}));
    recorder.clear();
    EXPECT_TRUE(recorder.lines().empty());
}

TEST(DiagnosticsRecorder, TakesLinesFromManyThreads) {
    DiagnosticsRecorder recorder;
    const Diagnostics diagnostics = recorder.diagnostics();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([diagnostics] {
            for (int i = 0; i < 100; ++i)
                diagnostics.info("line");
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(recorder.lines().size(), 400u);
}

TEST(DiagnosticRepeatFilter, ReportsOnlyChangesPerSource) {
    DiagnosticsRecorder recorder;
    DiagnosticRepeatFilter filter(recorder.diagnostics());
    struct Step {
        std::string_view source;
        std::string_view message;
        bool reported;
    };
    // Sources are remembered separately. A repeat from "disk" is dropped, but "bus" reports the
    // same text. Switching to "read-only" and back to "full" counts as a change each time.
    const Step steps[] = {
        {"disk", "cannot write: full", true},      {"disk", "cannot write: full", false},
        {"bus", "cannot write: full", true},  // another source keeps its own last line
        {"disk", "cannot write: read-only", true}, {"disk", "cannot write: full", true},
        {"disk", "cannot write: full", false},
    };
    for (const Step& step : steps)
        EXPECT_EQ(filter.report(step.source, DiagnosticLevel::warning, step.message), step.reported)
            << step.source << ": " << step.message;
    // reset forgets the last line of "disk", so the same message is reported again. Resetting a
    // source never seen does nothing.
    filter.reset("disk");
    EXPECT_TRUE(filter.report("disk", DiagnosticLevel::warning, "cannot write: full"));
    filter.reset("never seen");
    // Five lines were reported: three from "disk" in the table, one from "bus", and one after the
    // reset.
    EXPECT_EQ(recorder.messages(),
              (std::vector<std::string>{"cannot write: full", "cannot write: full", "cannot write: read-only",
                                        "cannot write: full", "cannot write: full"}));
}

TEST(DiagnosticRepeatFilter, ALineBelowTheMinimumStillCountsAsSaid) {
    DiagnosticsRecorder recorder;
    DiagnosticRepeatFilter filter(recorder.diagnostics(DiagnosticLevel::info));
    // The filter's answer is true even though the line is below the info minimum and never reaches
    // the recorder.
    EXPECT_TRUE(filter.report("trace", DiagnosticLevel::debug, "same"));
    // The line is still remembered, and only the message is compared, not the level, so a warning
    // with the same text is held back.
    EXPECT_FALSE(filter.report("trace", DiagnosticLevel::warning, "same"));
    EXPECT_TRUE(recorder.lines().empty());
}

}  // namespace diagnostics_tests
}  // namespace varnel
