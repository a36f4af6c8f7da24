// Number and time texts. Guards against: Qt's 'g' form switching to exponents at the wrong
// magnitudes, more than 15 significant digits showing binary noise (2 + 18.4), trailing
// zeros or a lone separator on whole numbers, group separators or a U+2212 minus leaking
// in from QLocale, a decimal point that ignores the default locale, "%0.2f" rounding and
// padding, lower-case or unsigned "nan"/"inf" texts, 12-hour clocks, "-1" fields from an
// invalid time, and a time separator taken from the wrong place of a locale's time format
// (a quoted 'h' taken for the hour field, a later mark taken for the first). Expected
// texts come from the rules for the general form, "%0.2f" and "hh:nn"; the time formats
// are those Qt 6.4 ships. Every locale here is QLocale's own data: no system locale is
// needed.
#include "platform/Text.h"
#include "LocaleScope.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <vector>

namespace text = platform::text;

namespace {

struct LocaleCase {
    const char* name;
    QLocale locale;
    QString decimal;
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }


class NumberTexts : public ::testing::TestWithParam<LocaleCase> {
protected:
    // Table texts are written with '.'; each locale swaps in its own separator.
    QString inLocale(QString s) const { return s.replace(QLatin1Char('.'), GetParam().decimal); }
    LocaleScope locale{GetParam().locale};
};

struct NumberCase {
    double value;
    const char* text;
};

TEST_P(NumberTexts, General)
{
    const std::vector<NumberCase> cases = {
        {21.5, "21.5"},
        {20, "20"},
        {-3.25, "-3.25"},
        {0, "0"},
        {-0.0, "0"},
        {2 + 18.4, "20.4"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {-2.0 / 3, "-0.666666666666667"},
        {12345.5, "12345.5"},
        {-1234567.25, "-1234567.25"},
        {0.00001, "0.00001"},
        {-0.000012345, "-0.000012345"},
        {0.0000099999999999999999, "0.00001"}, // rounds up into fixed notation
        {0.000001, "1E-6"},
        {-0.0000015, "-1.5E-6"},
        {1e14, "100000000000000"},
        {999999999999999, "999999999999999"},
        {-999999999999999, "-999999999999999"},
        {123456789012345.6, "123456789012346"},
        {999999999999999.9, "1E+15"}, // rounds up past 15 integer digits
        {1e15, "1E+15"},
        {1.5e20, "1.5E+20"},
        {-1.5e20, "-1.5E+20"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::max(), "1.79769313486232E+308"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::general(c.value), inLocale(QString::fromLatin1(c.text))) << c.text;
}

TEST_P(NumberTexts, TwoDecimals)
{
    const std::vector<NumberCase> cases = {
        {7, "7.00"},
        {-2.347, "-2.35"},
        {12345.5, "12345.50"},
        {0, "0.00"},
        {-0.001, "0.00"},
        {-17.999, "-18.00"},
        {1.005, "1.00"}, // the double is just below 1.005, as "%0.2f" sees it
        {1234567.891, "1234567.89"},
        {1e20, "100000000000000000000.00"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::fixed2(c.value), inLocale(QString::fromLatin1(c.text))) << c.text;
}

TEST_P(NumberTexts, Integer)
{
    const std::vector<std::pair<qint64, const char*>> cases = {
        {0, "0"},
        {1234, "1234"},
        {-1234567, "-1234567"},
        {std::numeric_limits<qint64>::max(), "9223372036854775807"},
        {std::numeric_limits<qint64>::min(), "-9223372036854775808"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(text::integer(value), QString::fromLatin1(expected)) << expected;
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberTexts,
    ::testing::Values(
        LocaleCase{"C", QLocale::c(), QStringLiteral(".")},
        LocaleCase{"English", QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral(".")},
        LocaleCase{"German", QLocale(QLocale::German, QLocale::Germany), QStringLiteral(",")},
        LocaleCase{"French", QLocale(QLocale::French, QLocale::France), QStringLiteral(",")},
        // Finnish groups with a blank and writes U+2212 for minus in QLocale's own texts.
        LocaleCase{"Finnish", QLocale(QLocale::Finnish, QLocale::Finland), QStringLiteral(",")}),
    [](const auto& info) { return std::string(info.param.name); });

struct TimeCase {
    QTime time;
    const char* hhnn;
    const char* hhnnss;
};

const std::vector<TimeCase> kTimes = {
    {QTime(9, 5, 7), "09:05", "09:05:07"},
    {QTime(0, 0, 0), "00:00", "00:00:00"},
    {QTime(14, 30, 0), "14:30", "14:30:00"}, // no "2:30 PM" from a 12-hour locale
    {QTime(23, 59, 59, 999), "23:59", "23:59:59"},
};

class ColonTimeTexts : public ::testing::TestWithParam<LocaleCase> {
protected:
    LocaleScope locale{GetParam().locale};
};

TEST_P(ColonTimeTexts, HourMinuteSecond)
{
    for (const auto& c : kTimes) {
        EXPECT_EQ(text::hhnn(c.time), QString::fromLatin1(c.hhnn));
        EXPECT_EQ(text::hhnnss(c.time), QString::fromLatin1(c.hhnnss));
    }
    EXPECT_EQ(text::hhnn(QTime()), QString());
    EXPECT_EQ(text::hhnnss(QTime()), QString());
}

INSTANTIATE_TEST_SUITE_P(Locales, ColonTimeTexts,
    ::testing::Values(
        LocaleCase{"C", QLocale::c(), {}},
        LocaleCase{"English", QLocale(QLocale::English, QLocale::UnitedStates), {}},
        LocaleCase{"German", QLocale(QLocale::German, QLocale::Germany), {}},
        LocaleCase{"French", QLocale(QLocale::French, QLocale::France), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Locales whose time separator is not a colon in the Qt data at hand. The format is
// checked first, since CLDR has changed such separators between versions. Needs only Qt's
// own locale data (QLocale), no system locale.
TEST(TimeTexts, FollowTheLocaleScopesSeparator)
{
    struct Candidate {
        QLocale locale;
        QString format;
    };
    const std::vector<Candidate> candidates = {
        {QLocale(QLocale::Finnish, QLocale::Finland), QStringLiteral("H.mm")},
        {QLocale(QLocale::Danish, QLocale::Denmark), QStringLiteral("HH.mm")},
    };
    int tried = 0;
    for (const auto& c : candidates) {
        if (c.locale.timeFormat(QLocale::ShortFormat) != c.format)
            continue;
        ++tried;
        LocaleScope locale(c.locale);
        EXPECT_EQ(text::timeSeparator(), QStringLiteral("."));
        EXPECT_EQ(text::hhnn(QTime(9, 5, 7)), QStringLiteral("09.05"));
        EXPECT_EQ(text::hhnnss(QTime(9, 5, 7)), QStringLiteral("09.05.07"));
    }
    if (tried == 0)
        GTEST_SKIP() << "Qt's locale data here gives no locale a time separator other than ':'";
}

TEST(TimeTexts, SeparatorOfAFormat)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"HH:mm", ":"},
        {"HH:mm:ss", ":"},
        {"H.mm", "."},
        {"h:mm AP", ":"},
        {"AP h.mm", "."},
        {"'Kl'. H.mm", "."},    // the '.' before the hour is not the separator
        {"'Uhr' H.mm", "."},    // nor is a quoted 'h' the hour field
        {"H. mm", "."},         // the first mark after the hour decides
        {"H:mm 'ч'.", ":"},
        {"HH 'h' mm", " "},     // quotes and the quoted letter are skipped
        {"HH'm'.mm", "."},      // a quoted 'm' is not the minute field
        {"HH'h'mm", ":"},
        {"HHmm", ":"},
        {"mm.ss", ":"},         // no hour field
        {"HH", ":"},            // no minute field
        {"", ":"},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(text::timeSeparatorOf(QString::fromUtf8(format)), QString::fromUtf8(expected))
            << format;
}

TEST(TimeTexts, NoArgumentFormsUseTheLocalClock)
{
    LocaleScope locale(QLocale::c());
    const QTime before = QTime::currentTime();
    const QString hm = text::hhnn();
    const QString hms = text::hhnnss();
    const QTime after = QTime::currentTime();
    EXPECT_TRUE(hm == text::hhnn(before) || hm == text::hhnn(after)) << hm.toStdString();
    EXPECT_TRUE(hms == text::hhnnss(before) || hms == text::hhnnss(after)) << hms.toStdString();
}

} // namespace
