#include "runtime/media/bitmap_font.h"

#include "runtime/core/load_rules.h"
#include "runtime/files/file_names.h"
#include "runtime/media/rgba_buffer.h"

void BitmapFont::clear() {
  for (int32_t i = 0; i < glyph_count; ++i) glyphs[i].free_pixels();
  char_width = 0;
  char_height = 0;
}

int32_t BitmapFont::build_from_image(const RgbaBuffer& picture) {
  clear();
  int32_t cw = picture.width / 16;
  int32_t ch;
  if (picture.width < picture.height) {
    glyph_count = 256;
    ch = picture.height / 16;
  } else {
    glyph_count = 128;
    ch = picture.height / 8;
  }
  // Cells of no size (a picture narrower than 16 or lower than its rows)
  // leave every glyph empty.
  if (cw > 0 && ch > 0) {
    for (int32_t i = 0; i < glyph_count; ++i) {
      ImageRect cell;
      cell.left = i % 16 * cw;
      cell.right = cell.left + cw - 1;
      cell.top = i / 16 * ch;
      cell.bottom = cell.top + ch - 1;
      glyphs[i].convert_from_rgba(picture, 0, &cell);
    }
  }
  char_width = static_cast<int16_t>(cw);
  char_height = static_cast<int16_t>(ch);
  return 1;
}

int32_t BitmapFont::load_file(const char* name, uint32_t key) {
  clear();
  // One load: the decoded picture and the glyphs cut from it.
  const LoadScope scope(PICTURE_LOAD_RULE);
  RgbaBuffer picture;
  if (!picture.load_picture(name, key)) return 0;
  build_from_image(picture);
  if (!scope.refused()) return 1;
  clear();
  report_load_failure(name, scope.refusal_reason());
  return 0;
}

void BitmapFont::blit_string(const char* text, int32_t x, int32_t y) const {
  // The pen is 64-bit: a line that starts near the end of the int range stops there.
  int64_t pen = x;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && pen <= INT32_MAX; ++p) {
    const Image16& glyph = glyphs[*p % glyph_count];
    glyph.blit(static_cast<int32_t>(pen), y, 0, 0, glyph.width, glyph.height);
    pen += char_width;
  }
}
