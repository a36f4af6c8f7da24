#pragma once
// Start-up and exit of the window set: creation in order, the start-up settings, and the
// release in reverse order.

#include <QtGlobal>

// The web server's port: tests pass 0 and read the bound port from FormMRVWS->Server.
void CreateWindows(quint16 webPort = 1321);
void ApplyStartupSettings();
void ReleaseWindows();
