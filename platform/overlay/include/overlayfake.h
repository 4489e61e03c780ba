// Test control of the overlay adapter stand-in. Every adapter call records a lqfake::Call
// named "OverlayAdapter::<method>" (construction "OverlayAdapter::OverlayAdapter", destruction
// "OverlayAdapter::~OverlayAdapter") with the adapter's serial number as its handle, and obeys
// lqfake::Fail / OnCall. lqfake::Reset() clears the state below.
//
// Arguments recorded: PrepareOverlayLayer {flag, layerId, layerAttr, buffer address};
// QueueBuffer {buffer address}; SetPosition / SetCrop {left, top, right, bottom};
// SetTransform {transform}.
#pragma once

#include <cstdint>
#include <vector>

namespace overlayfake {

// Adapters constructed and not yet destroyed.
int LiveAdapters();
// The next `count` constructions throw std::bad_alloc.
void FailConstruction(int count = 1);
// While on, every successful QueueBuffer hands out a release fence: the read end of a new
// pipe. The stand-in keeps the write end, so it can tell when every copy of the fence is closed.
void SetReleaseFences(bool on);
// Release fences handed out so far (their descriptor numbers at the time).
std::vector<int> FencesHandedOut();
// Fences handed out whose every copy has been closed, and those still open somewhere.
int FencesClosed();
int FencesOpen();

}  // namespace overlayfake
