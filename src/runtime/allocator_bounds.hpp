#pragma once

namespace lexin::runtime {

// Bounds what glibc's allocator keeps of memory the program has freed; called
// before any thread starts. Left alone, glibc gives a thread that allocates at
// a busy moment an arena of its own and keeps what was freed in it, so a batch
// spread over a hundred threads held hundreds of MB that nothing used; a few
// shared arenas keep the same work within tens of MB at no measurable cost in
// speed. Left alone, glibc also raises the size above which a block is mapped
// on its own (and given back to the system when freed) to the largest block
// freed so far, up to 32 MB: after one large picture the next ones' buffers
// (a progressive JPEG's 24 and 48 MB of coefficients, say) were carved from
// the arenas and stayed there, hundreds of MB after a batch. A fixed size
// keeps every large block mapped on its own.
void bound_allocator();

// Gives the system back the pages that freed memory left unused. Work that
// makes and frees a great many small blocks at once (a listing of many
// thousand paths) leaves them scattered through the arenas, where glibc
// keeps them for the process for good.
void release_free_memory();

}  // namespace lexin::runtime
