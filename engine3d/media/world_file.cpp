// Loading ";DDW" world files (see world_file.h).
#include "engine3d/media/world_file.h"

#include <cstdio>
#include <cstring>

#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine3d/core/ddd_file.h"
#include "engine3d/core/model_storage.h"
#include "runtime/core/load_rules.h"
#include "runtime/core/number_text.h"
#include "runtime/files/file_names.h"
#include "runtime/files/folder_index.h"
#include "runtime/files/ini_document.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/image16.h"

namespace {

constexpr int32_t NAME_SIZE = 1024;

// One way to stop: a load's own tables and every block it takes are
// charged to its budget, and whatever is refused (by the budget or by the
// system) is thrown as std::bad_alloc from where it happened to the load's
// entry, which says it in the world's one line.
template <class T>
using LoadVector = std::vector<T, LoadAllocator<T>>;
using LoadString = std::basic_string<char, std::char_traits<char>, LoadAllocator<char>>;
// Listed names, kept in the document for the whole load.
using NameSet = std::unordered_set<std::string_view, std::hash<std::string_view>, std::equal_to<std::string_view>,
                                   LoadAllocator<std::string_view>>;

void need(bool had) {
  if (!had) throw std::bad_alloc();
}

const char* find_value(const IniDocument& document, const char* section, const char* key) {
  const char* value = ini_find_value(document, section, key);
  return value ? value : "NO_DATA";
}

int32_t find_count(const IniDocument& document, const char* section) {
  const int32_t count = text_to_int(find_value(document, section, "count"));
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
LoadVector<const char*> listed_values(const IniDocument& document, const char* section, int32_t count,
                                      const char* suffix) {
  LoadVector<const char*> values(static_cast<size_t>(count), nullptr);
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
  const int32_t number = text_to_int(value);
  return number > 0 ? number - 1 : number;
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

// The world's own line: can't load "<world>": <reason>, formed as printf.
template <class... Args>
void report_world_failure(const char* name, const char* form, Args... args) {
  char reason[320];
  std::snprintf(reason, sizeof reason, form, args...);
  report_load_failure(name, reason);
}

// Names that open nothing: the first ten are said one by one, the rest only
// counted, and `say_rest` gives their number in one line.
class MissingLines {
 public:
  // Whether the next name is to be said.
  bool next() { return ++lines_ <= 10; }
  void say_rest(const char* name) const {
    if (lines_ > 10) report_world_failure(name, "%d more of its names open nothing", lines_ - 10);
  }

 private:
  int32_t lines_ = 0;
};

// A model file of the world: the object that read it, and the name it was
// read from.
struct ModelFile {
  int32_t first;
  LoadString resolved;
};

// The files a load holds already, by what they are: the resolver hands a
// name of one of them out no more (a member of the archive is not unpacked
// again).
template <class Map>
class Held final : public KnownFiles {
 public:
  explicit Held(const Map& files) : files_(files) {}
  bool holds(const FileIdentity& file) const override { return files_.count(file) > 0; }

 private:
  const Map& files_;
};

using ModelMap =
    std::map<FileIdentity, ModelFile, std::less<FileIdentity>, LoadAllocator<std::pair<const FileIdentity, ModelFile>>>;
using PictureSet = std::set<FileIdentity, std::less<FileIdentity>, LoadAllocator<FileIdentity>>;

// One load of a world into a slot. A listed name is looked up once however
// often it is listed, and a file is read once however its name is spelt
// (the resolver says which file a name opens, before it reads anything).
// The load's budget is funded by what it read: the world's text and the
// files it read, never those it only named. The first refusal of memory
// stops it (stop).
class WorldLoad {
 public:
  WorldLoad(const char* path, const char* name, ObjectSlot& slot, uint32_t transparent_colour, const LoadScope& scope)
      : path_(path), name_(name), slot_(slot), transparent_colour_(transparent_colour), scope_(scope) {
    folder_ = folder_of(name, folder_text_) ? folder_text_ : nullptr;
  }

  // The whole load; throws std::bad_alloc at the first refusal.
  void load() {
    ini_load(document_, String(path_));
    need(!scope_.refused());
    load_textures();
    load_objects();
    missing_lines_.say_rest(name_);
  }
  // After a refusal: the objects from the one refused on are left empty,
  // and one line says so (the tables refused: no meshes at all).
  void stop();

 private:
  bool look_up(const char* name, const KnownFiles& known);
  void load_textures();
  void load_objects();
  const ModelFile* model_file(const char* name, int32_t index);
  void load_object(const ModelFile& model, int32_t k);

  const char* path_;
  const char* name_;  // the world's name as the program asked for it
  ObjectSlot& slot_;
  uint32_t transparent_colour_;
  const LoadScope& scope_;
  IniDocument document_;
  char folder_text_[NAME_SIZE];
  const char* folder_;  // null when the world's name is too long to have one
  FolderIndex folders_;
  char resolved_[NAME_SIZE];  // what the last look-up found
  char full_[NAME_SIZE] = "";  // the name it looked up, as the program would
  ResolvedFile found_;
  NameSet missing_;  // listed names that open nothing
  MissingLines missing_lines_;
  int32_t object_ = 0;  // the object being loaded, from 1; 0 before the objects
  int32_t objects_ = 0;
  std::unordered_map<std::string_view, const ModelFile*, std::hash<std::string_view>, std::equal_to<std::string_view>,
                     LoadAllocator<std::pair<const std::string_view, const ModelFile*>>>
      models_by_name_;  // null: opens nothing
  ModelMap models_;
  PictureSet pictures_;  // decoded
};

// The listed name joined to the world's folder and resolved into resolved_
// and found_ (a file `known` holds is not handed out again); false when it
// does not fit or opens nothing, which is said once for each name (as a
// picture or a model).
bool WorldLoad::look_up(const char* name, const KnownFiles& known) {
  if (!folder_ || missing_.count(name)) return false;
  const int length = std::snprintf(full_, sizeof full_, "%s%s", folder_, name);
  const bool fits = length >= 0 && length < NAME_SIZE;
  const bool opens = fits && resolve_resource(asset_resolver, full_, resolved_, 1, &found_, &folders_, &known);
  need(!scope_.refused());
  if (opens) return true;
  missing_.insert(name);
  // What is there but does not read, the resolver has said why.
  if (fits && !found_.there && missing_lines_.next()) report_load_failure(full_, "no such file");
  return false;
}

void WorldLoad::load_textures() {
  const int32_t count = find_count(document_, "textures");
  need(slot_.textures.try_reserve(count));
  slot_.textures.count = count;
  const LoadVector<const char*> names = listed_values(document_, "textures", count, "");
  // Each picture is decoded, with its own room while it is, and let go:
  // nothing of it is kept, so a name or a file met again has nothing more
  // to give.
  NameSet listed;
  const Held<PictureSet> decoded(pictures_);
  for (int32_t k = 1; k <= count; ++k) {
    const char* name = names[static_cast<size_t>(k - 1)];
    if (!listed.insert(name).second || !look_up(name, decoded) || decoded.holds(found_.identity)) continue;
    if (found_.identity.kind != FileIdentity::Kind::none) pictures_.insert(found_.identity);
    Image16 picture;
    picture.load_file(resolved_, transparent_colour_, nullptr);
    need(!scope_.refused());
  }
}

// The model file a listed name opens, found once for the name and read
// once for the file: object `index` reads it when no object did before.
// Null when the name opens nothing.
const ModelFile* WorldLoad::model_file(const char* name, int32_t index) {
  const auto [by_name, new_name] = models_by_name_.try_emplace(name, nullptr);
  if (!new_name || !look_up(name, Held<ModelMap>(models_))) return by_name->second;
  auto by_file = models_.find(found_.identity);
  if (by_file == models_.end()) by_file = models_.emplace(found_.identity, ModelFile{index, LoadString(resolved_)}).first;
  return by_name->second = &by_file->second;
}

// Object k (1-based) from its model: read, or copied from the object that
// read it, then compiled. A model that does not read leaves it empty (its
// reader said why); a refusal stops the load.
void WorldLoad::load_object(const ModelFile& model, int32_t k) {
  MeshObjectX& mesh = slot_.objects.data[k - 1];
  const bool reads = model.first == k - 1;
  const bool taken = reads ? mesh.load_ddd(model.resolved.c_str()) != 0 : copy_loaded(slot_.objects.data[model.first], mesh);
  need(!scope_.refused() && (taken || reads));
  if (!taken) {
    mesh.clear(1);
    return;
  }
  need(mesh.try_compile() != 0);
  mesh.compute_bounding_spheres();
}

void WorldLoad::load_objects() {
  const int32_t count = find_count(document_, "objects");
  need(slot_.objects.try_reserve(count));
  slot_.objects.count = count;
  objects_ = count;
  const LoadVector<const char*> names = listed_values(document_, "objects", count, "");
  const LoadVector<const char*> textures_a = listed_values(document_, "objects", count, "ta");
  const LoadVector<const char*> textures_b = listed_values(document_, "objects", count, "tb");
  for (int32_t k = 1; k <= count; ++k) {
    MeshObjectX& mesh = slot_.objects.data[k - 1];
    mesh.clear(1);
    mesh.texture_a = texture_number(textures_a[static_cast<size_t>(k - 1)]);
    mesh.texture_b = texture_number(textures_b[static_cast<size_t>(k - 1)]);
  }
  for (int32_t k = 1; k <= count; ++k) {
    object_ = k;
    const char* name = names[static_cast<size_t>(k - 1)];
    std::snprintf(full_, sizeof full_, "%s%s", folder_ ? folder_ : "", name);
    const ModelFile* model = model_file(name, k - 1);
    if (model) load_object(*model, k);
  }
}

void WorldLoad::stop() {
  const char* why = scope_.refused() ? scope_.refusal_reason() : "out of memory";
  if (object_ == 0) {
    slot_.objects.release();
    slot_.textures.release();
    report_load_failure(name_, why);
    return;
  }
  for (int32_t k = object_; k <= objects_; ++k) slot_.objects.data[k - 1].clear(1);
  if (object_ == objects_) {
    report_world_failure(name_, "object %d (\"%.200s\"): %s; it is left empty", object_, full_, why);
  } else {
    report_world_failure(name_, "object %d (\"%.200s\"): %s; objects %d to %d are left empty", object_, full_, why,
                         object_, objects_);
  }
}

}  // namespace

int32_t load_world_file(const char* path, ObjectSlot& slot, uint32_t transparent_colour, const char* asked_name) {
  slot.loaded = 1;
  slot.multi_object = 1;
  slot.under_construction = 0;
  const LoadScope scope(WORLD_LOAD_RULE);
  // The world says a refusal in its line; its models and pictures do not.
  const LoadLinesHeld held(scope);
  WorldLoad world(path, asked_name ? asked_name : path, slot, transparent_colour, scope);
  try {
    world.load();
  } catch (const std::bad_alloc&) {
    held.let_go();
    world.stop();
  }
  return 1;
}
