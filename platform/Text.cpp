/*
 * Builds locale-free number and time texts. general() and fixed2() format through std::to_chars
 * and then put the default QLocale's decimal separator in place of the point. hhnn() and hhnnss()
 * zero-pad the hour, minute and second and join them with the separator that timeSeparatorOf()
 * finds in the locale's short time format. Non-finite doubles share the special() texts.
 */
#include "platform/Text.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform::text {

namespace {

// Qt's and the C library's own conversions follow the locale in ways we do not want
// (grouping, other digits, U+2212 minus), so the texts are built from std::to_chars,
// which never looks at a locale.
QString special(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

} // namespace

QString decimalSeparator()
{
    return QLocale().decimalPoint();
}

QString timeSeparatorOf(const QString& timeFormat)
{
    const QString colon = QStringLiteral(":");
    const qsizetype n = timeFormat.size();
    qsizetype i = 0;
    bool quoted = false;
    // Find the hour field, skipping quoted literals such as 'Kl'.
    for (; i < n; ++i) {
        const QChar c = timeFormat[i];
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('h') || c == QLatin1Char('H')))
            break;
    }
    if (i == n)
        return colon;
    // Skips the whole hour field, such as "HH", so the scan starts right after it.
    while (i < n && (timeFormat[i] == QLatin1Char('h') || timeFormat[i] == QLatin1Char('H')))
        ++i;
    QString found;
    for (; i < n; ++i) {
        const QChar c = timeFormat[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        // "h.mm" gives "." and "HH:mm" gives ":"; with no gap, as in "HHmm", the result falls back
        // to ":".
        if (!quoted && c == QLatin1Char('m'))
            return found.isEmpty() ? colon : found;
        if (found.isEmpty() && !c.isLetter())
            found = c;
    }
    return colon; // no minute field after the hour
}

QString timeSeparator()
{
    return timeSeparatorOf(QLocale().timeFormat(QLocale::ShortFormat));
}

QString general(double v)
{
    if (!std::isfinite(v))
        return special(v);
    if (v == 0)
        return QStringLiteral("0"); // also for -0.0

    // d.dddddddddddddde±x: 15 significant digits, correctly rounded.
    char buf[64];
    // Precision 14 after the point gives 15 significant digits, and the digits and exponent are
    // then laid out again by hand.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const std::string s(buf, res.ptr);
    const bool negative = s[0] == '-';
    const std::size_t ePos = s.find('e');
    const int exponent = std::atoi(s.c_str() + ePos + 1);
    std::string digits;
    for (std::size_t k = negative ? 1 : 0; k < ePos; ++k)
        if (s[k] != '.')
            digits += s[k];
    // Trailing zeros go, but one digit always stays: 1234.5 comes out as "1.23450000000000e+03",
    // giving digits "12345" and exponent 3.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const QString sep = decimalSeparator();
    QString out;
    if (negative)
        out += QLatin1Char('-');
    const int count = int(digits.size());
    // Fixed notation for exponents -5..14: with digits "12345" and exponent 3, the first four
    // digits form the integer part, giving "1234", the separator, then "5". For 1e3, count is 1
    // and the text is padded to "1000".
    if (exponent >= -5 && exponent <= 14) {
        if (exponent >= 0) {
            if (count <= exponent + 1) {
                out += QString::fromLatin1(digits) + QString(exponent + 1 - count, QLatin1Char('0'));
            } else {
                out += QString::fromLatin1(digits.substr(0, exponent + 1)) + sep
                    + QString::fromLatin1(digits.substr(exponent + 1));
            }
        } else {
            // For a negative exponent, -exponent - 1 zeros follow the separator, so 0.00012
            // (digits "12", exponent -4) gives "0.00012".
            out += QLatin1Char('0');
            out += sep + QString(-exponent - 1, QLatin1Char('0')) + QString::fromLatin1(digits);
        }
    } else {
        // Scientific form: 1.5e20 gives "1.5E+20", with the exponent unpadded.
        out += QLatin1Char(digits[0]);
        if (count > 1)
            out += sep + QString::fromLatin1(digits.substr(1));
        out += QLatin1Char('E');
        out += QLatin1Char(exponent < 0 ? '-' : '+');
        out += QString::number(std::abs(exponent));
    }
    return out;
}

QString fixed2(double v)
{
    if (!std::isfinite(v))
        return special(v);
    // Fixed notation of a double needs up to 309 integer digits.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, res.ptr);
    // A negative value that rounds to zero, such as -0.004 giving "-0.00", has only '-', '0' and
    // '.' left.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1); // "-0.00" would show a sign on a zero
    const std::size_t dot = s.find('.');
    // With precision 2, to_chars writes a '.' here, and that '.' is swapped for the locale
    // separator.
    return QString::fromLatin1(s.substr(0, dot)) + decimalSeparator()
        + QString::fromLatin1(s.substr(dot + 1));
}

QString integer(qint64 v)
{
    return QString::number(v);
}

QString hhnn(const QTime& t)
{
    // This is checked first, since an invalid QTime has no real hour or minute to show.
    if (!t.isValid())
        return {};
    return twoDigits(t.hour()) + timeSeparator() + twoDigits(t.minute());
}

QString hhnnss(const QTime& t)
{
    if (!t.isValid())
        return {};
    const QString sep = timeSeparator();
    return twoDigits(t.hour()) + sep + twoDigits(t.minute()) + sep + twoDigits(t.second());
}

QString hhnn()
{
    return hhnn(QTime::currentTime());
}

QString hhnnss()
{
    return hhnnss(QTime::currentTime());
}

} // namespace platform::text
