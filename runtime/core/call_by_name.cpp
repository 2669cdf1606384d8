/*
 * Turns names into code addresses in two ways: a linear scan of a static table, whose match is
 * called at once, and a search of the module registry followed by dlsym. Addresses from the
 * registry must not be used after its destructor has closed the modules.
 */
#include "runtime/core/call_by_name.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "runtime/platform/shown_text.h"

const CallByNameEntry callable_functions[] = {{nullptr, nullptr}};

ModuleRegistry module_registry;

// The body runs before the member arrays are destroyed, so the handles are still readable here.
ModuleRegistry::~ModuleRegistry() { unload_declared_libraries(); }

CallableFunction find_callable_in(const CallByNameEntry* table, const char* name) {
  // The scan has no count and stops only at the null name, so that entry must stay last.
  for (const CallByNameEntry* entry = table; entry->name != nullptr; ++entry) {
    if (std::strcmp(entry->name, name) == 0) return entry->function;
  }
  return nullptr;
}

CallableFunction find_callable_by_name(const String& name) { return find_callable_in(callable_functions, name.data); }

float CALLBYNAME(const String& name) {
  if (CallableFunction function = find_callable_by_name(name)) {
    function();
    return 1.0f;
  }
  std::printf("CALLBYNAME \"%s\" *** failed ***\n", shown_text({name.data, static_cast<size_t>(name.length)}).c_str());
  return 0.0f;
}

void DECLARE(const String& module, const String& symbol, void*& out) {
  out = nullptr;
  String lower(module);
  lower.to_lower_in_place();
  const ModuleRegistry& registry = module_registry;
  for (int32_t i = 0; i < registry.names.count; ++i) {
    const String& name = registry.names.data[i];
    if (name.length != lower.length || std::strcmp(name.data, lower.data) != 0) continue;
    // A null handle leaves the loop for the message below, whereas a missing symbol returns
    // silently with out null.
    if (registry.handles.data[i] == nullptr) break;
    out = dlsym(registry.handles.data[i], symbol.data);
    return;
  }
  std::printf("DECLARE module not found: %s\n", shown_text({lower.data, static_cast<size_t>(lower.length)}).c_str());
}

void unload_declared_libraries() {
  ModuleRegistry& registry = module_registry;
  for (int32_t i = 0; i < registry.handles.count; ++i) {
    if (registry.handles.data[i]) dlclose(registry.handles.data[i]);
  }
  registry.handles.release();
  registry.names.release();
}
