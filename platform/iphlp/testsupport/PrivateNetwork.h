// For tests of the neighbour table: a child process in a network namespace of its own, with a
// veth pair (v0 up), so that nothing a test adds reaches the machine's tables.
#pragma once

#include <functional>
#include <string>

namespace iphlp::testing {

// Runs `body` in such a child. Its result is the child's text: "" for a pass, a failure text, or
// "skip:<reason>" when no namespace or veth pair can be had (no rights, no iproute2).
std::string inPrivateNetwork(const std::function<std::string()>& body);

// In the calling process: gives up the network administration capability for good.
void dropNetworkAdministration();

} // namespace iphlp::testing
