// A small program that reads its assets through the resource resolver: for
// each name on the command line it prints "<name>: <bytes>" from the member
// kept in memory and "<name> file: <bytes>" from the member written out to a
// file, or "<name>: missing".
#include <cstdio>
#include <string>

#include "runtime/core/end_program.h"
#include "runtime/core/load_budget.h"
#include "runtime/files/extraction_folder.h"
#include "runtime/files/file_stream.h"
#include "runtime/files/resource_resolver.h"

namespace {

std::string contents(const char* name) {
  FileStream stream;
  if (!stream_open(stream, name)) return "<no open>";
  std::string bytes(static_cast<size_t>(stream.size), '\0');
  if (!bytes.empty() && !stream_read(stream, bytes.data(), stream.size)) return "<short>";
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  create_resource_resolvers();
  String path;
  find_program_path(path);
  set_archive_path(path, path);
  for (int i = 1; i < argc; ++i) {
    // Each name is a load of its own: a member is unpacked only inside one.
    const LoadScope load(LoadRule{256, int64_t{64} << 20});
    char resolved[1024];
    if (!resolve_resource(asset_resolver, argv[i], resolved, 1)) {
      std::printf("%s: missing\n", argv[i]);
      continue;
    }
    std::printf("%s: %s\n", argv[i], contents(resolved).c_str());
    if (resolve_resource(music_resolver, argv[i], resolved, 0)) {
      std::printf("%s file: %s\n", argv[i], contents(resolved).c_str());
    }
  }
  destroy_resource_resolvers();
  remove_extraction_folder();
  return 0;
}
