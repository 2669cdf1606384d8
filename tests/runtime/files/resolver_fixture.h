// A private folder with the runtime's two resolver contexts, for the tests of
// the readers that find a name on disk or else in the program's archive.
#pragma once

#include <string>
#include <vector>

#include "archive_fixture.h"
#include "runtime/files/resource_resolver.h"
#include "temp_folder.h"

class ResolverFolderTest : public TempFolderTest {
 public:
  void SetUp() override {
    TempFolderTest::SetUp();
    create_resource_resolvers();
  }
  void TearDown() override {
    destroy_resource_resolvers();
    TempFolderTest::TearDown();
  }
  // The program file "prog", its archive holding `members`, becomes the
  // archive the resolvers search.
  static void use_program_archive(const std::vector<FixtureMember>& members, bool from_end) {
    write("prog", build_archive("PROGRAM", members, from_end));
    set_archive_path(String("prog"), String("prog"));
  }
};
