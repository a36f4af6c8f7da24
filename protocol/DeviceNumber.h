#pragma once
// Numbers as the devices write them. Device text never follows the computer's locale.
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace protocol {

class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Optional sign, then decimal digits only, within 32-bit signed range.
// Throws ConversionError "'<text>' is not a valid integer value".
std::int32_t toInt32(std::string_view text);

// Optional sign, digits with an optional fraction ("." or ","), optional exponent;
// surrounding blanks, tabs, CR and LF are ignored.
// Throws ConversionError "'<text>' is not a valid floating point value".
double toDecimal(std::string_view text);

} // namespace protocol
