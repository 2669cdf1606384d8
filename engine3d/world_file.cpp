// Loading ";DDW" world files (see world_file.h).
#include "engine3d/world_file.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "runtime/files/ini_document.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/image16.h"
#include "runtime/media/rgba_buffer.h"

namespace {

constexpr int32_t NAME_SIZE = 1024;

const char* find_value(const IniDocument& document, const char* section, const char* key) {
  for (int32_t s = 0; s < document.sections.count; ++s) {
    const IniSection& candidate = document.sections.data[s];
    if (strcasecmp(candidate.name.data, section) != 0) continue;
    for (int32_t e = 0; e < candidate.entries.count; ++e) {
      const IniEntry& entry = candidate.entries.data[e];
      if (strcasecmp(entry.key.data, key) == 0) return entry.value.data;
    }
    break;
  }
  return "NO_DATA";
}

int32_t find_number(const IniDocument& document, const char* section, const char* key) {
  return String(find_value(document, section, key)).to_int();
}

int32_t find_count(const IniDocument& document, const char* section) {
  const int32_t count = find_number(document, section, "count");
  return count < 0 ? 0 : count > WORLD_MAX_COUNT ? WORLD_MAX_COUNT : count;
}

// The folder part of `name` (through its last '/' or '\'); empty for a
// memory-file name. False for a name too long to hold: nothing listed beside
// it can be named.
bool folder_of(const char* name, char* folder) {
  folder[0] = '\0';
  if (is_memory_name(name)) return true;
  if (std::strlen(name) >= static_cast<size_t>(NAME_SIZE)) return false;
  size_t end = 0;
  for (size_t i = 0; name[i]; ++i) {
    if (name[i] == '/' || name[i] == '\\') end = i + 1;
  }
  std::memcpy(folder, name, end);
  folder[end] = '\0';
  return true;
}

// The listed name joined to the folder and resolved; false when it does not
// fit or does not resolve.
bool resolve_listed(const char* folder, const char* listed, char* resolved) {
  if (!folder) return false;
  char full[NAME_SIZE];
  const int length = std::snprintf(full, sizeof full, "%s%s", folder, listed);
  if (length < 0 || length >= NAME_SIZE) return false;
  return resolve_resource(asset_resolver, full, resolved, 1) != 0;
}

int32_t texture_number(const IniDocument& document, int32_t k, const char* suffix) {
  char key[32];
  std::snprintf(key, sizeof key, "%d%s", k, suffix);
  const int32_t number = find_number(document, "objects", key);
  return number > 0 ? number - 1 : number;
}

}  // namespace

int32_t load_world_file(const char* path, ObjectSlot& slot, uint32_t transparent_colour, const char* folder_name) {
  slot.loaded = 1;
  slot.multi_object = 1;
  slot.under_construction = 0;
  IniDocument document;
  ini_load(document, String(path));
  char folder_text[NAME_SIZE];
  const char* folder = folder_of(folder_name ? folder_name : path, folder_text) ? folder_text : nullptr;
  char key[16];
  char resolved[NAME_SIZE];

  const int32_t texture_count = find_count(document, "textures");
  slot.textures.reserve(texture_count);
  slot.textures.count = texture_count;
  for (int32_t k = 1; k <= texture_count; ++k) {
    std::snprintf(key, sizeof key, "%d", k);
    if (!resolve_listed(folder, find_value(document, "textures", key), resolved)) continue;
    RgbaBuffer picture;
    if (!picture.load_bmp(resolved, transparent_colour) && !picture.load_png(resolved, transparent_colour)) continue;
    // Decoded and converted in full, then let go: nothing of it is kept.
    Image16 image;
    image.convert_from_rgba(picture, 0, nullptr);
  }

  const int32_t object_count = find_count(document, "objects");
  resize_mesh_object_array(slot.objects, object_count);
  slot.objects.count = object_count;
  for (int32_t k = 1; k <= object_count; ++k) {
    MeshObjectX& mesh = slot.objects.data[k - 1];
    std::snprintf(key, sizeof key, "%d", k);
    if (resolve_listed(folder, find_value(document, "objects", key), resolved)) {
      mesh.load_ddd(resolved);
    } else {
      mesh.clear(1);
    }
    mesh.texture_a = texture_number(document, k, "ta");
    mesh.texture_b = texture_number(document, k, "tb");
    mesh.compile();
    mesh.compute_bounding_spheres();
  }
  return 1;
}

void resize_string_pair_array(GrowableArray<IniEntry>& entries, int32_t n) { entries.reserve(n); }
