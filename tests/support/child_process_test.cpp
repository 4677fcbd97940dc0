// The child-process helper every test starts its tools with: what a tool says
// and how it ended come back, and no child holds a test past its bound, not
// one that ignores SIGTERM nor one that never ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "child_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(RunTool, GivesTheToolsOutputAndWhetherItSucceeded) {
    struct Case {
        std::vector<std::string> argv;
        bool withErrors;
        bool succeeded;
        std::string output;
    };
    const Case cases[] = {
        {{"sh", "-c", "echo out; echo err >&2"}, false, true, "out\n"},
        {{"sh", "-c", "echo out; echo err >&2"}, true, true, "out\nerr\n"},
        {{"sh", "-c", "echo partial; exit 3"}, false, false, "partial\n"},
        {{"/nonexistent/kestrane-no-tool"}, false, false, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that runTool() empties it, even for the tool that cannot be
        // started.
        std::string output = "stale";
        EXPECT_EQ(runTool(c.argv, output, 10s, c.withErrors), c.succeeded) << c.argv.back();
        EXPECT_EQ(output, c.output) << c.argv.back();
    }
}

TEST(RunTool, KillsAToolThatOutlivesItsLimit) {
    const auto start = Clock::now();
    std::string output;
    // With exec, sleep takes over the shell's pid, so the SIGKILL reaches the process that holds
    // the pipe. What was read before the limit stays in the output.
    EXPECT_FALSE(runTool({"sh", "-c", "echo begun; exec sleep 30"}, output, 300ms));
    EXPECT_EQ(output, "begun\n");
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST(ChildProcess, StopKillsAChildThatIgnoresTheSignalAndReapsIt) {
    // The shell says "ready" only after the trap is set. Without waiting for it, SIGTERM could end
    // the shell before it ignores the signal, and the step to SIGKILL would go untested.
    ChildProcess child({"sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"}, ChildProcess::Pipe::Stdout);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForOutput("ready", 10s));
    const auto start = Clock::now();
    child.stop(SIGTERM, 200ms);
    EXPECT_FALSE(child.started());
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST(ChildProcess, WaitGivesTheExitCodeOrGivesUpAtItsLimit) {
    ChildProcess quick({"sh", "-c", "exit 7"});
    ASSERT_TRUE(quick.started());
    EXPECT_EQ(quick.wait(10s), 7);
    EXPECT_FALSE(quick.started());

    ChildProcess slow({"sleep", "30"});
    ASSERT_TRUE(slow.started());
    // Only the wait gives up here: the child sleeps on with its pid kept, and the destructor ends
    // it.
    EXPECT_EQ(slow.wait(50ms), -1);
    EXPECT_TRUE(slow.started()) << "a wait that gave up must leave the child to stop()";
}

TEST(ChildProcess, WaitForOutputEndsWhenTheChildEndsWithoutSayingIt) {
    ChildProcess child({"sh", "-c", "echo something else"}, ChildProcess::Pipe::Stdout);
    ASSERT_TRUE(child.started());
    const auto start = Clock::now();
    EXPECT_FALSE(child.waitForOutput("ready", 10s));
    // Well below the 10 s limit, which shows that the end of the pipe ended the wait and not the
    // timeout.
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST(ChildProcess, FeedsTheChildsStdin) {
    // The pid in the name keeps test processes running at the same time off each other's file.
    const std::string file = "/tmp/kestrane-child-stdin-" + std::to_string(::getpid());
    {
        ChildProcess child({"sh", "-c", "cat > " + file}, ChildProcess::Pipe::Stdin);
        ASSERT_TRUE(child.started());
        ASSERT_EQ(::write(child.pipe(), "fed\n", 4), 4);
        // cat copies until its input ends, and closing the only write end is what ends it;
        // otherwise the wait below would run into its limit and give -1.
        child.closePipe();
        EXPECT_EQ(child.wait(10s), 0);
    }
    std::string output;
    EXPECT_TRUE(runTool({"cat", file}, output));
    EXPECT_EQ(output, "fed\n");
    ::unlink(file.c_str());
}

}  // namespace
