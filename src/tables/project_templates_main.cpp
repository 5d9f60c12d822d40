// Writes the empty templates of the project tables (VIRNPRON.DB, LOTAPRON.DB) into a directory;
// the build runs it so that the program directory ships them.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tables/project_tables.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lota_project_templates DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::string error;
  if (!lota::tables::CreateProjectTableFile(dir / std::string(lota::tables::kProjectTemplateFile),
                                            error) ||
      !lota::tables::CreateParameterTableFile(
          dir / std::string(lota::tables::kParameterTemplateFile), error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
