#pragma once
// The scripted device kinds: a responder for a PtyDevice over a small state that tests can
// configure before and read after. Commands a kind does not know get no answer.
#include "tools/sim/PtyDevice.h"

#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace sim {

// A value record behind a mutex: the responder runs on the device's reader thread.
template <class Values>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(Values initial) : values_(std::move(initial)) {}

    Values snapshot() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }
    // Runs f(values) under the lock and returns what f returns.
    template <class F>
    auto update(F&& f)
    {
        std::lock_guard lock(mutex_);
        return f(values_);
    }

private:
    mutable std::mutex mutex_;
    Values values_;
};

// What the settings record reports ("SGETAL"), and the sign flag ("FTAXXA").
struct FocuserSettings {
    int rotation = 0;         // 0 normal ("SMROTH"), 1 reversed ("SMROTT")
    int stepMode = 0;         // 0 full steps ("SMSTPF"), 1 half steps ("SMSTPD")
    int speedCode = 2;        // "SMO002".."SMO004"
    int coefficient = 20;     // steps per degree, three digits ("FLA")
    int threshold = 5;        // steps, three digits ("SMA")
    int firmware = 1321;      // four digits, never changed by a command
    int maxPosition = 60000;  // five digits ("M"); outward moves stop there
    bool signFlag = false;    // "FZAXX1" / "FZAXX0"
};

struct Focuser {
    // Answer to "SWHOIS": must hold "MRV" or "!" and a carriage return to be recognised;
    // empty for a focuser that stays silent.
    std::string identity = "MRV\r\n";
    // Answer to "FMMODE"; empty for none (a focuser that answers only after "FMMODE" sets it).
    std::string manualModeReply;
    int position = 10000;               // sent as five digits
    std::string temperature = "21.5";   // sent as it stands
    bool autoMode = false;              // "FAMODE" on, "FMMODE" off
    FocuserSettings settings;
    FocuserSettings factory;            // what "SEERAZ" restores (the firmware stays)
    int replyDelayMs = 0;               // delay of every answer but the end of a move
    int moveMs = 300;                   // from "I"/"O" to its "*", plus stepUs a step
    int stepUs = 100;                   // so a long move takes longer to end

    // The move under way: the position runs from moveFrom to position over its time.
    int moveFrom = 0;
    std::chrono::steady_clock::time_point moveStart{};
    std::chrono::steady_clock::time_point moveEnd{};
    // What "FPOSRO" reports now.
    int positionNow() const;
};
using FocuserState = Guarded<Focuser>;

// The dew-heater controller: its status frame is "##", the sixteen fields joined by "/", "**".
// It answers every setting command it applies (outputs, calibration, thresholds, mode, link,
// aggressivity, reset) with kDewHeaterDone.
inline constexpr std::string_view kDewHeaterDone = "DONE\r\n";
struct DewHeater {
    std::string version = "3";  // answer to "SWHOIS": "KVR(" version ")\r\n"
    // fields[0] is field 1 (probe 1 temperature) ... fields[15] field 16 (aggressivity).
    std::array<std::string, 16> fields = {
        "12.5", "13", "10", "85", "7", "50", "40", "40", "2", "2", "0", "3", "3", "1", "1", "2"};
    std::array<std::string, 16> factory = fields;  // what "SEERAZ" restores
    int replyDelayMs = 0;
};
using DewHeaterState = Guarded<DewHeater>;

// Field numbers (1-based, as the frame counts them) that the setting commands write.
namespace dewfield {
inline constexpr int kOut1 = 6, kOut2 = 7, kOut3 = 8;
inline constexpr int kCalT1 = 9, kCalT2 = 10, kCalTA = 11;
inline constexpr int kThrT1 = 12, kThrT2 = 13;
inline constexpr int kAutomode = 14, kOutsLinked = 15, kAggressivity = 16;
} // namespace dewfield

// The responders keep a reference: the state must outlive the device that calls them.
Responder focuserResponder(FocuserState& state);
Responder dewHeaterResponder(DewHeaterState& state);
Responder panelsResponder();  // "SWHOIS" -> "PANPRI\r\n", nothing else
Responder silentResponder();  // answers nothing

} // namespace sim
