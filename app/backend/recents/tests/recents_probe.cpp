// Adds "<prefix>-1" to "<prefix>-<count>" to the recent-files list of <data folder>, one
// call each; prints the errors.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/backend/recents/recents.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ulvo_recents_probe <data folder> <prefix> <count>\n");
    return 2;
  }
  int failures = 0;
  int count = std::atoi(argv[3]);
  for (int i = 1; i <= count; ++i) {
    auto r = ulvo::recents::recent_files(argv[1], std::string(argv[2]) + "-" + std::to_string(i));
    if (!r) {
      std::printf("%s\n", r.error().c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
