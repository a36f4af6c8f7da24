// The number conversions that every device text goes through, against independent readings:
// an integer is accepted exactly when it is an optional sign and decimal digits within 32 bits,
// with that value; a decimal is accepted exactly when the C library reads the whole text (a
// comma standing for the point) and then to the same value, and never holds anything beyond
// signs, digits, one mark and an exponent.
#include "Input.h"
#include "protocol/DeviceNumber.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using fuzz::check;

namespace {

std::optional<std::int64_t> referenceInt(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    while (digits.size() > 1 && digits[0] == '0')
        digits.remove_prefix(1);
    if (digits.size() > 10)
        return std::nullopt;
    std::int64_t value = std::stoll(std::string(digits));
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return value;
}

// The message is read as a C string: it shows the text up to its first NUL.
bool namesText(const std::exception& e, std::string_view text)
{
    return std::string_view(e.what()).find(text.substr(0, text.find('\0'))) != std::string_view::npos;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void checkInteger(std::string_view text)
{
    const std::optional<std::int64_t> expected = referenceInt(text);
    try {
        const std::int32_t value = protocol::toInt32(text);
        check(expected.has_value(), "an integer is accepted only in its plain form");
        check(value == *expected, "an integer has its value");
    } catch (const protocol::ConversionError& e) {
        check(!expected.has_value(), "a plain 32-bit integer is accepted");
        check(namesText(e, text), "the failure names the text");
    }
}

void checkDecimal(std::string_view text)
{
    std::optional<double> value;
    try {
        value = protocol::toDecimal(text);
    } catch (const protocol::ConversionError& e) {
        check(namesText(e, text), "the failure names the text");
    }
    std::string_view s = text;
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    if (s.find_first_not_of("0123456789+-.,eE") != std::string_view::npos) {
        check(!value, "only signs, digits, a mark and an exponent make a decimal");
        return;
    }
    std::string copy(s);
    for (char& c : copy)
        if (c == ',')
            c = '.';
    errno = 0;
    char* end = nullptr;
    const double expected = std::strtod(copy.c_str(), &end);
    if (errno == ERANGE)
        return; // beyond a double's range: either answer will do
    const bool whole = !copy.empty() && end == copy.c_str() + copy.size();
    check(value.has_value() == whole, "a decimal is accepted exactly when the C library reads it whole");
    if (value)
        check(std::memcmp(&*value, &expected, sizeof expected) == 0 || (*value == 0 && expected == 0),
              "a decimal has its value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkInteger(text);
    checkDecimal(text);
    return 0;
}
