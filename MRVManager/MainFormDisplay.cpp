// The value refresh, the heater output sliders and the temperature charts.
#include "MRVManager/MainForm.h"

#include "platform/Wire.h"
#include "platform/Failure.h"
#include "platform/Text.h"
#include "protocol/DewHeater.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>

namespace text = platform::text;

namespace {
const QString kDegrees = QStringLiteral(" °C");
const QString kPercent = QStringLiteral(" %");
// Temperatures at or beyond ±45 are left off the charts: 44.9 is plotted, 45.0 is not.
constexpr double kPlotLimit = 45;

bool inPlotWindow(double v) { return v > -kPlotLimit && v < kPlotLimit; }

// The refresh only shows the reported power: a slider moved by it must not send a command.
void showPosition(QSlider* slider, int position)
{
    // The blocker restores the slider's signals when it leaves scope.
    const QSignalBlocker quiet(slider);
    slider->setValue(position);
}
} // namespace

// Fills every label from DeviceValues and the last status frame, adding the calibration offsets to
// the heater temperatures. updateGraphic runs even if a label update throws.
void TFormMain::setValues()
{
    const TDeviceValueStore& v = DeviceValues;
    try {
        LabelMRVPositionValue->setText(text::integer(v.MRVPosition));
        LabelMRVTempValue->setText(text::general(v.MRVTemp) + kDegrees);
        LabelMRV2PositionValue->setText(text::integer(v.MRV2Position));
        LabelMRV2TempValue->setText(text::general(v.MRV2Temp) + kDegrees);
        // Example: a CalT1 of -1 with a raw 12.5 shows as "11.5 °C".
        LabelKVRLocTemp1Value->setText(text::general(CalT1 + v.KVRLocTemp1) + kDegrees);
        LabelKVRLocTemp2Value->setText(text::general(CalT2 + v.KVRLocTemp2) + kDegrees);
        LabelKVRHumidityValue->setText(text::general(v.KVRHumidity) + kPercent);
        LabelKVRAmbTempValue->setText(text::general(CalTA + v.KVRAmbTemp) + kDegrees);
        LabelKVRDewpointValue->setText(text::fixed2(v.KVRDewpoint) + kDegrees);
        LabelKVROut1Value->setText(text::integer(Out1) + kPercent);
        LabelKVROut2Value->setText(text::integer(Out2) + kPercent);
        LabelKVROut3Value->setText(text::integer(Out3) + kPercent);
        // A power outside 0 to 100 shows as an empty or a full bar.
        ProgressBarOut1->setValue(qBound(0, Out1, 100));
        ProgressBarOut2->setValue(qBound(0, Out2, 100));
        ProgressBarOut3->setValue(qBound(0, Out3, 100));
        if (Automode == 1) {
            LabelAutomatic->setText(QStringLiteral("Auto mode activated"));
            // Slider steps are tenths of the power: an Out1 of 73 shows as position 7.
            showPosition(TrackBarKVR1, Out1 / 10);
            showPosition(TrackBarKVR2, Out2 / 10);
            if (OutsLinked == 1)
                showPosition(TrackBarKVR3, Out3 / 10);
        } else {
            LabelAutomatic->clear();
            // In manual mode with linked outputs, slider 3 silently follows slider 2.
            if (OutsLinked == 1)
                showPosition(TrackBarKVR3, TrackBarKVR2->value());
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Erreur transformation SetValues :") + platform::messageOf(e));
    }
    updateGraphic();
}

void TFormMain::TrackBarKVR1Change() { outputSliderChange(1, TrackBarKVR1); }
void TFormMain::TrackBarKVR2Change() { outputSliderChange(2, TrackBarKVR2); }
void TFormMain::TrackBarKVR3Change() { outputSliderChange(3, TrackBarKVR3); }

// Skipped when the heater is not connected, which is why ClosePortKVR's slider resets send
// nothing. Position 7 asks for power 70.
void TFormMain::outputSliderChange(int output, QSlider* slider)
{
    if (!ComPortKVR->connected())
        return;
    const QString command = fromWire(protocol::dewheater::outputCommand(output, slider->value() * 10));
    LogDebug(QStringLiteral("KVR cmd S%1Oxxx :").arg(output) + command);
    // Not caught: a failed write reaches the default error report.
    ComPortKVR->writeStr(command);
}

void TFormMain::updateGraphic()
{
    const TDeviceValueStore& v = DeviceValues;
    try {
        // One time label is shared by every point added in this refresh.
        const QString label = text::hhnn();
        if (ComPortMRV->connected() && inPlotWindow(v.MRVTemp))
            ChartMRV->series(0).add(v.MRVTemp, label, QColor(0, 0, 255));
        if (ComPortMRV2->connected() && inPlotWindow(v.MRV2Temp))
            ChartMRV->series(1).add(v.MRV2Temp, label, QColor(0, 128, 0));
        if (ComPortKVR->connected()) {
            const double t1 = CalT1 + v.KVRLocTemp1;
            const double t2 = CalT2 + v.KVRLocTemp2;
            const double ta = CalTA + v.KVRAmbTemp;
            if (inPlotWindow(t1))
                ChartKVR->series(0).add(t1, label, QColor(0, 128, 128));
            if (inPlotWindow(t2))
                ChartKVR->series(1).add(t2, label, QColor(0, 128, 0));
            if (inPlotWindow(ta))
                ChartKVR->series(3).add(ta, label, QColor(0, 0, 0));
            // The dewpoint has only a lower bound, and it is drawn as series 2, while the ambient
            // temperature is series 3.
            if (v.KVRDewpoint > -kPlotLimit)
                ChartKVR->series(2).add(v.KVRDewpoint, label, QColor(255, 0, 0));
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Erreur updateGraphics :") + platform::messageOf(e));
    }
}
