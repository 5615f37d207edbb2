// SPDX-License-Identifier: GPL-3.0-or-later
// A logout (SIGHUP, SIGTERM) or Ctrl+C in the terminal (SIGINT) ends the
// window the way closing it does: the event loop returns, the window removes
// its workspace folders and the program folder's lock is given up. Without
// this the signal would kill the process and leave both behind.
#pragma once

class QCoreApplication;

// Installs the handlers; a second signal ends the program at once, as usual.
// A box open before the event loop runs (at start-up) is closed by the
// signal.
void quitOnStopSignals(QCoreApplication& app);

// Whether a stop signal has arrived: the window then closes without asking
// anything, since no one may be there to answer.
bool stopSignalReceived();
