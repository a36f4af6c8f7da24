/*
 * Simulates serial devices by answering commands read from a pseudo-terminal. Each responder locks
 * its guarded state for one command and hands it to an answer function, which changes that state
 * and returns the replies with their delays. The focuser reports identity, position, temperature
 * and a settings record, and takes six-character setting commands with digit arguments. Its
 * "I"/"O" moves end with a "*" that is timed to the move, while positionNow() interpolates the
 * position in between. The dew heater stores sixteen string fields, and every setting it applies
 * is acknowledged with kDewHeaterDone.
 */
#include "tools/sim/Devices.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace sim {

namespace {

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The command's argument after prefix when it is all digits, as a number; -1 otherwise.
int argument(std::string_view command, std::string_view prefix)
{
    // Only six-character commands qualify, and every character after the prefix must be a digit:
    // "FLA035" with "FLA" gives 35, "SMO003" with "SMO00" gives 3, and "FLA03x" gives -1.
    if (command.size() != 6 || !command.starts_with(prefix))
        return -1;
    const std::string_view digits = command.substr(prefix.size());
    return allDigits(digits) ? std::stoi(std::string(digits)) : -1;
}

std::string zeroPadded(int value, int width)
{
    char buf[32];
    // The width comes from the argument, so zeroPadded(42, 5) gives "00042"; a value wider than
    // width is written in full, not cut.
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

// Fixed positions; the separators stand in the places no reader looks at.
std::string settingsRecord(const FocuserSettings& s)
{
    // With the default settings this yields "G=0:0:2:020:005:1321:60000\n".
    return "G=" + std::to_string(s.rotation) + ":" + std::to_string(s.stepMode) + ":" + std::to_string(s.speedCode)
        + ":" + zeroPadded(s.coefficient, 3) + ":" + zeroPadded(s.threshold, 3) + ":" + zeroPadded(s.firmware, 4)
        + ":" + zeroPadded(s.maxPosition, 5) + "\n";
}

std::string statusFrame(const DewHeater& heater)
{
    // With the default fields the result is "##12.5/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2**", with
    // no line ending.
    std::string frame = "##";
    for (std::size_t i = 0; i < heater.fields.size(); ++i) {
        if (i > 0)
            frame += '/';
        frame += heater.fields[i];
    }
    return frame + "**";
}

std::vector<Reply> focuserAnswer(Focuser& f, const std::string& c)
{
    // An empty text means no reply at all, which is how an empty identity or manualModeReply keeps
    // the focuser silent.
    const auto answer = [&f](std::string text) {
        if (text.empty())
            return std::vector<Reply>{};
        return std::vector<Reply>{{f.replyDelayMs, std::move(text)}};
    };
    FocuserSettings& s = f.settings;

    if (c == "SWHOIS")
        return answer(f.identity);
    if (c == "FPOSRO")
        return answer("P=" + zeroPadded(f.positionNow(), 5) + "\n");
    if (c == "FTMPRO")
        return answer("T=" + f.temperature + "\n");
    if (c == "FTAXXA")
        return answer(std::string("A=") + (s.signFlag ? "1" : "0") + "\n");
    if (c == "SGETAL")
        return answer(settingsRecord(s));
    // Restores the factory settings except the running firmware number, and also leaves auto mode.
    if (c == "SEERAZ") {
        const int firmware = s.firmware;
        s = f.factory;
        s.firmware = firmware;
        f.autoMode = false;
        return answer("OK\n");
    }
    if (c == "FAMODE") {
        f.autoMode = true;
        return {};
    }
    if (c == "FMMODE") {
        f.autoMode = false;
        return answer(f.manualModeReply);
    }
    if (c == "SMROTT" || c == "SMROTH") {
        s.rotation = c == "SMROTT" ? 1 : 0;
        return {};
    }
    if (c == "SMSTPD" || c == "SMSTPF") {
        s.stepMode = c == "SMSTPD" ? 1 : 0;
        return {};
    }
    if (c == "FZAXX1" || c == "FZAXX0") {
        s.signFlag = c == "FZAXX1";
        return {};
    }
    if (const int code = argument(c, "SMO00"); code >= 0) {
        s.speedCode = code;
        return {};
    }
    if (const int value = argument(c, "FLA"); value >= 0) {
        s.coefficient = value;
        return {};
    }
    if (const int value = argument(c, "SMA"); value >= 0) {
        s.threshold = value;
        return {};
    }
    if (const int value = argument(c, "M"); value >= 0) {
        s.maxPosition = value;
        return {};
    }
    // Worked case: position 10000, "O00500", maxPosition 60000 gives target 10500 and ms = 300 +
    // 500*100/1000 = 350. Outward moves stop at maxPosition, or at the start if already beyond it.
    // Inward moves stop at 0.
    if (c.size() == 6 && (c[0] == 'I' || c[0] == 'O')) {
        // A garbled step count moves nothing, but the move still ends: the sender waits for "*".
        const int steps = argument(c, c.substr(0, 1));
        // Taken from positionNow(), so a move sent during another move starts from the
        // interpolated position, not the old target.
        f.moveFrom = f.positionNow();
        if (steps >= 0)
            f.position = c[0] == 'I' ? std::max(0, f.moveFrom - steps)
                                     : std::min(std::max(s.maxPosition, f.moveFrom), f.moveFrom + steps);
        // The product is widened to long long before dividing, so a five-digit step count times
        // stepUs does not overflow int. A garbled count adds no time, leaving ms = moveMs.
        const int ms = f.moveMs + static_cast<int>(static_cast<long long>(std::max(steps, 0)) * f.stepUs / 1000);
        // Started inside the responder, so the marker, due ms after its answer, never goes out
        // before positionNow() has reached the target.
        f.moveStart = std::chrono::steady_clock::now();
        f.moveEnd = f.moveStart + std::chrono::milliseconds(ms);
        return {{ms, "*"}};
    }
    return {};
}

// Applies a setting command to the frame; false for anything that is not one.
bool applyDewHeaterSetting(DewHeater& h, const std::string& c)
{
    // Converts the frame's 1-based field number to the array index.
    const auto field = [&h](int number) -> std::string& { return h.fields[static_cast<std::size_t>(number - 1)]; };

    if (c == "SEERAZ") {
        h.fields = h.factory;
        return true;
    }
    if (c == "SLINK1" || c == "SLINK0") {
        // The last character, "1" or "0", is stored as given; linking also copies output 2's power
        // to output 3 at once.
        field(dewfield::kOutsLinked) = c.substr(5);
        if (c == "SLINK1")
            field(dewfield::kOut3) = field(dewfield::kOut2);
        return true;
    }
    if (c == "SAUTO1" || c == "SAUTO0") {
        field(dewfield::kAutomode) = c.substr(5);
        return true;
    }
    // The SCA form takes three single digits, and the STHR form takes two, each into its own
    // field.
    if (argument(c, "SAGGR") >= 0) {
        field(dewfield::kAggressivity) = c.substr(5);
        return true;
    }
    if (argument(c, "SCA") >= 0) {
        field(dewfield::kCalT1) = c.substr(3, 1);
        field(dewfield::kCalT2) = c.substr(4, 1);
        field(dewfield::kCalTA) = c.substr(5, 1);
        return true;
    }
    if (argument(c, "STHR") >= 0) {
        field(dewfield::kThrT1) = c.substr(4, 1);
        field(dewfield::kThrT2) = c.substr(5, 1);
        return true;
    }
    // Tries the prefixes "S1O", "S2O" and "S3O" in turn. "S2O075" stores "75" in field 7, since
    // to_string drops the leading zero.
    for (int output = 1; output <= 3; ++output) {
        const int power = argument(c, "S" + std::to_string(output) + "O");
        if (power < 0)
            continue;
        field(dewfield::kOut1 + output - 1) = std::to_string(power);
        // Linked, output 3 follows output 2.
        if (output == 2 && field(dewfield::kOutsLinked) == "1")
            field(dewfield::kOut3) = std::to_string(power);
        return true;
    }
    return false;
}

std::vector<Reply> dewHeaterAnswer(DewHeater& h, const std::string& c)
{
    if (c == "SWHOIS")
        return {{h.replyDelayMs, "KVR(" + h.version + ")\r\n"}};
    if (c == "SGETAL")
        return {{h.replyDelayMs, statusFrame(h)}};
    // Every setting command is acknowledged; the receiver drops the acknowledgement by its letters.
    if (applyDewHeaterSetting(h, c))
        return {{h.replyDelayMs, std::string(kDewHeaterDone)}};
    return {};
}

} // namespace

int Focuser::positionNow() const
{
    const auto now = std::chrono::steady_clock::now();
    // Default time points are equal, so before any move the target is returned. After the end time
    // the target is also returned.
    if (now >= moveEnd || moveEnd <= moveStart)
        return position;
    const double done = std::chrono::duration<double>(now - moveStart) / (moveEnd - moveStart);
    // Linear interpolation truncated toward the start: from 10000 to 10500, halfway through gives
    // 10250.
    return moveFrom + static_cast<int>((position - moveFrom) * done);
}

Responder focuserResponder(FocuserState& state)
{
    // Each command runs under the state's lock on the device's reader thread, so tests reading a
    // snapshot never see half an update.
    return [&state](const std::string& command) {
        return state.update([&](Focuser& f) { return focuserAnswer(f, command); });
    };
}

Responder dewHeaterResponder(DewHeaterState& state)
{
    return [&state](const std::string& command) {
        return state.update([&](DewHeater& h) { return dewHeaterAnswer(h, command); });
    };
}

Responder panelsResponder()
{
    return [](const std::string& command) {
        return command == "SWHOIS" ? std::vector<Reply>{{0, "PANPRI\r\n"}} : std::vector<Reply>{};
    };
}

Responder silentResponder()
{
    return [](const std::string&) { return std::vector<Reply>{}; };
}

} // namespace sim
