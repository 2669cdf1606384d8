// Display lists of compiled meshes. The pipeline only frees its lists all
// at once, so a mesh keeps its lists for its next compile and gives them back
// here when it goes; later compiles take given-back lists before asking the
// pipeline for new ones. A program that rebuilds or reloads meshes without
// end therefore holds a steady number of lists.
#pragma once

#include <cstdint>

#include "runtime/core/growable_array.h"

// Makes `ids` name exactly n lists of the pipeline: its own lists first,
// then given-back ones, then new ones; lists it no longer needs are given
// back. An id that no longer names a pipeline list (the pipeline freed them
// all) is not used again. When the pipeline cannot add the lists still
// missing, `ids` keeps only those it has (count below n): the frames past
// count are neither recorded nor drawn.
void assign_display_lists(GrowableArray<int32_t>& ids, int32_t n);

// Gives every list of `ids` back; `ids` is left empty.
void give_back_display_lists(GrowableArray<int32_t>& ids);

// How many lists wait to be taken again.
int32_t given_back_display_list_count();
