#pragma once

namespace lexin::runtime {

// Bounds how many arenas glibc's allocator keeps, before any thread starts.
// Left alone it gives a thread that allocates at a busy moment an arena of
// its own and keeps what was freed in it, so a batch spread over a hundred
// threads held hundreds of MB that nothing used. A few shared arenas keep
// the same work within tens of MB at no measurable cost in speed.
void bound_allocator_arenas();

// Gives the system back the pages that freed memory left unused. Work that
// makes and frees a great many small blocks at once (a listing of many
// thousand paths) leaves them scattered through the arenas, where glibc
// keeps them for the process for good.
void release_free_memory();

}  // namespace lexin::runtime
