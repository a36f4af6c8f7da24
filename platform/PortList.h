#pragma once
// The system's serial ports, named as Linux shows them (ttyUSB0, ttyACM0, ttyS0), sorted
// ascending without regard to case, character by character (so ttyS10 comes before ttyS2).
#include <QStringList>
#include <functional>

namespace platform {

QStringList listPorts();
// Tests give their own list (it is sorted the same way); an empty function restores the system's.
void setPortLister(std::function<QStringList()> lister);
QStringList sortedPortNames(QStringList names);

} // namespace platform
