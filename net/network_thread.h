// The network thread: the one background thread, started by
// `net_start_thread` with the `NetSession` as its argument. Always answers 0.
#pragma once

int network_thread(void* session);
