// The value refresh, the heater output sliders and the temperature charts. Guards
// against: a wrong number form or unit, a calibration offset added to the wrong value
// (or missing), the locale's decimal mark ignored, bars not clamped (so left at their last
// value), sliders moved in the wrong mode or by the wrong rule, a refresh that writes
// output commands to the dew heater, a user's slider move that sends the wrong command or
// sends with the port closed, a failed write that is swallowed, points plotted outside the
// strict window or on the wrong series or colour, series growing for devices not
// connected, and charts not emptied by Connect All or emptied by Disconnect All. Expected
// texts, forms, bounds and colours are the display and chart behaviour's own; that a
// refresh never writes to the dew heater is this program's choice.
#include "OrbastelFixture.h"
#include "LocaleScope.h"

#include "platform/Guard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <functional>
#include <ostream>

using platform::fake::FakeDevice;

namespace {


// QLocale's own data: no system locale is needed.
const QLocale kPoint(QLocale::English, QLocale::UnitedStates);
// German formatting uses a comma as its decimal mark, US English a point; a case whose comma flag
// is true runs under this locale.
const QLocale kComma(QLocale::German, QLocale::Germany);

// Builds a dew-heater reply from a fixed template: the three outputs, the automode and the linked
// flag go into the %1 to %5 slots in that order, and every other field is the same in each case.
// The Latin-1 bytes are what gets pushed into the fake device.
QByteArray frame(int out1, int out2, int out3, int automode, int linked)
{
    return QStringLiteral("##12/13/10/85/7/%1/%2/%3/2/2/0/3/3/%4/%5/2**")
        .arg(out1)
        .arg(out2)
        .arg(out3)
        .arg(automode)
        .arg(linked)
        .toLatin1();
}

} // namespace

// Fixture used by every test here, adding helpers that read chart contents back.
class ValueDisplay : public OrbastelFixture {
protected:
    // Lists the point count of each series, all of ChartMRV's first and then ChartKVR's, each
    // chart in series order. The expected lists in the tests hold six entries in that order.
    QList<int> counts() const
    {
        QList<int> out;
        for (platform::Chart* c : {FormMain->ChartMRV, FormMain->ChartKVR})
            for (int i = 0; i < c->seriesCount(); ++i)
                out << c->series(i).count();
        return out;
    }
    // Copies a series' points in order, so a comparison checks both their order and any repeats.
    static QList<double> values(platform::ChartSeries& s)
    {
        QList<double> out;
        for (int i = 0; i < s.count(); ++i)
            out << s.value(i);
        return out;
    }
};

// ---- Value forms ---------------------------------------------------------------------

struct FormCase {
    // Used both as the test's name suffix and by PrintTo.
    const char* name;
    // Selects kComma when true and kPoint otherwise.
    bool comma;
    // Writes the stored reading and any calibration offsets before the refresh.
    std::function<void(TFormMain&, TDeviceValueStore&)> set;
    // Pointer to the member label the case checks, reached through FormMain with ->*.
    QLabel* TFormMain::*label;
    // Read with fromUtf8 so that the degree sign compares equal.
    const char* text; // UTF-8
};
// Cases print as their names in test listings.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class ValueForms : public ValueDisplay, public ::testing::WithParamInterface<FormCase> {};

// The locale holds only for this case's scope. No device is connected: setValues is called
// directly on what the case put into the store.
TEST_P(ValueForms, LabelShowsTheStoredValueInItsForm)
{
    const FormCase& c = GetParam();
    const LocaleScope scope(c.comma ? kComma : kPoint);
    c.set(*FormMain, DeviceValues);
    FormMain->setValues();
    EXPECT_EQ((FormMain->*c.label)->text(), QString::fromUtf8(c.text));
}

// Worked sums: ambient 10.25 with CalTA 3 shows 13.25 even though CalT1 is 5, so only CalTA
// applies to ambient. Humidity 65.5 and dew point 7 stay unchanged with every offset at 5. A dew
// point of -2.347 rounds to two decimals as -2.35. An output of 150 is printed as stored. Under
// the comma locale the decimal mark changes but a position of 12345 gets no grouping mark. The
// last lambda turns each case's name into its test suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueForms,
    ::testing::Values(
        FormCase{"ProbeOneWithItsOffset", false, [](TFormMain& m, TDeviceValueStore& v) { v.KVRLocTemp1 = 18.4; m.CalT1 = 2; },
                 &TFormMain::LabelKVRLocTemp1Value, "20.4 °C"},
        FormCase{"ProbeTwoWithANegativeOffset", false,
                 [](TFormMain& m, TDeviceValueStore& v) { v.KVRLocTemp2 = 1.5; m.CalT2 = -2; },
                 &TFormMain::LabelKVRLocTemp2Value, "-0.5 °C"},
        FormCase{"AmbientWhole", false, [](TFormMain& m, TDeviceValueStore& v) { v.KVRAmbTemp = 12; m.CalTA = 0; },
                 &TFormMain::LabelKVRAmbTempValue, "12 °C"},
        FormCase{"AmbientWithItsOffset", false,
                 [](TFormMain& m, TDeviceValueStore& v) { v.KVRAmbTemp = 10.25; m.CalTA = 3; m.CalT1 = 5; },
                 &TFormMain::LabelKVRAmbTempValue, "13.25 °C"},
        FormCase{"HumidityTakesNoOffset", false,
                 [](TFormMain& m, TDeviceValueStore& v) { v.KVRHumidity = 65.5; m.CalT1 = m.CalT2 = m.CalTA = 5; },
                 &TFormMain::LabelKVRHumidityValue, "65.5 %"},
        FormCase{"DewPointTwoDecimalsAndNoOffset", false,
                 [](TFormMain& m, TDeviceValueStore& v) { v.KVRDewpoint = 7; m.CalT1 = m.CalT2 = m.CalTA = 5; },
                 &TFormMain::LabelKVRDewpointValue, "7.00 °C"},
        FormCase{"DewPointRounded", false, [](TFormMain&, TDeviceValueStore& v) { v.KVRDewpoint = -2.347; },
                 &TFormMain::LabelKVRDewpointValue, "-2.35 °C"},
        FormCase{"PositionWithoutLeadingZeros", false, [](TFormMain&, TDeviceValueStore& v) { v.MRVPosition = 1234; },
                 &TFormMain::LabelMRVPositionValue, "1234"},
        FormCase{"SecondPositionNegative", false, [](TFormMain&, TDeviceValueStore& v) { v.MRV2Position = -50; },
                 &TFormMain::LabelMRV2PositionValue, "-50"},
        FormCase{"FocuserTemperature", false, [](TFormMain&, TDeviceValueStore& v) { v.MRVTemp = 21.5; },
                 &TFormMain::LabelMRVTempValue, "21.5 °C"},
        FormCase{"SecondFocuserTemperatureWhole", false, [](TFormMain&, TDeviceValueStore& v) { v.MRV2Temp = 20; },
                 &TFormMain::LabelMRV2TempValue, "20 °C"},
        FormCase{"Output", false, [](TFormMain& m, TDeviceValueStore&) { m.Out2 = 47; }, &TFormMain::LabelKVROut2Value,
                 "47 %"},
        FormCase{"OutputBeyondItsRangeAsReported", false, [](TFormMain& m, TDeviceValueStore&) { m.Out3 = 150; },
                 &TFormMain::LabelKVROut3Value, "150 %"},
        FormCase{"CommaFocuserTemperature", true, [](TFormMain&, TDeviceValueStore& v) { v.MRVTemp = 21.5; },
                 &TFormMain::LabelMRVTempValue, "21,5 °C"},
        FormCase{"CommaDewPoint", true, [](TFormMain&, TDeviceValueStore& v) { v.KVRDewpoint = 7; },
                 &TFormMain::LabelKVRDewpointValue, "7,00 °C"},
        FormCase{"CommaProbeWithOffset", true,
                 [](TFormMain& m, TDeviceValueStore& v) { v.KVRLocTemp1 = 18.4; m.CalT1 = 2; },
                 &TFormMain::LabelKVRLocTemp1Value, "20,4 °C"},
        FormCase{"CommaLocaleLeavesPositionsAlone", true, [](TFormMain&, TDeviceValueStore& v) { v.MRVPosition = 12345; },
                 &TFormMain::LabelMRVPositionValue, "12345"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a focuser is connected. Advancing the fake clock by 100 lets its temperature reply be read
// and the refresh run, so every label is written at once.
TEST_F(ValueDisplay, AFocuserReplyFillsEveryLabelFromTheStore)
{
    const LocaleScope scope(kPoint);
    FakeDevice& f = quietFocuser("ttyUSB0");
    connectUntracked();
    f.push("T=21.5\n");
    clock->advance(100);
    // Nothing was ever heard from focuser 2 or the dew heater: their labels show the store's zeros.
    const std::vector<std::pair<QLabel*, const char*>> expected{
        {FormMain->LabelMRVPositionValue, "0"},    {FormMain->LabelMRVTempValue, "21.5 °C"},
        {FormMain->LabelMRV2PositionValue, "0"},   {FormMain->LabelMRV2TempValue, "0 °C"},
        {FormMain->LabelKVRLocTemp1Value, "0 °C"}, {FormMain->LabelKVRLocTemp2Value, "0 °C"},
        {FormMain->LabelKVRHumidityValue, "0 %"},  {FormMain->LabelKVRAmbTempValue, "0 °C"},
        {FormMain->LabelKVRDewpointValue, "0.00 °C"}, {FormMain->LabelKVROut1Value, "0 %"},
        {FormMain->LabelKVROut2Value, "0 %"},      {FormMain->LabelKVROut3Value, "0 %"}};
    // The focuser's 21.5 is the only value not taken from the store's zeros, and the dew point
    // keeps its two decimals even at zero.
    for (const auto& [label, text] : expected)
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
}

// The labels print the raw power, but each bar is held to 0..100: 150 becomes 100 and -5 becomes
// 0.
TEST_F(ValueDisplay, BarsShowThePowerClampedToTheirRange)
{
    FormMain->Out1 = 150;
    FormMain->Out2 = -5;
    FormMain->Out3 = 47;
    FormMain->setValues();
    EXPECT_EQ(FormMain->ProgressBarOut1->value(), 100);
    EXPECT_EQ(FormMain->ProgressBarOut2->value(), 0);
    EXPECT_EQ(FormMain->ProgressBarOut3->value(), 47);
    EXPECT_EQ(FormMain->LabelKVROut1Value->text(), "150 %");
    EXPECT_EQ(FormMain->LabelKVROut2Value->text(), "-5 %");
    // A bar ignores a value outside its range: each must still move to its end.
    FormMain->Out1 = -5;
    FormMain->Out2 = 150;
    FormMain->Out3 = 250;
    FormMain->setValues();
    EXPECT_EQ(FormMain->ProgressBarOut1->value(), 0);
    EXPECT_EQ(FormMain->ProgressBarOut2->value(), 100);
    EXPECT_EQ(FormMain->ProgressBarOut3->value(), 100);
}

// ---- Sliders set by the refresh ---------------------------------------------------------

struct SliderCase {
    // Used as the test's name suffix.
    const char* name;
    // Written into the frame's slots in this order.
    int out1, out2, out3, automode, linked;
    int slider1, slider2, slider3; // positions after the refresh; they start at 3, 6, 8
    // Expected text of LabelAutomatic after the refresh: the auto text in auto mode, empty
    // otherwise.
    const char* modeLabel;
};
void PrintTo(const SliderCase& c, std::ostream* os) { *os << c.name; }

class RefreshSliders : public ValueDisplay, public ::testing::WithParamInterface<SliderCase> {};

// The mode label is preset to the auto text so that manual cases can show the refresh empties it.
TEST_P(RefreshSliders, FollowTheModeAndNeverWriteToTheDewHeater)
{
    const SliderCase& c = GetParam();
    // Placed while the port is closed, so these moves send nothing.
    FormMain->TrackBarKVR1->setValue(3);
    FormMain->TrackBarKVR2->setValue(6);
    FormMain->TrackBarKVR3->setValue(8);
    FakeDevice& k = quietDewHeater("ttyUSB0");
    connectUntracked();
    FormMain->LabelAutomatic->setText("Auto mode activated");

    // The frame is pushed and the clock advanced by 100 so the reply is parsed and the refresh
    // runs.
    k.push(frame(c.out1, c.out2, c.out3, c.automode, c.linked));
    clock->advance(100);
    // Stops the case if the frame was not parsed, since unmoved sliders would otherwise pass the
    // manual cases without proof.
    ASSERT_EQ(FormMain->Automode, c.automode); // the frame went through
    EXPECT_EQ(FormMain->TrackBarKVR1->value(), c.slider1);
    EXPECT_EQ(FormMain->TrackBarKVR2->value(), c.slider2);
    EXPECT_EQ(FormMain->TrackBarKVR3->value(), c.slider3);
    EXPECT_EQ(FormMain->LabelAutomatic->text(), c.modeLabel);
    // No bytes may reach the dew heater, and no command log line may appear since the mark,
    // however the sliders moved.
    EXPECT_TRUE(k.received.isEmpty()) << k.received.join(' ').toStdString();
    for (const QString& e : logSinceMark())
        EXPECT_FALSE(e.startsWith("KVR cmd")) << e.toStdString();
}

// Worked cases: auto and linked with outputs 47, 100, 9 gives sliders 4, 10, 0, the tens of each
// output. Auto and unlinked sets sliders one and two to 4 and 5 but leaves slider three at 8.
// Outputs of 150 and -20 are held at 10 and 0. Manual and linked copies slider two's 6 into slider
// three. A mode or link value of 2 counts as off: nothing moves and the label is emptied.
INSTANTIATE_TEST_SUITE_P(
    Modes, RefreshSliders,
    ::testing::Values(SliderCase{"AutoLinkedSetsAllThreeToTheTens", 47, 100, 9, 1, 1, 4, 10, 0, "Auto mode activated"},
                      SliderCase{"AutoUnlinkedLeavesSliderThree", 47, 55, 90, 1, 0, 4, 5, 8, "Auto mode activated"},
                      SliderCase{"AutoOutOfRangeIsHeldAtTheEnds", 150, -20, 0, 1, 1, 10, 0, 0, "Auto mode activated"},
                      SliderCase{"ManualLinkedCopiesSliderTwo", 47, 55, 90, 0, 1, 3, 6, 6, ""},
                      SliderCase{"ManualUnlinkedTouchesNothing", 47, 55, 90, 0, 0, 3, 6, 8, ""},
                      SliderCase{"OnlyOneMeansOn", 47, 55, 90, 2, 2, 3, 6, 8, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Sliders moved by the user ------------------------------------------------------------

struct MoveCase {
    const char* name;
    QSlider* TFormMain::*slider;
    Qt::Key key;
    int position;
    const char* command;
    const char* logLine;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class UserSliderMoves : public ValueDisplay, public ::testing::WithParamInterface<MoveCase> {};

// One key click on a connected dew heater: Right moves 0 to 1, PageUp moves 0 to 2, End moves to
// the maximum of 10. The command is S, the slider number, O, then the position times ten in three
// digits: 1 gives 010, 2 gives 020, 10 gives 100. The log line shows the command template and then
// the command actually sent, and no error is reported.
TEST_P(UserSliderMoves, SendTheOutputCommand)
{
    const MoveCase& c = GetParam();
    FakeDevice& k = quietDewHeater("ttyUSB0");
    connectUntracked();
    QTest::keyClick(FormMain->*c.slider, c.key);
    EXPECT_EQ((FormMain->*c.slider)->value(), c.position);
    EXPECT_EQ(k.takeReceived(), QList<QByteArray>{c.command});
    EXPECT_EQ(logSinceMark(), QStringList{c.logLine});
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UserSliderMoves,
    ::testing::Values(MoveCase{"ArrowOnSliderOne", &TFormMain::TrackBarKVR1, Qt::Key_Right, 1, "S1O010", "KVR cmd S1Oxxx :S1O010"},
                      MoveCase{"PageOnSliderTwo", &TFormMain::TrackBarKVR2, Qt::Key_PageUp, 2, "S2O020", "KVR cmd S2Oxxx :S2O020"},
                      MoveCase{"EndOnSliderThree", &TFormMain::TrackBarKVR3, Qt::Key_End, 10, "S3O100", "KVR cmd S3Oxxx :S3O100"}),
    [](const auto& info) { return std::string(info.param.name); });

// The slider is placed at 5 before connecting, so that move sends nothing. Home then takes it to
// 0, and zero is still padded to three digits.
TEST_F(ValueDisplay, SliderMovedBackToZeroSendsThreeZeros)
{
    FakeDevice& k = quietDewHeater("ttyUSB0");
    FormMain->TrackBarKVR2->setValue(5);
    connectUntracked();
    QTest::keyClick(FormMain->TrackBarKVR2, Qt::Key_Home);
    EXPECT_EQ(k.takeReceived(), QList<QByteArray>{"S2O000"});
}

// No device is connected. End still moves each slider, as slider three's 10 shows, yet nothing is
// logged or reported.
TEST_F(ValueDisplay, SliderMovesWithThePortClosedSendAndLogNothing)
{
    markLog();
    for (QSlider* s : {FormMain->TrackBarKVR1, FormMain->TrackBarKVR2, FormMain->TrackBarKVR3})
        QTest::keyClick(s, Qt::Key_End);
    EXPECT_EQ(FormMain->TrackBarKVR3->value(), 10);
    EXPECT_TRUE(logSinceMark().isEmpty());
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());
}

// Setting a failure makes the fake device's write fail. The log line is still written first, and
// then the device's message reaches the error report.
TEST_F(ValueDisplay, FailedSliderWriteReachesTheErrorReportAfterItsLogLine)
{
    FakeDevice& k = quietDewHeater("ttyUSB0");
    connectUntracked();
    k.failure = "Input/output error";
    QTest::keyClick(FormMain->TrackBarKVR3, Qt::Key_End);
    EXPECT_EQ(logSinceMark(), QStringList{"KVR cmd S3Oxxx :S3O100"});
    EXPECT_EQ(platform::errorReport::messages(), QStringList{"Input/output error"});
    // The slider keeps its new position although the write failed, and the device received
    // nothing.
    EXPECT_EQ(FormMain->TrackBarKVR3->value(), 10);
    EXPECT_TRUE(k.received.isEmpty());
}

// ---- Charts --------------------------------------------------------------------------

struct PlotCase {
    const char* name;
    // Writes the store and the offsets before one refresh.
    std::function<void(TFormMain&, TDeviceValueStore&)> set;
    platform::Chart* TFormMain::*chart;
    // Index of the series within the chosen chart.
    int series;
    // True when exactly one point is expected, false when the series must stay empty.
    bool plotted;
    double value;
    // Only checked when a point is plotted; empty for the other cases.
    QColor color;
};
void PrintTo(const PlotCase& c, std::ostream* os) { *os << c.name; }

class PlotWindow : public ValueDisplay, public ::testing::WithParamInterface<PlotCase> {};

// Both focusers and the dew heater are connected so that any series may grow. Only the case's
// series is then checked, after a single refresh.
TEST_P(PlotWindow, OnlyValuesStrictlyInsideArePlottedOnTheirSeries)
{
    const PlotCase& c = GetParam();
    quietFocuser("ttyUSB0");
    quietFocuser("ttyUSB1");
    quietDewHeater("ttyUSB2");
    connectUntracked();
    c.set(*FormMain, DeviceValues);
    FormMain->setValues();
    platform::ChartSeries& s = (FormMain->*c.chart)->series(c.series);
    ASSERT_EQ(s.count(), c.plotted ? 1 : 0);
    if (c.plotted) {
        EXPECT_DOUBLE_EQ(s.value(0), c.value);
        EXPECT_EQ(s.color(0), c.color);
        // The point's label is a clock time, five characters long.
        EXPECT_EQ(s.label(0).size(), 5); // "hh:nn"
    }
}

namespace {
// kBlue marks focuser one, kGreen both focuser two and probe two, kTeal probe one, kRed the dew
// point and kBlack ambient.
const QColor kBlue(0, 0, 255), kGreen(0, 128, 0), kTeal(0, 128, 128), kBlack(0, 0, 0), kRed(255, 0, 0);
using M = TFormMain;
using V = TDeviceValueStore;
} // namespace

// Only values strictly between -45 and 45 are plotted: 45 and -45 are left out, while 44.99 and
// -44.99 go in. Probes and ambient are tested on their sum with the offset: 43+2 = 45 is dropped,
// while 42.5+2 = 44.5 is plotted as 44.5. For probe two, -40 + (-5) = -45 is dropped. Ambient goes
// on series 3 and the dew point on series 2. A dew point of 60 is plotted as 60, so it has no
// upper bound and takes no CalTA, but -45 is still dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlotWindow,
    ::testing::Values(
        PlotCase{"FocuserAt45", [](M&, V& v) { v.MRVTemp = 45; }, &M::ChartMRV, 0, false, 0, {}},
        PlotCase{"FocuserJustBelow45", [](M&, V& v) { v.MRVTemp = 44.99; }, &M::ChartMRV, 0, true, 44.99, kBlue},
        PlotCase{"FocuserAtMinus45", [](M&, V& v) { v.MRVTemp = -45; }, &M::ChartMRV, 0, false, 0, {}},
        PlotCase{"FocuserJustAboveMinus45", [](M&, V& v) { v.MRVTemp = -44.99; }, &M::ChartMRV, 0, true, -44.99, kBlue},
        PlotCase{"FocuserAboveTheVisibleAxis", [](M&, V& v) { v.MRVTemp = 40; }, &M::ChartMRV, 0, true, 40, kBlue},
        PlotCase{"SecondFocuser", [](M&, V& v) { v.MRV2Temp = 12.5; }, &M::ChartMRV, 1, true, 12.5, kGreen},
        PlotCase{"SecondFocuserAt45", [](M&, V& v) { v.MRV2Temp = 45; }, &M::ChartMRV, 1, false, 0, {}},
        PlotCase{"ProbeOneSumAt45", [](M& m, V& v) { v.KVRLocTemp1 = 43; m.CalT1 = 2; }, &M::ChartKVR, 0, false, 0, {}},
        PlotCase{"ProbeOneSum", [](M& m, V& v) { v.KVRLocTemp1 = 42.5; m.CalT1 = 2; }, &M::ChartKVR, 0, true, 44.5, kTeal},
        PlotCase{"ProbeTwoSum", [](M& m, V& v) { v.KVRLocTemp2 = 10; m.CalT2 = 2; }, &M::ChartKVR, 1, true, 12, kGreen},
        PlotCase{"ProbeTwoSumAtMinus45", [](M& m, V& v) { v.KVRLocTemp2 = -40; m.CalT2 = -5; }, &M::ChartKVR, 1, false, 0, {}},
        PlotCase{"AmbientSumOnSeriesThree", [](M& m, V& v) { v.KVRAmbTemp = 10; m.CalTA = 1; }, &M::ChartKVR, 3, true, 11, kBlack},
        PlotCase{"AmbientSumAt45", [](M& m, V& v) { v.KVRAmbTemp = 44; m.CalTA = 1; }, &M::ChartKVR, 3, false, 0, {}},
        PlotCase{"DewPointOnSeriesTwoWithoutUpperBound", [](M& m, V& v) { v.KVRDewpoint = 60; m.CalTA = 1; }, &M::ChartKVR, 2, true, 60, kRed},
        PlotCase{"DewPointAtMinus45", [](M&, V& v) { v.KVRDewpoint = -45; }, &M::ChartKVR, 2, false, 0, {}},
        PlotCase{"DewPointJustAboveMinus45", [](M&, V& v) { v.KVRDewpoint = -44.99; }, &M::ChartKVR, 2, true, -44.99, kRed}),
    [](const auto& info) { return std::string(info.param.name); });

// The label shows the sum 45, but probe one's series stays empty. Probe two's series still gains
// its point, which proves the refresh did plot.
TEST_F(ValueDisplay, SumAtTheBoundIsShownButNotPlotted)
{
    quietDewHeater("ttyUSB0");
    connectUntracked();
    DeviceValues.KVRLocTemp1 = 43;
    FormMain->CalT1 = 2;
    FormMain->setValues();
    EXPECT_EQ(FormMain->LabelKVRLocTemp1Value->text(), QString::fromUtf8("45 °C"));
    EXPECT_EQ(FormMain->ChartKVR->series(0).count(), 0);
    EXPECT_EQ(FormMain->ChartKVR->series(1).count(), 1);
}

struct ConnectedCase {
    const char* name;
    // Focusers go on ttyUSB0 onward, one port each.
    int focusers;
    bool dewHeater;
    // Expected point counts per series.
    QList<int> counts; // ChartMRV 0, 1, then ChartKVR 0 to 3, after one refresh
};
void PrintTo(const ConnectedCase& c, std::ostream* os) { *os << c.name; }

class ConnectedSeries : public ValueDisplay, public ::testing::WithParamInterface<ConnectedCase> {};

// The dew heater sits on ttyUSB9, clear of the focusers' ports.
TEST_P(ConnectedSeries, OnlyConnectedDevicesSeriesGrow)
{
    const ConnectedCase& c = GetParam();
    for (int i = 0; i < c.focusers; ++i)
        quietFocuser(QStringLiteral("ttyUSB%1").arg(i));
    if (c.dewHeater)
        quietDewHeater("ttyUSB9");
    connectUntracked();
    FormMain->setValues();
    EXPECT_EQ(counts(), c.counts);
}

// Focuser two fills ChartMRV series 1 only when two focusers connect. The dew heater alone fills
// all four ChartKVR series and none of ChartMRV's.
INSTANTIATE_TEST_SUITE_P(Devices, ConnectedSeries,
                         ::testing::Values(ConnectedCase{"FocuserOneAlone", 1, false, {1, 0, 0, 0, 0, 0}},
                                           ConnectedCase{"TwoFocusers", 2, false, {1, 1, 0, 0, 0, 0}},
                                           ConnectedCase{"DewHeaterAlone", 0, true, {0, 0, 1, 1, 1, 1}},
                                           ConnectedCase{"All", 2, true, {1, 1, 1, 1, 1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame arrives at once, while the focuser reply waits 50. Within 100 there are two refreshes,
// and each adds one point to every connected series. With only one focuser, ChartMRV series 1
// stays empty.
TEST_F(ValueDisplay, EachReplyAddsAPointToEveryConnectedSeriesAndOnlyConnectAllEmptiesThem)
{
    FakeDevice& f = quietFocuser("ttyUSB0");
    FakeDevice& k = quietDewHeater("ttyUSB1");
    connectUntracked();
    k.push("##12/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2**");
    f.push("T=21.5\n", 50);
    clock->advance(100);
    EXPECT_EQ(counts(), (QList<int>{2, 0, 2, 2, 2, 2}));
    // The focuser had not replied at the frame's refresh: its stored value went in again.
    EXPECT_EQ(values(FormMain->ChartMRV->series(0)), (QList<double>{0, 21.5}));
    // The frame's values did not change between the two refreshes, so each dew-heater series
    // repeats its value.
    EXPECT_EQ(values(FormMain->ChartKVR->series(0)), (QList<double>{14, 14}));
    EXPECT_EQ(values(FormMain->ChartKVR->series(1)), (QList<double>{15, 15}));
    EXPECT_EQ(values(FormMain->ChartKVR->series(2)), (QList<double>{7, 7}));
    EXPECT_EQ(values(FormMain->ChartKVR->series(3)), (QList<double>{10, 10}));

    // Disconnecting keeps every point already plotted.
    clickConnectAll(); // Disconnect All
    ASSERT_FALSE(FormMain->ComPortMRV->connected());
    EXPECT_EQ(counts(), (QList<int>{2, 0, 2, 2, 2, 2}));

    // Nobody answers this time: the curves are emptied all the same.
    setPorts({});
    clickConnectAll();
    EXPECT_EQ(counts(), (QList<int>{0, 0, 0, 0, 0, 0}));
}
