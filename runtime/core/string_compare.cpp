/*
 * Generates the named comparisons from one template, relate, which picks at compile time between
 * comparing bytes and comparing numbers. Two texts go through strcmp, whose result is then related
 * to 0; when one side is a number, the other is first parsed to that type. The three-way functions
 * at the end do their own work without relate.
 */
#include "runtime/core/string_compare.h"

#include <cstring>
#include <type_traits>

#include "runtime/core/number_text.h"

namespace {

enum class Relation { eq, ne, lt, gt, le, ge };

// With NaN on either side the answer is 0 for each relation except ne, which gives 1.
template <Relation op, class A>
int32_t holds(A a, A b) {
  switch (op) {
    case Relation::eq: return a == b;
    case Relation::ne: return a != b;
    case Relation::lt: return a < b;
    case Relation::gt: return a > b;
    case Relation::le: return a <= b;
    case Relation::ge: return a >= b;
  }
  return 0;
}

// A string read as the kind of number it is compared with. The string side
// never carries more than float precision, also against a double.
template <StringNumber N>
N read_as(const char* text) {
  if constexpr (std::is_same_v<N, int32_t>) {
    return text_to_int(text);
  } else {
    return static_cast<N>(text_to_float(text));
  }
}

template <Relation op, class L, class R>
int32_t relate(L left, R right) {
  if constexpr (StringText<L> && StringText<R>) {
    if constexpr (op == Relation::eq && std::is_same_v<L, const String&> && std::is_same_v<R, const String&>) {
      // Different lengths settle equality without reading the bytes; equal lengths still go on to
      // strcmp.
      if (left.length != right.length) return 0;
    }
    return holds<op>(std::strcmp(text_of(left), text_of(right)), 0);
  } else if constexpr (StringText<L>) {
    return holds<op>(read_as<R>(text_of(left)), right);
  } else {
    // The operands keep their order: 7 lt "10" reads 10 and answers 1, although as text "10" sorts
    // before "7".
    return holds<op>(left, read_as<L>(text_of(right)));
  }
}

template <class A>
int32_t three_way(A a, A b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

#define STRING_COMPARE_DEFINE(op, l, r)                                          \
  int32_t string_##op##_##l##_##r(STRING_KIND_##l left, STRING_KIND_##r right) { \
    return relate<Relation::op, STRING_KIND_##l, STRING_KIND_##r>(left, right);  \
  }
// Each pair of kinds expands to six functions, one per relation.
#define STRING_COMPARE_DEFINE_PAIR(l, r) STRING_COMPARE_OPS(STRING_COMPARE_DEFINE, l, r)
STRING_COMPARE_KINDS(STRING_COMPARE_DEFINE_PAIR)
#undef STRING_COMPARE_DEFINE_PAIR
#undef STRING_COMPARE_DEFINE

int32_t string_compare_str_text(const String& left, const char* right) { return std::strcmp(left.data, right); }

int32_t string_compare_str_float(const String& left, const float* right) {
  return three_way(left.to_float(), *right);
}

int32_t string_compare_str_int(const String& left, const int32_t* right) { return three_way(left.to_int(), *right); }
