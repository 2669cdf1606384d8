// Display lists of compiled meshes. The pipeline only frees its lists all
// at once, so a mesh keeps its lists for its next compile and gives them back
// here when it goes; later compiles take given-back lists before asking the
// pipeline for new ones. A program that rebuilds or reloads meshes without
// end therefore holds a steady number of lists.
//
// A mesh's list numbers hold for the pipeline's list generation they were
// handed out in: once a reset of the pipeline has dropped every list, the
// numbers name lists of other meshes, so a mesh from before the reset draws
// nothing until it is compiled again, and its old numbers are neither used
// nor given back.
#pragma once

#include <cstdint>

#include "runtime/core/growable_array.h"

// Makes `ids` name exactly n lists of the pipeline: its own lists first (when
// `generation` is the pipeline's), then given-back ones, then new ones; lists
// it no longer needs are given back, and `generation` becomes the
// pipeline's. When the pipeline cannot add the lists still missing, or `ids`
// cannot grow, it keeps only those it has (count below n). A list given back
// when the pool has no room for it is dropped until the pipeline's next
// reset.
void assign_display_lists(GrowableArray<int32_t>& ids, uint32_t& generation, int32_t n);

// Gives every list of `ids` back (none when a reset has dropped them since
// `generation`); `ids` is left empty.
void give_back_display_lists(GrowableArray<int32_t>& ids, uint32_t generation);

// The list of entry `index` of `ids`, or -1 when there is none or a reset
// has dropped the lists since `generation`.
int32_t current_display_list(const GrowableArray<int32_t>& ids, uint32_t generation, int32_t index);

// How many lists wait to be taken again.
int32_t given_back_display_list_count();
