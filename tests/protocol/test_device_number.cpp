// Guards the number conversions applied to device text: a sign or digit rule that lets junk
// through (blanks, a second decimal mark, "inf", a value past the 32-bit range), a decimal mark
// read from the computer's locale instead of the device text, and error messages that differ
// from the quoted form the logs show. Expected values follow the accepted forms of the
// conversions: sign, digits, "." or "," as decimal mark, blanks around a reading.
#include "protocol/DeviceNumber.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using protocol::ConversionError;
using protocol::toDecimal;
using protocol::toInt32;

template <typename F>
std::string messageOf(F&& convert)
{
    try {
        convert();
    } catch (const ConversionError& e) {
        return e.what();
    }
    return "<no failure>";
}

TEST(ToInt32, AcceptsSignedDecimalDigitsAcrossTheWholeRange)
{
    const struct {
        std::string text;
        std::int32_t value;
    } cases[] = {
        {"0", 0},
        {"1234", 1234},
        {"01234", 1234},  // a five-character position reply
        {"00000", 0},
        {"+12", 12},
        {"-7", -7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"0000000000002147483647", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toInt32(c.text), c.value) << "text '" << c.text << "'";
}

TEST(ToInt32, RejectsEverythingElseNamingTheTextInTheMessage)
{
    const std::vector<std::string> texts = {
        "", "+", "-", "+-1", " 12", "12 ", "1 2", "12\r", "1.5", "1,5", "abc", "12a", "0x10",
        "1e3", "2**", "2/9", "2147483648", "-2147483649", "99999999999999999999",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(messageOf([&] { toInt32(text); }), "'" + text + "' is not a valid integer value")
            << "text '" << text << "'";
}

TEST(ToDecimal, AcceptsPointOrCommaSignExponentAndSurroundingBlanks)
{
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"21.5", 21.5},
        {"21,5", 21.5},
        {" 21.5\r", 21.5},
        {"\t21,5\r\n", 21.5},
        {"-3.25", -3.25},
        {"+7", 7.0},
        {"12", 12.0},
        {"-0.5", -0.5},
        {"5.", 5.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"1,5e+2", 150.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(toDecimal(c.text), c.value) << "text '" << c.text << "'";
}

TEST(ToDecimal, RejectsMalformedTextNamingTheTextAsGiven)
{
    const std::vector<std::string> texts = {
        "", "   ", "\r\n", "abc", "1.2.3", "1,2.3", "1..2", ".", ",", "-", "+-1", "- 1", "1 5",
        "21.5x", "21.5 C", "e5", "1e", "1e+", "1e2.5", "inf", "nan", "0x1A", "2**", "1e400",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(messageOf([&] { toDecimal(text); }), "'" + text + "' is not a valid floating point value")
            << "text '" << text << "'";
}

// The device writes its own decimal mark; a locale whose mark is "," must change nothing.
// Needs a C library locale with a decimal comma: de_DE.UTF-8 from Debian's locales-all,
// which scripts/install-deps.sh installs.
TEST(ToDecimal, IgnoresTheProcessLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8", "de_DE"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales)
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    if (!chosen)
        GTEST_SKIP() << "no C locale with a decimal comma (de_DE.UTF-8: Debian locales-all) is installed";
    EXPECT_DOUBLE_EQ(toDecimal("21.5"), 21.5);
    EXPECT_DOUBLE_EQ(toDecimal("21,5"), 21.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
