// Loading ";DDW" world files (see world_file.h).
#include "engine3d/media/world_file.h"

#include <cstdio>
#include <cstring>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine3d/core/ddd_file.h"
#include "engine3d/core/model_storage.h"
#include "runtime/files/file_names.h"
#include "runtime/files/folder_index.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/image16.h"
#include "runtime/media/picture_size.h"
#include "runtime/media/rgba_buffer.h"

namespace {

constexpr int32_t NAME_SIZE = 1024;

const char* find_value(const IniDocument& document, const char* section, const char* key) {
  const char* value = ini_find_value(document, section, key);
  return value ? value : "NO_DATA";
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

// The values of the keys k + suffix, k = 1 .. count, of a section, in one
// walk over its entries instead of one search a key. They match as
// find_value matches: the first section of the name, in it the first entry
// of the key, letters in any case; a key not there reads "NO_DATA".
std::vector<const char*> listed_values(const IniDocument& document, const char* section, int32_t count,
                                       const char* suffix) {
  std::vector<const char*> values(static_cast<size_t>(count), nullptr);
  const int32_t s = ini_find_section(document, section);
  for (int32_t e = 0; s >= 0 && e < document.sections.data[s].entries.count; ++e) {
    const IniEntry& entry = document.sections.data[s].entries.data[e];
    // k as "%d" writes it: no sign, no leading zero, no more digits than
    // the largest count has.
    const char* key = entry.key.data;
    int64_t k = 0;
    int digits = 0;
    while (key[digits] >= '0' && key[digits] <= '9' && digits < 7) k = 10 * k + (key[digits++] - '0');
    if (digits == 0 || key[0] == '0' || k > count || !ini_names_match(key + digits, suffix)) continue;
    if (!values[static_cast<size_t>(k - 1)]) values[static_cast<size_t>(k - 1)] = entry.value.data;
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

// Lines of one kind: the first ten are printed, the rest only counted, and
// `print_rest` says how many in one line.
class LineLimit {
 public:
  explicit LineLimit(const char* rest) : rest_(rest) {}
  // Whether the next line of this kind is to be printed.
  bool next() { return ++lines_ <= 10; }
  void print_rest(const char* path) const {
    if (lines_ > 10) std::printf("%s: %d more %s\n", path, lines_ - 10, rest_);
  }

 private:
  const char* rest_;
  int32_t lines_ = 0;
};

// A model file of the world: the object that read it, and the name it was
// read from.
struct ModelFile {
  int32_t first;
  std::string resolved;
};

// One load of a world into a slot. A listed name is looked up once however
// often it is listed, and a file is read once however its name is spelt
// (the resolver says which file a name opens). Everything read pays into
// one budget (model_storage.h): the world's text and the bytes of every file
// it read; what the objects hold and what decoding the pictures held are
// counted against it.
class WorldLoad {
 public:
  WorldLoad(const char* path, const char* folder_name, ObjectSlot& slot, uint32_t transparent_colour)
      : path_(path), slot_(slot), transparent_colour_(transparent_colour) {
    ini_load(document_, String(path));
    bytes_read_ = text_size(document_);
    folder_ = folder_of(folder_name ? folder_name : path, folder_text_) ? folder_text_ : nullptr;
  }

  void load_textures();
  void load_objects();
  void print_rests() const {
    missing_lines_.print_rest(path_);
    picture_lines_.print_rest(path_);
  }

 private:
  int64_t budget_left() const { return model_unit_budget(bytes_read_) - units_; }
  bool look_up(const char* name);
  void decode_picture(int32_t k);
  const ModelFile* model_file(const char* name, int32_t index);

  const char* path_;
  ObjectSlot& slot_;
  uint32_t transparent_colour_;
  IniDocument document_;
  char folder_text_[NAME_SIZE];
  const char* folder_;  // null when the world's name is too long to have one
  FolderIndex folders_;
  char resolved_[NAME_SIZE];  // what the last look-up found
  ResolvedFile found_;
  std::unordered_set<std::string> missing_;  // listed names that open nothing
  int64_t bytes_read_ = 0;
  int64_t units_ = 0;
  LineLimit missing_lines_{"names open nothing"};
  LineLimit picture_lines_{"pictures past the budget"};
  std::unordered_map<std::string, const ModelFile*> models_by_name_;  // null: opens nothing
  std::map<FileIdentity, ModelFile> models_;
};

// The listed name joined to the world's folder and resolved into resolved_
// and found_; false when it does not fit or opens nothing, which is said
// once for each name (as a picture or a model).
bool WorldLoad::look_up(const char* name) {
  if (!folder_ || missing_.count(name)) return false;
  char full[NAME_SIZE];
  const int length = std::snprintf(full, sizeof full, "%s%s", folder_, name);
  if (length >= 0 && length < NAME_SIZE &&
      resolve_resource(asset_resolver, full, resolved_, 1, &found_, &folders_)) {
    return true;
  }
  missing_.insert(name);
  // What is there but does not read, the resolver has said why.
  if (length >= 0 && length < NAME_SIZE && !found_.there && missing_lines_.next()) {
    report_load_failure(full, "no such file");
  }
  return false;
}

void WorldLoad::load_textures() {
  const int32_t count = find_count(document_, "textures");
  slot_.textures.reserve(count);
  slot_.textures.count = count;
  const std::vector<const char*> names = listed_values(document_, "textures", count, "");
  // Nothing of a picture is kept, so a name or a file met again has
  // nothing more to give.
  std::unordered_set<std::string> listed;
  std::set<FileIdentity> decoded;
  for (int32_t k = 1; k <= count; ++k) {
    const char* name = names[static_cast<size_t>(k - 1)];
    if (!listed.insert(name).second || !look_up(name)) continue;
    if (found_.identity.kind != FileIdentity::Kind::none && !decoded.insert(found_.identity).second) continue;
    bytes_read_ += found_.size;
    decode_picture(k);
  }
}

// Decodes the picture just looked up, when what the decode holds fits the
// budget (judged by the size its header gives), and lets it go again.
void WorldLoad::decode_picture(int32_t k) {
  int32_t width, height;
  if (!read_picture_size(resolved_, &width, &height)) return;
  const int64_t held = int64_t{8} * (int64_t{width} + 1) * height;
  const int64_t units = (held + WORLD_PICTURE_BYTES_PER_UNIT - 1) / WORLD_PICTURE_BYTES_PER_UNIT;
  if (units > budget_left()) {
    if (picture_lines_.next()) std::printf("%s: texture %d is not decoded, past the budget\n", path_, k);
    return;
  }
  units_ += units;
  RgbaBuffer picture;
  if (!picture.load_bmp(resolved_, transparent_colour_) && !picture.load_png(resolved_, transparent_colour_)) return;
  Image16 image;
  image.convert_from_rgba(picture, 0, nullptr);
}

// The model file a listed name opens, found once for the name and read
// once for the file: object `index` reads it when no object did before.
// Null when the name opens nothing.
const ModelFile* WorldLoad::model_file(const char* name, int32_t index) {
  const auto [by_name, new_name] = models_by_name_.try_emplace(name, nullptr);
  if (!new_name || !look_up(name)) return by_name->second;
  const auto [by_file, new_file] = models_.try_emplace(found_.identity, ModelFile{index, resolved_});
  if (new_file) bytes_read_ += found_.size;
  return by_name->second = &by_file->second;
}

void WorldLoad::load_objects() {
  const int32_t count = find_count(document_, "objects");
  if (!slot_.objects.try_reserve(count)) {
    print_failure("# malloc error", path_);
    return;
  }
  slot_.objects.count = count;
  const std::vector<const char*> names = listed_values(document_, "objects", count, "");
  const std::vector<const char*> textures_a = listed_values(document_, "objects", count, "ta");
  const std::vector<const char*> textures_b = listed_values(document_, "objects", count, "tb");
  bool past_budget = false;
  for (int32_t k = 1; k <= count; ++k) {
    MeshObjectX& mesh = slot_.objects.data[k - 1];
    mesh.clear(1);
    mesh.texture_a = texture_number(textures_a[static_cast<size_t>(k - 1)]);
    mesh.texture_b = texture_number(textures_b[static_cast<size_t>(k - 1)]);
    if (past_budget) continue;
    const ModelFile* model = model_file(names[static_cast<size_t>(k - 1)], k - 1);
    if (!model) continue;
    bool loaded;
    if (model->first == k - 1) {
      loaded = mesh.load_ddd(model->resolved.c_str());
    } else {
      // A file read before: a copy of what it gave.
      loaded = copy_loaded(slot_.objects.data[model->first], mesh);
      if (!loaded) print_failure("# malloc error", model->resolved.c_str());
    }
    units_ += model_units(mesh);
    if (budget_left() < 0) {
      mesh.clear(1);
      past_budget = true;
      std::printf("%s: objects %d to %d are left empty, past the vertex budget\n", path_, k, count);
      continue;
    }
    if (loaded && !mesh.try_compile()) print_failure("# malloc error", model->resolved.c_str());
    mesh.compute_bounding_spheres();
  }
}

}  // namespace

int32_t load_world_file(const char* path, ObjectSlot& slot, uint32_t transparent_colour, const char* folder_name) {
  slot.loaded = 1;
  slot.multi_object = 1;
  slot.under_construction = 0;
  auto world = std::make_unique<WorldLoad>(path, folder_name, slot, transparent_colour);
  world->load_textures();
  world->load_objects();
  world->print_rests();
  return 1;
}

void resize_string_pair_array(GrowableArray<IniEntry>& entries, int32_t n) { entries.reserve(n); }
