// The POSIX port has no console control events and no windows, so nothing here ever cancels the
// interrupt pin. SIGINT and SIGTERM keep their default action: a host tool that is asked to stop
// stops, where a handler that only cancelled the pin would leave it running.
#include "process/console_signals.h"

void ConsoleSignalsInit() {}
