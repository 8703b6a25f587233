#include "platform/iphlp/testsupport/PrivateNetwork.h"

#include <cstdlib>
#include <linux/capability.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace iphlp::testing {

std::string inPrivateNetwork(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        if (unshare(CLONE_NEWNET) != 0)
            text = "skip:no network namespace for this user";
        else if (std::system("ip link add v0 type veth peer name v1 >/dev/null 2>&1 && "
                             "ip link set v0 up >/dev/null 2>&1") != 0)
            text = "skip:no veth pair (iproute2 and veth needed)";
        else
            text = body();
        (void)!write(fds[1], text.data(), text.size());
        _exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(fds[0]);
    waitpid(pid, nullptr, 0);
    return text;
}

void dropNetworkAdministration() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    syscall(SYS_capget, &header, data);
    data[CAP_NET_ADMIN / 32].effective &= ~(1u << (CAP_NET_ADMIN % 32));
    data[CAP_NET_ADMIN / 32].permitted &= ~(1u << (CAP_NET_ADMIN % 32));
    syscall(SYS_capset, &header, data);
}

} // namespace iphlp::testing
