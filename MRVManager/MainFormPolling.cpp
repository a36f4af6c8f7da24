// The poll ticks and the receive handlers that assemble the devices' replies.
#include "MRVManager/MainForm.h"

#include "platform/Wire.h"
#include "platform/Failure.h"
#include "protocol/DeviceNumber.h"
#include "protocol/DewHeater.h"
#include "protocol/Focuser.h"

#include <array>

namespace focuser = protocol::focuser;
namespace dewheater = protocol::dewheater;

namespace {
// The most characters taken from a port in one receive call.
constexpr int kChunk = 80;
const QString kIncomplete = QStringLiteral("    incomplet, Bufferisation !");

// Widens to qulonglong so that any size_t matches one QString::number overload without ambiguity.
QString number(std::size_t n) { return QString::number(static_cast<qulonglong>(n)); }
} // namespace

// Polls both focusers on one tick. Each call returns at once if that focuser's port is not
// connected.
void TFormMain::getValuesMRV()
{
    pollFocuser(focuser(1));
    pollFocuser(focuser(2));
}

void TFormMain::pollFocuser(const Focuser& f)
{
    if (!f.port->connected())
        return;
    // Alternates requests: when nextPollPosition is true this tick asks for the position and the
    // next asks for the temperature, so each reading is refreshed every other tick.
    const QString request = fromWire(f.nextPollPosition ? focuser::kPosition : focuser::kTemperature);
    try {
        // Focuser 1 drops what is waiting before it asks; focuser 2 does not.
        if (f.purgeBeforeRequest)
            f.port->clearBuffer();
        f.port->writeStr(request);
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Erreur écriture ComPort") + f.tag + QStringLiteral(" :") + platform::messageOf(e));
    }
    // Flips even when the write threw, so a failed request is not retried and the next tick asks
    // for the other reading.
    f.nextPollPosition = !f.nextPollPosition;
    LogDebug(f.tag + QStringLiteral(" Tx: ") + request);
}

void TFormMain::MRVcharsReceived() { receiveFocuser(focuser(1)); }
void TFormMain::MRV2charsReceived() { receiveFocuser(focuser(2)); }

// Appends what the port holds to the focuser's buffer and parses only once bufferState reports a
// complete line. The buffer survives between calls until a line is handled or the limit is passed.
void TFormMain::receiveFocuser(const Focuser& f)
{
    const QString bufferName = QStringLiteral("RxBuffer") + f.tag;
    // With the port closed nothing is read, but the text already buffered is still examined.
    if (f.port->connected()) {
        QString chunk;
        try {
            chunk = f.port->readStr(kChunk);
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("Erreur lecture ComPort") + f.tag + QStringLiteral(" :") + platform::messageOf(e));
            // A failed read returns before the buffer check and keeps earlier characters for the
            // next call.
            return;
        }
        LogDebug(f.tag + QStringLiteral(" Rx:") + chunk + QStringLiteral(" - ") + bufferName + QLatin1Char(':') +
                 f.rxBuffer);
        f.rxBuffer += chunk;
    }

    const std::string buffer = toWire(f.rxBuffer);
    switch (focuser::bufferState(buffer)) {
    case focuser::BufferState::Incomplete:
        LogDebug(kIncomplete);
        return;
    case focuser::BufferState::Overflowed:
        LogDebug(bufferName + QStringLiteral(" emptied: more than ") + QString::number(kFocuserBufferLimit) +
                 QStringLiteral(" characters without a line feed"));
        // Emptied so that characters with no line feed cannot build up past the limit.
        f.rxBuffer.clear();
        return;
    case focuser::BufferState::Line:
        break;
    }

    const focuser::Reply reply = focuser::readReply(buffer);
    LogDebug(QStringLiteral("OK ") + bufferName + QLatin1Char(':') + f.rxBuffer + QStringLiteral(" Pos(P)=") +
             number(reply.marks.p) + QStringLiteral(" Pos(T)=") + number(reply.marks.t) +
             QStringLiteral(" Pos(#10)=") + number(reply.marks.lf));
    try {
        if (reply.position) {
            LogDebug(QStringLiteral("     extracted ") + f.tag + QStringLiteral(" pos:") + fromWire(*reply.position));
            // A position that fails isAcceptedPosition is logged but not stored. setValues still
            // runs and shows the previous position.
            if (focuser::isAcceptedPosition(*reply.position))
                f.position = protocol::toInt32(*reply.position);
            setValues();
        }
        if (reply.temperature) {
            const std::string& temperature = *reply.temperature;
            LogDebug(QStringLiteral("Left:") + fromWire(reply.line) + QStringLiteral(" Length:") +
                     number(reply.line.size()));
            LogDebug(QStringLiteral("Right:") + fromWire(temperature) + QStringLiteral(" Length:") +
                     number(temperature.size()));
            LogDebug(QStringLiteral("     extracted ") + f.tag + QStringLiteral(" temp:") + fromWire(temperature));
            f.temp = protocol::toDecimal(temperature);
            setValues();
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Erreur extraction ") + f.tag + QStringLiteral(" :") + platform::messageOf(e));
    }
    // Cleared after each handled line, also when extraction threw, so the same reply is never
    // parsed twice.
    f.rxBuffer.clear();
}

// Sends the same status request on every tick, without purging first and without alternating.
void TFormMain::getValuesKVR()
{
    if (!ComPortKVR->connected())
        return;
    const QString request = fromWire(dewheater::kStatus);
    try {
        ComPortKVR->writeStr(request);
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Erreur écriture ComPortKVR :") + platform::messageOf(e));
    }
    LogDebug(QStringLiteral("KVR Tx: ") + request);
}

void TFormMain::KVRcharsReceived()
{
    QString& rx = DeviceValues.RxBufferKVR;
    QString chunk;
    if (ComPortKVR->connected()) {
        try {
            chunk = ComPortKVR->readStr(kChunk);
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("Erreur lecture ComPortKVR :") + platform::messageOf(e));
            return;
        }
        LogDebug(QStringLiteral("KVR Rx:") + chunk + QStringLiteral(" - RxBufferKVR:") + rx);
    }
    // A chunk holding the discard letter throws away both the buffered text and the chunk itself.
    // Otherwise the chunk is appended.
    if (dewheater::hasDiscardLetter(toWire(chunk)))
        rx.clear();
    else
        rx += chunk;
    if (rx.size() > static_cast<qsizetype>(dewheater::kBufferLimit))
        rx.clear();
    // Nothing is parsed until the buffer holds a whole frame. Partial frames stay buffered for
    // later chunks.
    if (!dewheater::holdsFrame(toWire(rx))) {
        LogDebug(kIncomplete);
        return;
    }

    // Where each field goes, in frame order: five readings, then eleven settings.
    const std::array<double*, 5> readings{&DeviceValues.KVRLocTemp1, &DeviceValues.KVRLocTemp2,
                                          &DeviceValues.KVRAmbTemp, &DeviceValues.KVRHumidity,
                                          &DeviceValues.KVRDewpoint};
    const std::array<qint32*, 11> settings{&Out1, &Out2, &Out3, &CalT1, &CalT2, &CalTA,
                                           &ThrT1, &ThrT2, &Automode, &OutsLinked, &Aggressivity};
    try {
        LogDebug(QStringLiteral("!!Début et fin trouvés :") + rx);
        // Fields go in kFields order. Decimal ones go to readings[i]; the others go to settings
        // shifted by the five readings, so i = 5 writes Out1 and i = 15 writes Aggressivity.
        for (int i = 0; i < static_cast<int>(dewheater::kFields.size()); ++i) {
            const std::string text = dewheater::fieldText(toWire(rx), i);
            if (dewheater::kFields[static_cast<size_t>(i)].decimal)
                *readings[static_cast<size_t>(i)] = protocol::toDecimal(text);
            else
                *settings[static_cast<size_t>(i) - readings.size()] = protocol::toInt32(text);
            LogDebug(QString::fromLatin1(dewheater::kFields[static_cast<size_t>(i)].logText) + fromWire(text));
            // Between fields the buffer is cut after its first slash. No cut follows the last
            // field.
            if (i + 1 < static_cast<int>(dewheater::kFields.size()))
                rx = fromWire(dewheater::afterFirstSlash(toWire(rx)));
        }
        // Reached only when every field converted. After an exception the buffer stays as the loop
        // left it.
        rx.clear();
        setValues();
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Erreur extraction KVR getall :") + platform::messageOf(e));
    }
}
