#pragma once
// A simulated serial device on a pseudo-terminal. Clients open path() like any serial port;
// every command the device frames out of what they write is recorded, and the responder's
// replies are written back after their delays. Scripting a device means writing a responder.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct Reply {
    int delayMs = 0;   // counted from the moment the responder answered the command
    std::string text;  // written unchanged
};

// Answers one command; an empty list for a command the device ignores.
using Responder = std::function<std::vector<Reply>(const std::string& command)>;

// Takes the complete commands off the front of what has arrived so far; what it leaves in
// the buffer waits for more characters.
using Framer = std::function<std::vector<std::string>(std::string& pending)>;

// Every n characters are one command (the devices' commands are six characters, unterminated).
Framer fixedLengthFramer(std::size_t n);

class PtyDevice {
public:
    // Throws std::runtime_error when no pseudo-terminal can be had.
    explicit PtyDevice(Responder responder = {}, Framer framer = fixedLengthFramer(6));
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // The slave's full path (/dev/pts/N): serial layers open it by that name.
    std::string path() const { return path_; }

    // Makes symlinkPath point at the slave (replacing an older link there); removed again by
    // hangUp(). False when the link cannot be made.
    bool linkAs(const std::string& symlinkPath);

    void setResponder(Responder responder);
    void setFramer(Framer framer);
    // Replies in two pieces from now on, as a USB serial adapter delivers a short reply: all
    // but the last character, then the last one a random pause of up to maxGap later. Zero
    // (the default) writes them whole.
    void setReplySplit(std::chrono::microseconds maxGap);

    // Every command received since the start or the last clearCommands(), in arrival order.
    std::vector<std::string> commands() const;
    // True once at least n commands have been recorded; false when timeout passes first.
    bool waitForCommands(std::size_t n, std::chrono::milliseconds timeout) const;
    void clearCommands();

    // Unsolicited text, written before this returns (nothing once hung up).
    void send(const std::string& text);

    // The device is unplugged: both ends are closed, so a client's reads end (0 or EIO) and
    // its writes fail. Replies still pending are dropped. Idempotent; a responder may call it.
    void hangUp();
    bool isHungUp() const;

private:
    using Clock = std::chrono::steady_clock;

    void readLoop();
    void writeLoop();
    bool writeAll(const std::string& text);  // false when stopping or the write failed

    std::string path_;
    int master_ = -1;
    int slave_ = -1;      // held so the master never reads EIO while no client is open
    int wakeRead_ = -1;   // becomes readable once, at hang-up, to end both threads' polls
    int wakeWrite_ = -1;
    std::string link_;

    mutable std::mutex mutex_;  // everything below, and link_
    mutable std::condition_variable commandsChanged_;
    std::condition_variable queueChanged_;
    // Shared, so a responder or framer with state of its own keeps it between calls.
    std::shared_ptr<Responder> responder_;
    std::shared_ptr<Framer> framer_;
    std::vector<std::string> commands_;
    std::multimap<Clock::time_point, std::string> queue_;  // equal times keep their order
    std::chrono::microseconds splitGap_{0};
    bool stopping_ = false;
    bool closed_ = false;

    std::mutex writeMutex_;  // one writer at a time on the master

    std::thread reader_;
    std::thread writer_;
};

} // namespace sim
