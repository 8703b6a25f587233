// For the tests of the automation objects: what a late-bound call raised.
#pragma once

#include "platform/com/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace ui::testing {

// The error number a call raised, 0 when it raised none.
template <typename F> int32_t errorOf(F&& call) {
    try {
        call();
    } catch (const com::Error& e) {
        return e.number();
    }
    return 0;
}

// Every call fails with com::Error of this text.
inline void expectEveryCallFails(const std::vector<std::function<void()>>& calls,
                                 const char* text) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << "call " << i << " answered";
        } catch (const com::Error& e) {
            EXPECT_STREQ(e.what(), text) << "call " << i;
        }
    }
}

} // namespace ui::testing
