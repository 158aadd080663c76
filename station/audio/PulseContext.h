#pragma once
// The station's own connections to the sound server (the capture stream and
// the device queries) carry little data: a 16 kHz mono microphone and
// replies to queries. Over the socket that is a few kB per block; through
// shared memory each connection maps the server's pools and keeps touched
// 64 KiB slots of them resident (about 1 MB for the capture alone), and
// sets up a pool of its own.
#include <pulse/context.h>

// A context named `name` that moves its data over the socket, never through
// shared memory; null when libpulse cannot make one.
pa_context *NewSocketOnlyPulseContext(pa_mainloop_api *api, const char *name);
