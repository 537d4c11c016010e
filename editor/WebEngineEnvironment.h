// Switches for the browser engine, to be set before Qt starts.
#pragma once

namespace pagewell {

// The engine's sandbox cannot run for root, and a virtual display has no GPU: only then (or in
// a test run, which always has a virtual display) are the sandbox and the GPU turned off. The
// editor's URL scheme is registered here too, as the engine wants it before it starts.
void PrepareWebEngine(bool testRun);

}  // namespace pagewell
