/*
 * Compares two mesh descriptions as whole strings and, when they differ, goes back from the first
 * differing byte to the start of its line, so that the reason can quote that line from both sides.
 */
#include "model_agreement.h"

#include <algorithm>

namespace {

// Line `start` of `text` up to its end, without the newline.
std::string line_at(const std::string& text, size_t start) {
  if (start >= text.size()) return "(nothing: the description ends)";
  const size_t end = text.find('\n', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

bool meshes_agree(const std::string& ours, const std::string& peer, std::string& why) {
  if (ours.rfind("mesh ", 0) != 0 || peer.rfind("mesh ", 0) != 0) {
    why = "a side gave no description of its mesh";
    return false;
  }
  if (ours == peer) return true;
  const size_t differs = static_cast<size_t>(std::mismatch(ours.begin(), ours.end(), peer.begin(), peer.end()).first - ours.begin());
  // Both texts are equal before `differs`, so a line start found in ours holds for the peer's too.
  const size_t start = ours.rfind('\n', differs == 0 ? 0 : differs - 1);
  const size_t line = start == std::string::npos ? 0 : start + 1;
  why = "the meshes differ first at \"" + line_at(ours, line) + "\" (ours) against \"" + line_at(peer, line) + "\"";
  return false;
}
