// Array append and index: the runtime's three array templates beside
// std::vector doing the same work in the same run.
//
// RecordArray::append copies the whole array into a new block every time (no
// spare room), so its cost grows with n squared; GrowableArray grows by whole
// steps; NumberArray indexes through its checked strides, std::vector through
// at().
#include <benchmark/benchmark.h>

#include <vector>

#include "game/game_records.h"
#include "runtime/core/growable_array.h"
#include "runtime/core/number_array.h"
#include "runtime/core/record_array.h"

namespace {

void add(RecordArray<PadRecord>& list, const PadRecord& pad) { list.append(pad); }
void add(GrowableArray<PadRecord>& list, const PadRecord& pad) { list.append(pad); }
void add(std::vector<PadRecord>& list, const PadRecord& pad) { list.push_back(pad); }

template <class List>
void append_pads(benchmark::State& state) {
  for (auto _ : state) {
    List list;
    for (int64_t n = 0; n < state.range(0); ++n) add(list, PadRecord{float(n % 16), float(n % 12), 1.0f});
    benchmark::DoNotOptimize(&list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The game's board: a [100][100] number array, indexed [column][row].
constexpr int32_t side = 100;

struct NumberBoard {
  NumberArray<float> cells;
  NumberBoard() { cells.dimension(side, side); }
  float at(int32_t column, int32_t row) const { return *cells.element_at(column, row); }
};

struct VectorBoard {
  std::vector<float> cells = std::vector<float>(side * side, 0.0f);
  float at(int32_t column, int32_t row) const { return cells.at(column + row * side); }
};

template <class Board>
void sum_board(benchmark::State& state) {
  const Board board;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int32_t row = 0; row < side; ++row)
      for (int32_t column = 0; column < side; ++column) sum += board.at(column, row);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

BENCHMARK_TEMPLATE(append_pads, RecordArray<PadRecord>)->Arg(16)->Arg(256);
BENCHMARK_TEMPLATE(append_pads, GrowableArray<PadRecord>)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK_TEMPLATE(append_pads, std::vector<PadRecord>)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK_TEMPLATE(sum_board, NumberBoard);
BENCHMARK_TEMPLATE(sum_board, VectorBoard);

}  // namespace
