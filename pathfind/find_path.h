// find_path: the language's path-planning command.
//
// `costs` is a [width][height] float array (x the first index, y the second);
// a cell costing 0 or less, or not a number, is blocked, and only each cost's
// ratio to the largest matters. The path found is written to `result` as
// [n][2] rows (x, y), start first and goal last, and n is the answer. Entering
// a cell costs 1 + cost / largest cost; the start cell is never charged, so a
// blocked start still has paths. The weight is clamped to 0 .. 1 (not a number
// gives 1): up to 0.5 the path is a cheapest one. Above 0.5 the path may be
// dearer, and the search is not always quicker: it heads for the goal first
// and may then reach cells it has closed again more cheaply, each time
// expanding them again. On open ground it closes far fewer cells; where a wall
// stands between start and goal it can take many times as long as at 0.5, and
// on a grid made for it (many branches each reaching one open area near the
// goal later and more cheaply than the one before) its time grows as the
// cells to the power 1.5. Whether the goal can be reached at all is known
// first, whatever the weight: a blocked goal answers 0 at once, and a walk
// from the start through passable cells, each at most once and the one
// nearest the goal first, stopping at the goal, answers 0 without a search
// when it never gets there.
//
// Refused input (start or goal outside the grid, start equal to goal, no
// passable cell, a grid too large to hold) answers 0 and leaves `result` as it
// was; when no path exists the answer is 0 and `result` has no elements.
// `costs` and `result` may be the same array.
//
// Each thread keeps one planner between its calls, and with it the planner's
// blocks: 76 bytes a cell of the last grid it searched on a 64-bit machine (56
// on a 32-bit one), up to twice that when the grid before was larger, pages
// touched only where a search or the walk before it went; a refused call changes none of them. A
// call whose grid the kept blocks hold, and not more than twice over, takes
// no memory; any other allocates its blocks anew. A call that cannot have its
// memory answers 0, leaves `result` as it was and spoils nothing for the
// next. find_path_release gives the thread's blocks back; the next call
// allocates them anew. A call made while its thread ends, once the thread's
// planner is gone, uses a planner of its own and frees it before returning.
#pragma once

#include <cstdint>

#include "runtime/core/number_array.h"

int32_t find_path(const NumberArray<float>& costs, NumberArray<float>& result, float weight, int32_t start_x,
                  int32_t start_y, int32_t goal_x, int32_t goal_y);
void find_path_release();
