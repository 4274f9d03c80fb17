// Writes the page's TypeScript types of the commands and engine messages into a folder:
//   ulvo_make_bridge_types <folder>     (commands.ts and engine.ts)
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/backend/commands/typescript.hpp"
#include "common/atomic_file.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ulvo_make_bridge_types <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  for (const auto& [name, text] : {std::pair{"commands.ts", ulvo::commands::commands_typescript()},
                                   std::pair{"engine.ts", ulvo::commands::engine_typescript()}}) {
    auto written = ulvo::replace_file((folder / name).string(), text);
    if (!written) {
      std::fprintf(stderr, "ulvo_make_bridge_types: %s : %s\n", (folder / name).c_str(), written.error().c_str());
      return 1;
    }
  }
  return 0;
}
