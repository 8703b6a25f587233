// Where a TThread that was asked to suspend stops until it is resumed: its checks of the
// terminated flag and its sleeps. Internal to the thread layer.
#pragma once

namespace thread::detail {

// On a thread of TThread with a suspension requested: blocks until resumed. Elsewhere: nothing.
void suspensionPoint();

} // namespace thread::detail
