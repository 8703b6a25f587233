#include "platform/com/ModuleFile.h"

#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

namespace {

int localFunction() {
    return 1;
}

TEST(ModuleFileTest, NamesTheLoadedFileThatHoldsTheCode) {
    // A function of the run time's shared library, and one of this test program.
    const auto library = com::moduleFileOf(reinterpret_cast<const void*>(&SysAllocString));
    EXPECT_TRUE(library.is_absolute()) << library;
    EXPECT_EQ(library.filename(), "libveltro_com.so");
    EXPECT_TRUE(std::filesystem::exists(library)) << library;

    const auto program = com::moduleFileOf(reinterpret_cast<const void*>(&localFunction));
    EXPECT_TRUE(program.is_absolute()) << program;
    EXPECT_TRUE(std::filesystem::equivalent(program, "/proc/self/exe")) << program;
}

TEST(ModuleFileTest, CodeOfNoFileHasNone) {
    const int onTheStack = 0;
    EXPECT_TRUE(com::moduleFileOf(&onTheStack).empty());
    EXPECT_TRUE(com::moduleFileOf(nullptr).empty());
}

} // namespace
