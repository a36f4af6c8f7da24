/*
 * Presents a scripted device on a pseudo-terminal set to raw 19200 baud. A reader thread splits
 * incoming bytes into commands with the framer and asks the responder for replies. It records each
 * command and files the replies in a queue under their due time. A writer thread sends each reply
 * once due, optionally pausing before its last byte. mutex_ guards the shared state and
 * writeMutex_ serialises writes to the master. A wake pipe lets hangUp() break both threads out of
 * poll before the descriptors close.
 */
#include "tools/sim/PtyDevice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

void closeFd(int& fd)
{
    // Resets to -1 so a second call, from fail or hangUp, closes nothing twice.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::string systemMessage(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Removes the link only while it still leads to our slave: someone may have re-pointed it.
void removeLinkTo(const std::string& link, const std::string& target)
{
    // readlink does not terminate the buffer, so only the n bytes it returns are compared.
    char buf[4096];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target)
        ::unlink(link.c_str());
}

} // namespace

// Cuts pending into n-byte commands and keeps the remainder for the next read: with n = 6,
// "SWHOISFPO" yields "SWHOIS" and leaves "FPO". A zero length would never consume input, so it
// becomes 1.
Framer fixedLengthFramer(std::size_t n)
{
    if (n == 0)
        n = 1;
    return [n](std::string& pending) {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (pending.size() - at >= n) {
            out.push_back(pending.substr(at, n));
            at += n;
        }
        pending.erase(0, at);
        return out;
    };
}

PtyDevice::PtyDevice(Responder responder, Framer framer)
    : responder_(std::make_shared<Responder>(std::move(responder)))
    , framer_(std::make_shared<Framer>(std::move(framer)))
{
    // Closes whatever was opened so far before throwing; no thread is running yet, so nothing else
    // holds the descriptors.
    auto fail = [this](const char* what) {
        const std::string message = systemMessage(what);
        closeFd(slave_);
        closeFd(master_);
        closeFd(wakeRead_);
        closeFd(wakeWrite_);
        throw std::runtime_error(message);
    };

    // grantpt and unlockpt must succeed before the slave named by ptsname_r can be opened.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        fail("posix_openpt");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    if (::grantpt(master_) != 0)
        fail("grantpt");
    if (::unlockpt(master_) != 0)
        fail("unlockpt");
    char name[256];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        fail("ptsname_r");
    path_ = name;

    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        fail("open slave");
    // Raw mode turns off echo and line editing, so command bytes reach the master unchanged.
    termios tio {};
    if (::tcgetattr(slave_, &tio) != 0)
        fail("tcgetattr");
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0)
        fail("tcsetattr");

    // Non-blocking, so a client that stops reading cannot wedge a write past hang-up.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    // hangUp() writes one byte here that is never read, so the read end stays readable and every
    // later poll on it returns at once.
    int wake[2];
    if (::pipe(wake) != 0)
        fail("pipe");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    for (int fd : wake) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    // The threads start last, once every descriptor they use is valid.
    reader_ = std::thread([this] { readLoop(); });
    writer_ = std::thread([this] { writeLoop(); });
}

PtyDevice::~PtyDevice()
{
    hangUp();
    // hangUp() skips joining its calling thread, so a thread may still be joinable here. The wake
    // pipe closes only after both threads have ended, since they poll it.
    if (reader_.joinable())
        reader_.join();
    if (writer_.joinable())
        writer_.join();
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
}

bool PtyDevice::linkAs(const std::string& symlinkPath)
{
    std::lock_guard lock(mutex_);
    // An existing path is replaced only when it is itself a symlink. The previous link is removed
    // only after the new one exists, and only if it still points at this slave.
    if (stopping_ || symlinkPath.empty())
        return false;
    struct stat st {};
    if (::lstat(symlinkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            return false;  // never replace a real file or device node
        ::unlink(symlinkPath.c_str());
    }
    if (::symlink(path_.c_str(), symlinkPath.c_str()) != 0)
        return false;
    if (!link_.empty() && link_ != symlinkPath)
        removeLinkTo(link_, path_);
    link_ = symlinkPath;
    return true;
}

void PtyDevice::setResponder(Responder responder)
{
    std::lock_guard lock(mutex_);
    // The reader copies this pointer under the lock, so a responder already in use stays alive
    // until its call returns.
    responder_ = std::make_shared<Responder>(std::move(responder));
}

void PtyDevice::setFramer(Framer framer)
{
    std::lock_guard lock(mutex_);
    framer_ = std::make_shared<Framer>(std::move(framer));
}

void PtyDevice::setReplySplit(std::chrono::microseconds maxGap)
{
    std::lock_guard lock(mutex_);
    splitGap_ = maxGap;
}

std::vector<std::string> PtyDevice::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

bool PtyDevice::waitForCommands(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // True once at least n commands are recorded; hangUp's notify does not end the wait, because
    // only the count is checked.
    return commandsChanged_.wait_for(lock, timeout, [&] { return commands_.size() >= n; });
}

void PtyDevice::clearCommands()
{
    std::lock_guard lock(mutex_);
    // waitForCommands counts from zero again after this.
    commands_.clear();
}

void PtyDevice::send(const std::string& text)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
    }
    // Goes out at once, past the reply queue and its delays, but still one whole write at a time
    // under writeMutex_.
    writeAll(text);
}

void PtyDevice::hangUp()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued replies are dropped, so nothing is written after hang-up starts. Calling this
        // again from the destructor is harmless, because joined threads are no longer joinable and
        // the link is already cleared.
        queue_.clear();
    }
    queueChanged_.notify_all();
    commandsChanged_.notify_all();
    if (wakeWrite_ >= 0) {
        const char c = 'x';
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &c, 1);
    }
    // A responder that hangs up runs on the reader: it ends by itself once the call returns.
    const auto self = std::this_thread::get_id();
    if (reader_.joinable() && reader_.get_id() != self)
        reader_.join();
    if (writer_.joinable() && writer_.get_id() != self)
        writer_.join();
    {
        // Taking writeMutex_ waits out any writeAll in progress, so no write uses a closed or
        // reused descriptor.
        std::lock_guard writing(writeMutex_);
        closeFd(master_);
        closeFd(slave_);
    }
    std::lock_guard lock(mutex_);
    if (!link_.empty())
        removeLinkTo(link_, path_);
    link_.clear();
    closed_ = true;
}

bool PtyDevice::isHungUp() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

void PtyDevice::readLoop()
{
    std::string pending;
    char buf[512];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A readable wake pipe means hang-up, even if command bytes are still waiting.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // Zero bytes or a hard error ends the reader for good.
        if (n <= 0)
            return;  // the line is gone; spinning on it would help nobody
        pending.append(buf, static_cast<std::size_t>(n));

        std::shared_ptr<Framer> framer;
        std::shared_ptr<Responder> responder;
        {
            std::lock_guard lock(mutex_);
            framer = framer_;
            responder = responder_;
        }
        // Without a framer, bytes keep piling up in pending until one is set.
        if (!*framer)
            continue;
        for (const std::string& command : (*framer)(pending)) {
            std::vector<Reply> replies;
            if (*responder) {
                // A throwing responder is logged, and its command is still recorded with no
                // replies.
                try {
                    replies = (*responder)(command);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "sim: responder failed on %s: %s\n", command.c_str(), e.what());
                }
            }
            // Delays count from the answer, not from the read: whatever the responder timed from
            // its own call (a move's end) has then passed when the reply goes out.
            const auto answered = Clock::now();
            // Recorded after the responder ran, so a test that saw the command also sees its
            // effect on the device state, and its replies are already scheduled.
            {
                std::lock_guard lock(mutex_);
                // After hang-up the command is neither recorded nor answered, and the reader ends.
                if (stopping_)
                    return;
                commands_.push_back(command);
                for (Reply& reply : replies)
                    queue_.emplace(answered + std::chrono::milliseconds(reply.delayMs), std::move(reply.text));
            }
            commandsChanged_.notify_all();
            if (!replies.empty())
                queueChanged_.notify_all();
        }
    }
}

void PtyDevice::writeLoop()
{
    std::minstd_rand random(std::random_device{}());
    // The lock is held only while picking the next due reply and is released around the write, so
    // the reader can queue more meanwhile.
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            queueChanged_.wait(lock);
            continue;
        }
        const auto due = queue_.begin()->first;
        if (Clock::now() < due) {
            queueChanged_.wait_until(lock, due);
            continue;
        }
        std::string text = std::move(queue_.begin()->second);
        queue_.erase(queue_.begin());
        const auto maxGap = splitGap_;
        lock.unlock();
        // Sends all but the last byte, sleeps 0 to maxGap microseconds, then sends the last byte;
        // "P=10000\n" goes out as "P=10000" then "\n". The last byte is skipped if the first write
        // fails.
        if (maxGap.count() > 0 && text.size() > 1) {
            // The writer pauses between the pieces, so a reply never cuts into another.
            const std::string last(1, text.back());
            text.pop_back();
            std::uniform_int_distribution<long long> gap(0, maxGap.count());
            if (writeAll(text)) {
                std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
                writeAll(last);
            }
        } else {
            writeAll(text);
        }
        lock.lock();
    }
}

bool PtyDevice::writeAll(const std::string& text)
{
    std::lock_guard writing(writeMutex_);
    std::size_t done = 0;
    // Loops over partial writes. On EAGAIN it waits for the master to accept data or for the wake
    // pipe. It returns false on hang-up, a closed master or any other error.
    while (done < text.size()) {
        if (master_ < 0)
            return false;
        const ssize_t n = ::write(master_, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd fds[2] = {{master_, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return false;
            if (fds[1].revents != 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace sim
