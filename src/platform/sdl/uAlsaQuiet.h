// ALSA prints its own errors straight to stderr, eight "ALSA lib ..." lines for a machine
// without a sound card, from inside SDL's audio set-up. SDL opens libasound at run time, so
// the program reaches it the same way and hands it an error handler that says nothing; the
// reason SDL gives is what the program reports, in its own line.
#pragma once

namespace qm {

// Silences libasound's own error printing for the rest of the process. Call before SDL's
// audio is set up; does nothing where libasound is not installed.
void QuietAlsa();

}  // namespace qm
