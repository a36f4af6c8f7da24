// orbastel-sim: one simulated device on a pseudo-terminal, for trying the programs by hand.
//   orbastel-sim <focuser|dewheater|panels|silent> [--link PATH]
// Prints the port to open, logs every command it receives, and runs until SIGINT or SIGTERM.
#include "tools/sim/Devices.h"
#include "tools/sim/PtyDevice.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: orbastel-sim <focuser|dewheater|panels|silent> [--link PATH]\n");
    return 2;
}

// Control characters shown as <13> and the like, so a log line stays one line.
std::string printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127)
            out += static_cast<char>(c);
        else
            out += "<" + std::to_string(c) + ">";
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string kind = argv[1];
    std::string link;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--link" && i + 1 < argc)
            link = argv[++i];
        else
            return usage();
    }

    sim::FocuserState focuser;
    sim::DewHeaterState heater;
    sim::Responder inner;
    if (kind == "focuser")
        inner = sim::focuserResponder(focuser);
    else if (kind == "dewheater")
        inner = sim::dewHeaterResponder(heater);
    else if (kind == "panels")
        inner = sim::panelsResponder();
    else if (kind == "silent")
        inner = sim::silentResponder();
    else
        return usage();

    // Blocked before the device's threads start, so they inherit the mask and only
    // sigwait below sees the signals.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    try {
        sim::PtyDevice device([inner](const std::string& command) {
            std::vector<sim::Reply> replies = inner(command);
            std::printf("<- %s\n", printable(command).c_str());
            for (const sim::Reply& reply : replies)
                std::printf("-> %s (after %d ms)\n", printable(reply.text).c_str(), reply.delayMs);
            return replies;
        });
        std::printf("%s %s\n", kind.c_str(), device.path().c_str());
        if (!link.empty()) {
            if (!device.linkAs(link)) {
                std::fprintf(stderr, "orbastel-sim: cannot link %s to %s\n", link.c_str(), device.path().c_str());
                return 1;
            }
            std::printf("linked as %s\n", link.c_str());
        }
        int signal = 0;
        sigwait(&stop, &signal);
        std::printf("stopping (signal %d)\n", signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbastel-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
