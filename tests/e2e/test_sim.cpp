// The device simulator the end-to-end tests stand on, driven from a plain POSIX client.
// Guards against: identification replies that the probe would not classify (token, carriage
// return); poll replies out of layout (five position digits, "T=" text, the sign flag as third
// character, settings-record fields off their fixed positions); setting commands not reaching
// the state, or a dew-heater setting left without its "DONE" acknowledgement; a delayed reply
// holding back the answers to later commands; an end-of-move marker sent before the position
// has reached the target (its delay counted from before the move started); commands lost or
// misframed when they arrive split or joined; a responder's own state lost between calls; split
// replies that arrive whole, out of order or cut into by the next reply; a reader that dies
// once a client closes the port; a hang-up that leaves the client hanging.
// Expected texts come from the identification exchange table, the focuser command set and
// settings-record layout, and the dew-heater commands and status-frame layout.
#include "tools/sim/Devices.h"
#include "tools/sim/PtyDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Generous upper bounds: the tests wait for what should happen, never for a fixed time.
constexpr auto kPatience = 5000ms;

// A serial client as a program would open the port: raw, no controlling terminal.
class Client {
public:
    explicit Client(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd_ < 0)
            return;
        termios tio {};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~Client()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool write(const std::string& text) { return ::write(fd_, text.data(), text.size()) == ssize_t(text.size()); }

    // What arrives until the text holds `until`, or until the time runs out.
    std::string readUntil(const std::string& until, std::chrono::milliseconds timeout = kPatience)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (got.find(until) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(got, static_cast<int>(left.count())))
                break;
        }
        return got;
    }

    // Everything that arrives within the window (to show that nothing does).
    std::string readFor(std::chrono::milliseconds window)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + window;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(got, static_cast<int>(left.count())))
                return got;
        }
    }

private:
    bool readSome(std::string& got, int timeoutMs)
    {
        pollfd p {fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buf[256];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            return false;
        got.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
};

std::string exchange(Client& client, const std::string& command, const std::string& until)
{
    EXPECT_TRUE(client.write(command)) << command;
    return client.readUntil(until);
}

} // namespace

TEST(SimIdentification, EachKindAnswersTheRequestAsTheProbeExpects)
{
    sim::FocuserState focuser;
    sim::FocuserState bangFocuser;
    bangFocuser.update([](sim::Focuser& f) { f.identity = "!\r"; });
    sim::DewHeaterState heater;
    heater.update([](sim::DewHeater& h) { h.version = "1234"; });
    struct Case {
        const char* kind;
        sim::Responder responder;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"focuser", sim::focuserResponder(focuser), "MRV\r\n"},
        {"focuser answering !", sim::focuserResponder(bangFocuser), "!\r"},
        {"dew heater", sim::dewHeaterResponder(heater), "KVR(1234)\r\n"},
        {"panels", sim::panelsResponder(), "PANPRI\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        sim::PtyDevice device(c.responder);
        Client client(device.path());
        ASSERT_TRUE(client.isOpen());
        EXPECT_EQ(exchange(client, "SWHOIS", c.reply), c.reply);
        EXPECT_EQ(device.commands(), std::vector<std::string>{"SWHOIS"});
    }
}

TEST(SimIdentification, SilentDevicesAnswerOnlyWhatTheyAreToldTo)
{
    sim::FocuserState lateFocuser;
    lateFocuser.update([](sim::Focuser& f) {
        f.identity = "";
        f.manualModeReply = "MRV\r\n";
    });
    {
        sim::PtyDevice device(sim::silentResponder());
        Client client(device.path());
        ASSERT_TRUE(client.write("SWHOISFMMODE"));
        ASSERT_TRUE(device.waitForCommands(2, kPatience));
        EXPECT_EQ(client.readFor(300ms), "");
    }
    // A focuser that only answers once it has been put in manual mode.
    sim::PtyDevice device(sim::focuserResponder(lateFocuser));
    Client client(device.path());
    ASSERT_TRUE(client.write("SWHOIS"));
    ASSERT_TRUE(device.waitForCommands(1, kPatience));
    EXPECT_EQ(client.readFor(300ms), "");
    EXPECT_EQ(exchange(client, "FMMODE", "\n"), "MRV\r\n");
}

class SimFocuser : public ::testing::Test {
protected:
    sim::FocuserState state;
    sim::PtyDevice device {sim::focuserResponder(state)};
    Client client {device.path()};
};

TEST_F(SimFocuser, PollsAnswerInTheirLayout)
{
    state.update([](sim::Focuser& f) {
        f.position = 1234;
        f.temperature = "-3.25";
    });
    EXPECT_EQ(exchange(client, "FPOSRO", "\n"), "P=01234\n");
    EXPECT_EQ(exchange(client, "FTMPRO", "\n"), "T=-3.25\n");

    for (const auto& [set, flag] : std::vector<std::pair<std::string, char>> {{"FZAXX1", '1'}, {"FZAXX0", '0'}}) {
        ASSERT_TRUE(client.write(set));
        const std::string sign = exchange(client, "FTAXXA", "\n");
        ASSERT_GE(sign.size(), 3u) << set;
        EXPECT_EQ(sign[2], flag) << set;
    }
}

TEST_F(SimFocuser, SettingCommandsShowInTheRecordAndResetRestoresThem)
{
    // Positions counted from 1 in the record layout; substr takes them from 0.
    struct Fields {
        char rotation, stepMode, speed;
        std::string coefficient, threshold, firmware, maxPosition;
    };
    const auto read = [this] {
        const std::string record = exchange(client, "SGETAL", "\n");
        EXPECT_GE(record.size(), 26u) << record;
        if (record.size() < 26)
            return Fields {};
        return Fields {record[2], record[4], record[6], record.substr(8, 3), record.substr(12, 3), record.substr(16, 4),
                       record.substr(21, 5)};
    };
    const auto expect = [](const Fields& got, const Fields& want) {
        EXPECT_EQ(got.rotation, want.rotation);
        EXPECT_EQ(got.stepMode, want.stepMode);
        EXPECT_EQ(got.speed, want.speed);
        EXPECT_EQ(got.coefficient, want.coefficient);
        EXPECT_EQ(got.threshold, want.threshold);
        EXPECT_EQ(got.firmware, want.firmware);
        EXPECT_EQ(got.maxPosition, want.maxPosition);
    };
    const Fields factory {'0', '0', '2', "020", "005", "1321", "60000"};
    expect(read(), factory);

    // The order of a save; set commands get no answer, so only the record comes back.
    ASSERT_TRUE(client.write("SMO004SMROTTSMSTPDM30000FLA010FZAXX1SMA007"));
    ASSERT_TRUE(device.waitForCommands(8, kPatience));
    expect(read(), {'1', '1', '4', "010", "007", "1321", "30000"});
    EXPECT_TRUE(state.snapshot().settings.signFlag);

    ASSERT_TRUE(client.write("SMROTHSMSTPFSMO003"));
    ASSERT_TRUE(device.waitForCommands(12, kPatience));
    const Fields other = read();
    EXPECT_EQ(other.rotation, '0');
    EXPECT_EQ(other.stepMode, '0');
    EXPECT_EQ(other.speed, '3');

    exchange(client, "SEERAZ", "\n");
    expect(read(), factory);
    EXPECT_FALSE(state.snapshot().settings.signFlag);
}

TEST_F(SimFocuser, ModeCommandsSetTheFlagSilently)
{
    ASSERT_TRUE(client.write("FAMODE"));
    ASSERT_TRUE(device.waitForCommands(1, kPatience));
    EXPECT_TRUE(state.snapshot().autoMode);
    ASSERT_TRUE(client.write("FMMODE"));
    ASSERT_TRUE(device.waitForCommands(2, kPatience));
    EXPECT_FALSE(state.snapshot().autoMode);
    EXPECT_EQ(client.readFor(200ms), "");
}

TEST_F(SimFocuser, MovesEndWithTheMarkerAndChangeThePosition)
{
    struct Case {
        int start;
        std::string command;
        int end;
    };
    const std::vector<Case> cases = {
        {10000, "O00100", 10100},
        {10000, "I00250", 9750},
        {100, "I99999", 0},       // stops at 0
        {59990, "O00100", 60000}, // stops at the maximum position
        {10000, "I00a10", 10000}, // a garbled count moves nothing but still ends
    };
    state.update([](sim::Focuser& f) {
        f.moveMs = 0;
        f.stepUs = 0;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        state.update([&](sim::Focuser& f) { f.position = c.start; });
        EXPECT_EQ(exchange(client, c.command, "*"), "*");
        EXPECT_EQ(state.snapshot().position, c.end);
    }
}

TEST_F(SimFocuser, ADelayedMoveMarkerDoesNotHoldBackLaterReplies)
{
    // A poll sent during the move is answered at once with the position under way, the
    // marker after the move's time, which grows with the step count (here 2 s for 200 steps).
    state.update([](sim::Focuser& f) {
        f.moveMs = 0;
        f.stepUs = 10000;
    });
    ASSERT_TRUE(client.write("O00200"));
    ASSERT_TRUE(client.write("FPOSRO"));
    const std::string got = client.readUntil("*", 10s);
    ASSERT_EQ(got.size(), 9u) << got;
    EXPECT_TRUE(got.starts_with("P=100") && got.ends_with("\n*")) << got;
    const int during = std::stoi(got.substr(2, 5));
    EXPECT_GE(during, 10000);
    EXPECT_LT(during, 10200);
    EXPECT_EQ(state.snapshot().positionNow(), 10200);
}

TEST_F(SimFocuser, TheMoveMarkerComesOnlyOnceThePositionHasReachedTheTarget)
{
    // A device slow to take up the command starts the move late; the marker must wait for it.
    device.setResponder([inner = sim::focuserResponder(state)](const std::string& command) {
        std::this_thread::sleep_for(20ms);
        return inner(command);
    });
    state.update([](sim::Focuser& f) {
        f.moveMs = 0;
        f.stepUs = 1000;
    });
    EXPECT_EQ(exchange(client, "O00200", "*"), "*");
    EXPECT_EQ(state.snapshot().positionNow(), 10200);
}

TEST(SimDewHeater, SettingCommandsAreAcknowledgedAndShowInTheStatusFrame)
{
    sim::DewHeaterState state;
    sim::PtyDevice device(sim::dewHeaterResponder(state));
    Client client(device.path());
    const std::string factory = "##12.5/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2**";

    struct Step {
        std::string commands;
        std::size_t acks;   // "DONE" lines before the frame
        std::string frame;  // what "SGETAL" then answers
    };
    const std::vector<Step> steps = {
        {"", 0, factory},
        {"S1O100SCA209STHR31SAUTO0SAGGR4", 5, "##12.5/13/10/85/7/100/40/40/2/0/9/3/1/0/1/4**"},
        // Independent outputs; output 3 takes 0 on its own.
        {"SLINK0S3O000S2O070", 3, "##12.5/13/10/85/7/100/70/0/2/0/9/3/1/0/0/4**"},
        // Linked, output 3 follows output 2.
        {"SLINK1S2O030", 2, "##12.5/13/10/85/7/100/30/30/2/0/9/3/1/0/1/4**"},
        // A garbled setting is neither applied nor acknowledged.
        {"SCA2x9", 0, "##12.5/13/10/85/7/100/30/30/2/0/9/3/1/0/1/4**"},
        {"SEERAZ", 1, factory},
    };
    std::size_t sent = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.commands);
        sent += step.commands.size() / 6 + 1;
        std::string expected;
        for (std::size_t i = 0; i < step.acks; ++i)
            expected += "DONE\r\n";
        ASSERT_TRUE(client.write(step.commands + "SGETAL"));
        EXPECT_EQ(client.readUntil("**"), expected + step.frame);
        EXPECT_TRUE(device.waitForCommands(sent, kPatience));
    }
    EXPECT_EQ(state.snapshot().fields[sim::dewfield::kAggressivity - 1], "2");
    // Requests and unknown commands get no acknowledgement.
    ASSERT_TRUE(client.write("SXXXXX"));
    EXPECT_EQ(client.readFor(300ms), "");
}

TEST(SimDevice, RecordsEveryCommandInOrderHoweverItArrives)
{
    sim::PtyDevice device(sim::silentResponder());
    Client client(device.path());
    // Split over writes and joined in one: only the six-character count frames them.
    for (const char* part : {"SWH", "OISFPO", "SROFTMPROSG", "ETAL"}) {
        ASSERT_TRUE(client.write(part));
        ::usleep(20000);  // separate writes reach the device as separate reads
    }
    ASSERT_TRUE(device.waitForCommands(4, kPatience));
    EXPECT_EQ(device.commands(), (std::vector<std::string>{"SWHOIS", "FPOSRO", "FTMPRO", "SGETAL"}));

    device.clearCommands();
    EXPECT_TRUE(device.commands().empty());
    ASSERT_TRUE(client.write("FMMODE"));
    ASSERT_TRUE(device.waitForCommands(1, kPatience));
    EXPECT_EQ(device.commands(), std::vector<std::string>{"FMMODE"});
}

TEST(SimDevice, AScriptedFramerAndResponderKeepTheirOwnState)
{
    sim::PtyDevice device;
    device.setFramer([](std::string& pending) {
        std::vector<std::string> lines;
        for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos; pending.erase(0, lf + 1))
            lines.push_back(pending.substr(0, lf));
        return lines;
    });
    device.setResponder([count = 0](const std::string& command) mutable {
        return std::vector<sim::Reply> {{0, command + std::to_string(++count) + ";"}};
    });
    Client client(device.path());
    ASSERT_TRUE(client.write("AB\nCDE\nF"));
    EXPECT_EQ(client.readUntil("CDE2;"), "AB1;CDE2;");
    ASSERT_TRUE(client.write("G\n"));
    EXPECT_EQ(client.readUntil(";"), "FG3;");
    EXPECT_EQ(device.commands(), (std::vector<std::string>{"AB", "CDE", "FG"}));

    device.send("unasked\n");
    EXPECT_EQ(client.readUntil("\n"), "unasked\n");
}

TEST(SimDevice, SplitRepliesComeInTwoPiecesAndInOrder)
{
    sim::FocuserState state;
    sim::PtyDevice device(sim::focuserResponder(state));
    device.setReplySplit(20ms);
    Client client(device.path());
    // Ten polls at once: every reply whole and in its place, and somewhere a read that ends
    // before a reply's line feed (ten pauses all too short to be seen would take a miracle).
    std::string commands, expected;
    for (int i = 0; i < 5; ++i) {
        commands += "FPOSROFTMPRO";
        expected += "P=10000\nT=21.5\n";
    }
    ASSERT_TRUE(client.write(commands));
    std::string got;
    bool cutBeforeLineFeed = false;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (got.size() < expected.size() && std::chrono::steady_clock::now() < end) {
        pollfd p {client.fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(client.fd(), buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<std::size_t>(n));
        cutBeforeLineFeed = cutBeforeLineFeed || got.back() != '\n';
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(cutBeforeLineFeed);
}

TEST(SimDevice, KeepsAnsweringAfterAClientHasClosedThePort)
{
    sim::PtyDevice device(sim::panelsResponder());
    {
        Client first(device.path());
        EXPECT_EQ(exchange(first, "SWHOIS", "\n"), "PANPRI\r\n");
    }
    ::usleep(100000);  // time for a reader that would see the line drop to see it
    Client second(device.path());
    EXPECT_EQ(exchange(second, "SWHOIS", "\n"), "PANPRI\r\n");
}

TEST(SimDevice, HangUpEndsTheClientsLineAndRemovesTheLink)
{
    char dir[] = "/tmp/orbastel-sim-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/ttyFocuser";

    sim::FocuserState state;
    sim::PtyDevice device(sim::focuserResponder(state));
    ASSERT_TRUE(device.linkAs(link));
    Client client(link);
    ASSERT_TRUE(client.isOpen());
    EXPECT_EQ(exchange(client, "SWHOIS", "\n"), "MRV\r\n");

    state.update([](sim::Focuser& f) { f.moveMs = 60000; });
    ASSERT_TRUE(client.write("O00010"));  // its marker is still pending at the hang-up
    ASSERT_TRUE(device.waitForCommands(2, kPatience));
    device.hangUp();
    EXPECT_TRUE(device.isHungUp());

    pollfd p {client.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, static_cast<int>(kPatience.count())), 1) << "the client's line did not end";
    char c;
    EXPECT_LE(::read(client.fd(), &c, 1), 0);
    EXPECT_EQ(::access(link.c_str(), F_OK), -1);
    device.send("ignored");  // no effect, no crash
    ::rmdir(dir);
    // The device is destroyed while the client still holds the port.
}
