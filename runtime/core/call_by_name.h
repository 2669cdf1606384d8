// Calls by a name given at run time.
//
// CALLBYNAME calls a function of the program listed in the table of callable
// functions; DECLARE binds a symbol of a shared module found by its
// lower-case name in the module registry. In this system the table is empty
// and nothing registers a module, so both take their failure paths; the
// table and the registry are where a game compiler and a module loader would
// put their entries. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/core/growable_array.h"
#include "runtime/core/string_type.h"

using CallableFunction = void (*)();

// One listed function; a table ends with an entry whose name is null.
struct CallByNameEntry {
  CallableFunction function;
  const char* name;
};

// The program's table of callable functions.
extern const CallByNameEntry callable_functions[];

// Entry i of `handles` (as the dynamic loader gives them) belongs to entry i
// of `names` (lower case). Emptied at exit by unload_declared_libraries.
struct ModuleRegistry {
  GrowableArray<void*> handles{128, 512};
  GrowableArray<String> names{128, 512};
  ~ModuleRegistry();
};
extern ModuleRegistry module_registry;

// Calls the listed function and answers 1.0; otherwise prints
// CALLBYNAME "name" *** failed *** and answers 0.0.
float CALLBYNAME(const String& name);
// The function of the first entry named `name`, or null.
CallableFunction find_callable_by_name(const String& name);
CallableFunction find_callable_in(const CallByNameEntry* table, const char* name);

// out = the symbol's address in the registered module (null when the module
// has no such symbol); a module that is not registered prints
// "DECLARE module not found: " and its lower-cased name.
void DECLARE(const String& module, const String& symbol, void*& out);
// Closes every registered module and empties the registry.
void unload_declared_libraries();
