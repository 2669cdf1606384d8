/*
 * Joins two operands by constructing a String from the left one and appending the right one's
 * bytes, numbers becoming text on the way. Each named function is an instance of join.
 */
#include "runtime/core/string_concat.h"

#include "runtime/core/string_append.h"

namespace {

template <class L, class R>
String join(L left, R right) {
  String result(left);
  with_operand_text(right, [&](const char* bytes, uint32_t n) { string_append_bytes(result, bytes, n); });
  return result;
}

}  // namespace

#define STRING_CONCAT_DEFINE(l, r)                                                  \
  String string_concat_##l##_##r(STRING_KIND_##l left, STRING_KIND_##r right) {     \
    return join<STRING_KIND_##l, STRING_KIND_##r>(left, right);                     \
  }
STRING_CONCAT_KINDS(STRING_CONCAT_DEFINE)
#undef STRING_CONCAT_DEFINE
