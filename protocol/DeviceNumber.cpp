/*
 * Parses device numbers without any locale. toInt32 uses a hand-written digit loop with overflow
 * checks, and toDecimal checks the text's shape itself and passes a normalised copy to
 * std::from_chars. Both throw ConversionError through fail(), quoting the whole original text.
 */
#include "protocol/DeviceNumber.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace protocol {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

[[noreturn]] void fail(std::string_view text, const char* kind)
{
    throw ConversionError("'" + std::string(text) + "' is not a valid " + kind + " value");
}

} // namespace

std::int32_t toInt32(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A lone sign or an empty text is rejected.
    if (digits.empty())
        fail(text, "integer");
    // Accumulate towards the negative side so that the lowest value fits.
    std::int64_t value = 0;
    // The magnitude may reach 2147483648, which only a negative number can use. Checking after
    // every digit keeps value within int64 and stops long inputs early.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (char c : digits) {
        if (!isDigit(c))
            fail(text, "integer");
        value = value * 10 + (c - '0');
        if (value > kLimit)
            fail(text, "integer");
    }
    if (negative)
        value = -value;
    // This catches "2147483648" without a minus, which passed the magnitude check.
    if (value > std::numeric_limits<std::int32_t>::max())
        fail(text, "integer");
    return static_cast<std::int32_t>(value);
}

double toDecimal(std::string_view text)
{
    std::string_view s = text;
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);

    // Check the form ourselves and hand from_chars a normalised copy: it takes no '+',
    // and it would also take "inf", "nan" and hexadecimal forms that no device writes.
    std::string normal;
    normal.reserve(s.size());
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            normal += '-';
        ++i;
    }
    std::size_t mantissaDigits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++mantissaDigits)
        normal += s[i];
    // A comma is taken as the decimal point and written as '.', so "1,5" parses as 1.5.
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        normal += '.';
        for (++i; i < s.size() && isDigit(s[i]); ++i, ++mantissaDigits)
            normal += s[i];
    }
    // At least one digit is needed on either side of the point: "." and "-" fail, while ".5" and
    // "5." pass.
    if (mantissaDigits == 0)
        fail(text, "floating point");
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            normal += s[i++];
        std::size_t exponentDigits = 0;
        for (; i < s.size() && isDigit(s[i]); ++i, ++exponentDigits)
            normal += s[i];
        if (exponentDigits == 0)
            fail(text, "floating point");
    }
    // Anything left over, such as a second point or trailing letters, fails.
    if (i != s.size())
        fail(text, "floating point");

    double value = 0.0;
    const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // An out-of-range value such as "1e999" fails through the error code.
    if (error != std::errc() || end != normal.data() + normal.size())
        fail(text, "floating point");
    return value;
}

} // namespace protocol
