#pragma once
// Orbastel's window set started as the program starts it, on ports the test names (the system
// lists no pseudo-terminal), and released as the program exits.
#include "MRVManager/MainForm.h"
#include "MRVManager/Orbastel.h"
#include "platform/Guard.h"
#include "platform/PortList.h"

#include <QStringList>

inline void startProgramOn(const QStringList& ports)
{
    platform::setPortLister([ports] { return ports; });
    platform::errorReport::setShowBoxes(false);
    platform::errorReport::clear();
    CreateWindows(0); // a web port of the system's choice: a running copy or another test may hold 1321
    ApplyStartupSettings();
}

inline void stopProgram()
{
    if (FormMain)
        ReleaseWindows();
    platform::setPortLister({});
}
