// SIGTERM, SIGINT and SIGHUP end the program in order, whatever it is showing: the handler
// only records the request, and every loop of the back end (saver window, dialog, message
// box, preview wait) looks at it and closes what it shows.
#pragma once

namespace qm {

void InstallTerminationSignals();
bool TerminationRequested();

}  // namespace qm
