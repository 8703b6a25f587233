// The other process of the named-object tests: reads one command a line from standard input,
// carries it out on its own named objects and answers one line on standard output.
//   mutex NAME | lock NAME | trylock NAME | unlock NAME
//   event NAME INITIAL | set NAME | reset NAME | pulse NAME | signalled NAME | generation NAME
//   waitchange NAME SEEN MILLISECONDS
//   reader NAME SIZE | read NAME | send NAME HEX | setuid UID | close NAME
// A failure answers "error " and the system's text.
#include "platform/ipc/Mailslot.h"
#include "platform/ipc/NamedEvent.h"
#include "platform/ipc/NamedMutex.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::map<std::string, std::unique_ptr<ipc::NamedMutex>> mutexes;
std::map<std::string, std::unique_ptr<ipc::NamedEvent>> events;
std::map<std::string, std::unique_ptr<ipc::MailslotReader>> readers;

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (const auto b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

std::vector<std::uint8_t> bytes(const std::string& hexText) {
    std::vector<std::uint8_t> result;
    for (std::size_t i = 0; i + 1 < hexText.size(); i += 2)
        result.push_back(std::uint8_t(std::stoul(hexText.substr(i, 2), nullptr, 16)));
    return result;
}

std::string run(std::istringstream& in) {
    std::string command, name;
    in >> command >> name;
    if (command == "mutex") {
        auto& m = mutexes[name] = std::make_unique<ipc::NamedMutex>(name);
        return "existed " + std::to_string(m->alreadyExisted());
    }
    if (command == "lock")
        return mutexes.at(name)->lock(), "locked";
    if (command == "trylock")
        return std::to_string(mutexes.at(name)->try_lock());
    if (command == "unlock")
        return mutexes.at(name)->unlock(), "unlocked";
    if (command == "event") {
        int initial = 0;
        in >> initial;
        auto& e = events[name] = std::make_unique<ipc::NamedEvent>(name, initial != 0);
        return "existed " + std::to_string(e->alreadyExisted()) + " signalled " +
               std::to_string(e->isSignalled());
    }
    if (command == "set")
        return events.at(name)->set(), "ok";
    if (command == "reset")
        return events.at(name)->reset(), "ok";
    if (command == "pulse")
        return events.at(name)->pulse(), "ok";
    if (command == "signalled")
        return std::to_string(events.at(name)->isSignalled());
    if (command == "generation")
        return std::to_string(events.at(name)->generation());
    if (command == "waitchange") {
        std::uint32_t seen = 0;
        long ms = 0;
        in >> seen >> ms;
        return std::to_string(events.at(name)->waitChange(seen, std::chrono::milliseconds(ms)));
    }
    if (command == "reader") {
        std::size_t size = 0;
        in >> size;
        readers[name] = std::make_unique<ipc::MailslotReader>(name, size);
        return "ok";
    }
    if (command == "read") {
        const auto record = readers.at(name)->read();
        return record ? hex(*record) : "none";
    }
    if (command == "send") {
        std::string data;
        in >> data;
        const auto record = bytes(data);
        ipc::MailslotWriter(name).send(record);
        return "ok";
    }
    if (command == "setuid") {
        if (::setgid(gid_t(std::stoul(name))) != 0 || ::setuid(uid_t(std::stoul(name))) != 0)
            return "error setuid";
        return "ok";
    }
    if (command == "close") {
        mutexes.erase(name);
        events.erase(name);
        readers.erase(name);
        return "ok";
    }
    return "error unknown command " + command;
}

} // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string answer;
        try {
            answer = run(in);
        } catch (const std::system_error& e) {
            answer = "error " + e.code().message();
        } catch (const std::exception& e) {
            answer = std::string("error ") + e.what();
        }
        std::cout << answer << std::endl;
    }
    return 0;
}
