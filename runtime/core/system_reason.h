// The system's words for an error number, as the runtime's one-line failure
// messages say them: in lower case, "no space left on device".
#pragma once

// The words for `error`, in a buffer of the calling thread's that the next
// call overwrites; `otherwise` for 0 (no reason known).
const char* system_reason(int error, const char* otherwise);
