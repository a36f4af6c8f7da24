// Prints what the web server costs while a night's tracking runs: keep-alive requests per
// second for the refresh page with 1, 20 and 200 concurrent loopback clients, the memory
// held, and how late the focuser and dew-heater polls ran meanwhile (the spacing of their
// commands beyond the 1000 ms and 2000 ms intervals). Clients run on their own threads
// with blocking sockets; the server, the polls and the traffic log share the GUI thread
// as in the program. It measures and prints; it never fails on a figure.
#include "MRVManager/MRVWebserver.h"
#include "MRVManager/MainForm.h"
#include "MRVManager/Orbastel.h"
#include "platform/Guard.h"
#include "platform/LocalAddress.h"
#include "platform/PortList.h"
#include "platform/fake/FakeSerial.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// One browser keeping its connection: request, read the whole page, again.
void client(quint16 port, const std::atomic<bool>& stop, std::atomic<long>& done)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::string request = "GET /refresh? HTTP/1.1\r\nHost: 192.168.1.20:1321\r\nUser-Agent: bench\r\n\r\n";
    std::string in;
    char buf[8192];
    while (!stop) {
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            break;
        std::size_t need = std::string::npos;
        while (!stop) {
            const std::size_t head = in.find("\r\n\r\n");
            if (head != std::string::npos && need == std::string::npos) {
                const std::size_t cl = in.find("Content-Length: ");
                need = head + 4 + std::stoul(in.substr(cl + 16));
            }
            if (need != std::string::npos && in.size() >= need)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0)
                in.append(buf, std::size_t(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                goto out;
        }
        if (need == std::string::npos || in.size() < need)
            break;
        in.erase(0, need);
        ++done;
    }
out:
    ::close(fd);
}

struct Spacing {
    std::mutex m;
    std::vector<qint64> at;
    void note(qint64 ms)
    {
        std::lock_guard l(m);
        at.push_back(ms);
    }
    // Largest and mean excess of the spacing over the interval.
    std::pair<double, double> late(qint64 interval, qint64 from)
    {
        std::lock_guard l(m);
        std::vector<qint64> t;
        for (qint64 v : at)
            if (v >= from)
                t.push_back(v);
        if (t.size() < 2)
            return {-1, -1};
        double worst = 0, sum = 0;
        for (std::size_t i = 1; i < t.size(); ++i) {
            const double excess = double(t[i] - t[i - 1] - interval);
            worst = std::max(worst, excess);
            sum += excess;
        }
        return {worst, sum / double(t.size() - 1)};
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::errorReport::setShowBoxes(false);
    platform::localaddress::setSources({[] { return std::optional<QStringList>(QStringList{"192.168.1.20"}); }, {}});

    // Tracked focuser and dew heater that answer at once; their command times are the ticks.
    QElapsedTimer clock;
    clock.start();
    Spacing focuserTicks, heaterTicks;
    platform::fake::FakeBus bus;
    auto& focuser = bus.add("ttyUSB0");
    focuser.respond = [&](const QByteArray& w) -> std::vector<platform::fake::Reply> {
        if (w == "SWHOIS")
            return {{0, "MRV\r\n"}};
        if (w == "FPOSRO" || w == "FTMPRO")
            focuserTicks.note(clock.elapsed());
        if (w == "FPOSRO")
            return {{0, "P=01234\n"}};
        if (w == "FTMPRO")
            return {{0, "T=21.5\n"}};
        return {};
    };
    auto& heater = bus.add("ttyUSB1");
    heater.respond = [&](const QByteArray& w) -> std::vector<platform::fake::Reply> {
        if (w == "SWHOIS")
            return {{0, "KVR(1)\r\n"}};
        if (w == "SGETAL") {
            heaterTicks.note(clock.elapsed());
            return {{0, "##12.5/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2**"}};
        }
        return {};
    };
    platform::setPortLister([] { return QStringList{"ttyUSB0", "ttyUSB1"}; });
    CreateWindows(0);
    ApplyStartupSettings();
    FormMain->CheckBoxTrackAll->setChecked(true);
    FormMain->ButtonLoadDevicesClick();
    FormMRVWS->BtnStartClick();
    const quint16 port = FormMRVWS->Server->port();

    const auto runLoop = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runLoop(2500); // tracking settles
    const long baseKiB = statusKiB("VmRSS:");
    std::printf("web server bench: refresh page, keep-alive, loopback; tracking on (1000 ms / 2000 ms polls)\n");
    std::printf("resident before: %ld KiB\n", baseKiB);
    std::printf("%8s %12s %14s %16s %16s\n", "clients", "requests/s", "resident KiB", "focuser late ms", "heater late ms");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    for (int clients : {1, 20, 200}) {
        std::atomic<bool> stop{false};
        std::atomic<long> done{0};
        std::vector<std::thread> threads;
        const qint64 from = clock.elapsed();
        for (int i = 0; i < clients; ++i)
            threads.emplace_back(client, port, std::cref(stop), std::ref(done));
        runLoop(500); // connections opened
        const long before = done;
        const qint64 t0 = clock.elapsed();
        runLoop(seconds * 1000);
        const double rate = double(done - before) * 1000.0 / double(clock.elapsed() - t0);
        const long held = statusKiB("VmRSS:");
        stop = true;
        // Let the server answer what is under way so the clients can end.
        QElapsedTimer wait;
        wait.start();
        std::atomic<int> ended{0};
        std::thread joiner([&] {
            for (auto& t : threads)
                t.join();
            ended = 1;
        });
        while (!ended && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        joiner.join();
        const auto [fWorst, fMean] = focuserTicks.late(1000, from);
        const auto [hWorst, hMean] = heaterTicks.late(2000, from);
        std::printf("%8d %12.0f %14ld %9.0f (%4.1f) %9.0f (%4.1f)\n", clients, rate, held, fWorst, fMean, hWorst, hMean);
        runLoop(1000);
    }
    std::printf("late: worst (mean) spacing beyond the interval while the clients ran\n");
    std::printf("peak resident: %ld KiB\n", statusKiB("VmHWM:"));
    ReleaseWindows();
    return 0;
}
