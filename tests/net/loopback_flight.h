// Whether the kernel still carries bytes between two sockets of this
// process: a test that runs a host and its peers in one process waits for
// loopback delivery, which a busy machine can put off, instead of for time.
#pragma once

// True while bytes sent either way between `fd` and the other end of its
// connection, a socket of this same process, have left one socket and not
// yet reached the other, while the other has room for them (bytes sent into
// a window that then closed wait for its reader, not for the kernel). False
// when the other end is not (or no longer) in this process.
bool loopback_in_flight(int fd);

// True once nothing is in flight between `fd` and its other end (as above)
// and every byte either end sent has been acknowledged: a sender's kernel
// frees what it sent, and takes more from its program, only at the
// acknowledgement, which a busy machine may delay well after the bytes.
bool loopback_settled(int fd);

// The descriptor of this process at the other end of `fd`'s connection, or
// -1 when that end is not in this process.
int loopback_other_end(int fd);
