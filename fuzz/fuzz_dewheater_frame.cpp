// The dew heater's receive path, as the main window runs it: a read holding a discard letter
// empties the buffer, a buffer past its limit is emptied, and a buffered frame is walked field
// by field, each field converted, until a field fails or all sixteen are read. Checks that the
// buffer stays bounded, that each field's text comes from the buffer, and that a failure is
// the conversion's own error.
#include "Input.h"
#include "protocol/DeviceNumber.h"
#include "protocol/DewHeater.h"

#include <string>

namespace dewheater = protocol::dewheater;
using fuzz::check;

namespace {

void walkFrame(std::string& rx)
{
    try {
        for (int i = 0; i < static_cast<int>(dewheater::kFields.size()); ++i) {
            const std::string text = dewheater::fieldText(rx, i);
            check(text.size() <= rx.size(), "a field is part of the buffer");
            check(rx.find(text) != std::string::npos, "a field's text stands in the buffer");
            if (dewheater::kFields[static_cast<std::size_t>(i)].decimal)
                protocol::toDecimal(text);
            else
                protocol::toInt32(text);
            if (i + 1 < static_cast<int>(dewheater::kFields.size())) {
                const std::string rest = dewheater::afterFirstSlash(rx);
                check(rest.size() < rx.size() || rx.empty(), "each step shortens the buffer");
                rx = rest;
            }
        }
        rx.clear();
    } catch (const protocol::ConversionError&) {
        // The buffer keeps what was left of it, as after a failed frame.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reads reads(data, size, dewheater::kMaxChunk);
    std::string rx;
    std::string_view chunk;
    while (reads.next(chunk)) {
        if (dewheater::hasDiscardLetter(chunk))
            rx.clear();
        else
            rx.append(chunk);
        if (rx.size() > dewheater::kBufferLimit)
            rx.clear();
        check(rx.size() <= dewheater::kBufferLimit, "the buffer stays within its limit");
        if (dewheater::holdsFrame(rx))
            walkFrame(rx);
    }
    return 0;
}
