// SPDX-License-Identifier: GPL-3.0-or-later
// The converter without a process: our bmconv library called on the caller's
// thread. The headless command uses it so a conversion needs neither a
// converter executable beside the program nor the time to start one, and it
// is safe to run from several threads at once (the library keeps no global
// state and never changes the current folder).
#pragma once

#include "converter/converterrunner.h"

class InProcessRunner : public ConverterRunner {
public:
    // `program` is ignored: the library is the converter. The run happens
    // inside start(), so `done` has been called when start() returns.
    void start(const QString& program, const QStringList& arguments,
               const QString& workingDir, Done done) override;
};
