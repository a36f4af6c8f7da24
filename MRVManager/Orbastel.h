#pragma once
// Start-up and exit of the window set: creation in order, the start-up settings, and the
// release in reverse order.

void CreateWindows();
void ApplyStartupSettings();
void ReleaseWindows();
