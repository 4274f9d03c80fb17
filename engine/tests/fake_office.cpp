/*
 * Makes a temporary folder pass for an office program folder by linking one of two prebuilt fake
 * libraries into it under the requested name.
 */
#include "engine/tests/fake_office.hpp"

#include <unistd.h>

#include <stdexcept>

namespace ulvo::engine::testing {

FakeProgramDir::FakeProgramDir(const std::string& name, FakeLibrary library) {
  const char* target = library == FakeLibrary::hooked ? FAKE_LOK_PATH : FAKE_LOK_NO_HOOK_PATH;
  std::string link = folder.path + "/" + name;
  if (::symlink(target, link.c_str()) != 0) throw std::runtime_error("symlink a échoué");
}

}  // namespace ulvo::engine::testing
