/*
 * Writes one shell script under three names into a scratch folder and hands out an environment
 * whose PATH is that folder alone, so a tool looked up there is a fake and its calls can be read
 * back from a log.
 */
#include "app/backend/print/tests/fake_tools.hpp"

namespace ulvo::testing {

namespace {
// Tells which tool to play from the name it was called by. It keeps to shell built-ins, because
// PATH leads to no other program.
const char* kScript = R"(#!/bin/sh
name=${0##*/}
log="$FAKE_DIR/$name.log"
for a in "$@"; do printf '%s\n' "$a" >> "$log"; done
printf 'LC_ALL=%s\n--\n' "${LC_ALL-unset}" >> "$log"
case "$name" in
  lp)
    printf '%s' "$FAKE_LP_OUT"; printf '%s' "$FAKE_LP_ERR" >&2; exit "${FAKE_LP_STATUS:-0}" ;;
  lpstat)
    if [ "$1" = -d ]; then printf '%s' "$FAKE_LPSTAT_D"; else printf '%s' "$FAKE_LPSTAT_E"; fi
    printf 'lpstat: noise\n' >&2; exit 1 ;;
  xdg-open)
    [ -n "$FAKE_XDG_SIGNAL" ] && kill -"$FAKE_XDG_SIGNAL" $$
    exit "${FAKE_XDG_STATUS:-0}" ;;
esac
)";
}  // namespace

FakeTools::FakeTools() {
  std::filesystem::create_directory(dir_ / "bin");
  for (const char* name : {"lp", "lpstat", "xdg-open"}) write_file(dir_ / ("bin/" + std::string(name)), kScript, 0755);
}

Environment FakeTools::env() const {
  auto env = current_environment();
  env_set(env, "PATH", bin());
  env_set(env, "FAKE_DIR", dir_.path.string());
  return env;
}

std::string FakeTools::log(const std::string& name) const { return read_file(dir_ / (name + ".log")); }

}  // namespace ulvo::testing
