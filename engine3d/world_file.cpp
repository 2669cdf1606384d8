// Loading ";DDW" world files (see world_file.h).
#include "engine3d/world_file.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine3d/ddd_file.h"
#include "engine3d/model_storage.h"
#include "runtime/files/file_stream.h"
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

// The values of the keys k + suffix, k = 1 .. count, of a section, in one
// walk over its entries instead of one search a key. They match as
// find_value matches: the first section of the name, in it the first entry
// of the key, letters in any case; a key not there reads "NO_DATA".
std::vector<const char*> listed_values(const IniDocument& document, const char* section, int32_t count,
                                       const char* suffix) {
  std::vector<const char*> values(static_cast<size_t>(count), nullptr);
  for (int32_t s = 0; s < document.sections.count; ++s) {
    const IniSection& candidate = document.sections.data[s];
    if (strcasecmp(candidate.name.data, section) != 0) continue;
    for (int32_t e = 0; e < candidate.entries.count; ++e) {
      const IniEntry& entry = candidate.entries.data[e];
      // k as "%d" writes it: no sign, no leading zero, no more digits than
      // the largest count has.
      const char* key = entry.key.data;
      int64_t k = 0;
      int digits = 0;
      while (key[digits] >= '0' && key[digits] <= '9' && digits < 7) k = 10 * k + (key[digits++] - '0');
      if (digits == 0 || key[0] == '0' || k > count || strcasecmp(key + digits, suffix) != 0) continue;
      if (!values[static_cast<size_t>(k - 1)]) values[static_cast<size_t>(k - 1)] = entry.value.data;
    }
    break;
  }
  for (const char*& value : values) {
    if (!value) value = "NO_DATA";
  }
  return values;
}

int32_t texture_number(const char* value) {
  const int32_t number = String(value).to_int();
  return number > 0 ? number - 1 : number;
}

// The bytes of text the document holds (its names, keys and values).
int64_t text_size(const IniDocument& document) {
  int64_t size = 0;
  for (int32_t s = 0; s < document.sections.count; ++s) {
    const IniSection& section = document.sections.data[s];
    size += int64_t{section.name.length} + 3;
    for (int32_t e = 0; e < section.entries.count; ++e) {
      size += int64_t{section.entries.data[e].key.length} + section.entries.data[e].value.length + 2;
    }
  }
  return size;
}

// The size of the file or memory block a name opens; 0 when nothing opens.
int64_t size_of(const char* name) {
  FileStream stream;
  if (!stream_open(stream, name)) return 0;
  const int64_t size = stream.size;
  stream_close(stream);
  return size;
}

// `mesh` becomes a copy of what `model` loaded (its streams, materials and
// done flags), each list in a block of its size. False when storage ran out.
bool copy_loaded(const MeshObjectX& model, MeshObjectX& mesh) {
  mesh.clear(1);
  if (!reserve_exactly(mesh.frames, model.frames.count)) return false;
  for (int32_t f = 0; f < model.frames.count; ++f) {
    if (!copy_exactly(mesh.frames.data[f].stream, model.frames.data[f].stream)) return false;
    mesh.frames.count = f + 1;
  }
  if (!copy_exactly(mesh.materials, model.materials)) return false;
  mesh.normals_done = model.normals_done;
  mesh.uv_vectors_done = model.uv_vectors_done;
  return true;
}

// What one world load knows of a listed model name.
struct ListedModel {
  int32_t first = -1;    // the object that read it; -1 when the name resolves to nothing
  std::string resolved;  // the name it was read from
};

}  // namespace

int32_t load_world_file(const char* path, ObjectSlot& slot, uint32_t transparent_colour, const char* folder_name) {
  slot.loaded = 1;
  slot.multi_object = 1;
  slot.under_construction = 0;
  IniDocument document;
  ini_load(document, String(path));
  // The world's text and the bytes of every model it reads pay for what its
  // objects hold (model_storage.h).
  int64_t bytes_read = text_size(document);
  char folder_text[NAME_SIZE];
  const char* folder = folder_of(folder_name ? folder_name : path, folder_text) ? folder_text : nullptr;
  char resolved[NAME_SIZE];

  // Each name is looked up and read once: nothing of a picture is kept, so
  // a name listed again has nothing more to give, and a name that resolves
  // to nothing is not looked up again, as a picture or a model.
  std::unordered_set<std::string> missing;
  const auto look_up = [&](const char* name) {
    if (missing.count(name)) return false;
    if (resolve_listed(folder, name, resolved)) return true;
    missing.insert(name);
    return false;
  };
  const int32_t texture_count = find_count(document, "textures");
  slot.textures.reserve(texture_count);
  slot.textures.count = texture_count;
  const std::vector<const char*> texture_names = listed_values(document, "textures", texture_count, "");
  std::unordered_set<std::string> pictures_seen;
  for (const char* name : texture_names) {
    if (!pictures_seen.insert(name).second || !look_up(name)) continue;
    RgbaBuffer picture;
    if (!picture.load_bmp(resolved, transparent_colour) && !picture.load_png(resolved, transparent_colour)) continue;
    // Decoded and converted in full, then let go: nothing of it is kept.
    Image16 image;
    image.convert_from_rgba(picture, 0, nullptr);
  }

  const int32_t object_count = find_count(document, "objects");
  if (!slot.objects.try_reserve(object_count)) {
    print_failure("# malloc error", path);
    return 1;
  }
  slot.objects.count = object_count;
  const std::vector<const char*> model_names = listed_values(document, "objects", object_count, "");
  const std::vector<const char*> textures_a = listed_values(document, "objects", object_count, "ta");
  const std::vector<const char*> textures_b = listed_values(document, "objects", object_count, "tb");
  // A model named again is copied from the mesh that read it.
  std::unordered_map<std::string, ListedModel> models;
  int64_t units = 0;
  bool past_budget = false;
  for (int32_t k = 1; k <= object_count; ++k) {
    MeshObjectX& mesh = slot.objects.data[k - 1];
    mesh.clear(1);
    mesh.texture_a = texture_number(textures_a[static_cast<size_t>(k - 1)]);
    mesh.texture_b = texture_number(textures_b[static_cast<size_t>(k - 1)]);
    if (past_budget) continue;
    const char* name = model_names[static_cast<size_t>(k - 1)];
    auto [listed, first_time] = models.try_emplace(name);
    ListedModel& model = listed->second;
    bool loaded;
    if (first_time) {
      if (!look_up(name)) continue;
      model.first = k - 1;
      model.resolved = resolved;
      bytes_read += size_of(resolved);
      loaded = mesh.load_ddd(resolved);
    } else {
      if (model.first < 0) continue;
      loaded = copy_loaded(slot.objects.data[model.first], mesh);
      if (!loaded) print_failure("# malloc error", model.resolved.c_str());
    }
    units += model_units(mesh);
    if (units > model_unit_budget(bytes_read)) {
      mesh.clear(1);
      past_budget = true;
      std::printf("%s: objects %d to %d are left empty, past the vertex budget\n", path, k, object_count);
      continue;
    }
    if (loaded && !mesh.try_compile()) print_failure("# malloc error", model.resolved.c_str());
    mesh.compute_bounding_spheres();
  }
  return 1;
}

void resize_string_pair_array(GrowableArray<IniEntry>& entries, int32_t n) { entries.reserve(n); }
