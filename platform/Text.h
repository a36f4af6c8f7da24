#pragma once
// Number and time texts for labels and log lines. Only the decimal and time separators
// follow the default QLocale (the system's unless a test sets another); digits and the
// minus sign are always ASCII, and nothing is ever grouped.
#include <QString>
#include <QTime>
#include <QtGlobal>

namespace platform::text {

// Shortest text of v rounded to 15 significant digits, no trailing zeros, no decimal
// separator when whole. Fixed notation for magnitudes from 0.00001 up to 15 integer
// digits, else scientific: mantissa, "E", a sign and the exponent without leading
// zeros ("1.5E+20", "1E-6"). Not-a-number and infinities give "NAN", "INF", "-INF".
QString general(double v);

// Exactly two decimals, rounded from the exact binary value as "%0.2f" does
// (7 -> "7.00", -2.347 -> "-2.35"); a value that rounds to zero has no minus sign.
QString fixed2(double v);

// Optional minus and digits.
QString integer(qint64 v);

// Two-digit 24-hour hour, the time separator, two-digit minutes (and seconds).
// An invalid time gives an empty text.
QString hhnn(const QTime& t);
QString hhnnss(const QTime& t);
// The same for the current local time.
QString hhnn();
QString hhnnss();

// The separator between the hour and minute fields of a QLocale time format: the
// first character there that is neither a letter nor a quote; ":" when there is none.
QString timeSeparatorOf(const QString& timeFormat);

// The default QLocale's decimal and time separators.
QString decimalSeparator();
QString timeSeparator();

} // namespace platform::text
