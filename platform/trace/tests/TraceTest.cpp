#include "platform/trace/Trace.h"

#include "platform/testsupport/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using Lines = std::vector<std::string>;

// Sets VELTRO_TRACE for its lifetime.
class ScopedTraceVariable {
public:
    explicit ScopedTraceVariable(const char* value) {
        if (const char* old = std::getenv("VELTRO_TRACE"))
            m_previous = old;
        value ? setenv("VELTRO_TRACE", value, 1) : unsetenv("VELTRO_TRACE");
    }
    ~ScopedTraceVariable() {
        m_previous ? setenv("VELTRO_TRACE", m_previous->c_str(), 1) : unsetenv("VELTRO_TRACE");
    }

private:
    std::optional<std::string> m_previous;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Trace, CaptureCollectsExactTextsAndRestoresThePreviousSink) {
    trace::ScopedCapture outer;
    OutputDebugString("first");
    {
        trace::ScopedCapture inner;
        trace::write("second\n");
        EXPECT_EQ(inner.lines(), (Lines{"second\n"}));
    }
    OutputDebugString("third");
    EXPECT_EQ(outer.lines(), (Lines{"first", "third"}));
}

TEST(Trace, WithoutSinkOutputIsOff) {
    const auto previous = trace::setSink({});
    EXPECT_FALSE(trace::enabled());
    trace::write("nobody reads this"); // must not fail
    trace::setSink(previous);
}

TEST(Trace, EnvironmentUnsetOrEmptyMeansOff) {
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedTraceVariable variable(value);
        EXPECT_FALSE(trace::environmentSink());
    }
}

TEST(Trace, EnvironmentStderrWritesLinesToStandardError) {
    ScopedTraceVariable variable("stderr");
    const auto sink = trace::environmentSink();
    ASSERT_TRUE(sink);
    testing::internal::CaptureStderr();
    sink("to the console");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the console\n");
}

TEST(Trace, EnvironmentPathAppendsLinesToTheFile) {
    testsupport::TempDir dir;
    const auto path = dir / "trace.log";
    std::ofstream(path) << "earlier\n";
    ScopedTraceVariable variable(path.c_str());
    const auto sink = trace::environmentSink();
    ASSERT_TRUE(sink);
    sink("one");
    sink("two\n");
    EXPECT_EQ(readFile(path), "earlier\none\ntwo\n");
}

TEST(Trace, EnvironmentPathThatCannotBeOpenedMeansOff) {
    testsupport::TempDir dir;
    ScopedTraceVariable variable((dir / "missing" / "trace.log").c_str());
    EXPECT_FALSE(trace::environmentSink());
}

TEST(Trace, WritesFromManyThreadsAreAllCollected) {
    trace::ScopedCapture capture;
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                trace::write(std::to_string(t) + ":" + std::to_string(i));
        });
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(capture.lines().size(), std::size_t(threads * perThread));
}

} // namespace
