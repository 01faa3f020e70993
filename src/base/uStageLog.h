// Marks on the way from the process's start to its first frame. The core only names the
// stages it passes; a back end that wants them (QUILLMERE_TIMING=stages) installs a sink
// that stamps each with its clocks. Without a sink a mark costs one load.
#pragma once

namespace qm {

using TStageSink = void (*)(const char* Stage);

// Installs Sink (nullptr: none). Set it before the stages run; it is not guarded.
void SetStageSink(TStageSink Sink);

// Passes Stage to the sink, if there is one.
void StageMark(const char* Stage);

}  // namespace qm
