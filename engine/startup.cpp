/*
 * Takes the process from its command line to the request loop. Arguments come first, so a version
 * request or a bad option returns before the environment or the streams are changed. The
 * protocol's output is split from standard output before LibreOffice starts, and one shared writer
 * then serves the memory limit, the office callback and the loop.
 */
#include "engine/startup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include "engine/loop.hpp"
#include "engine/media.hpp"
#include "engine/memory.hpp"
#include "engine/profile.hpp"
#include "engine/protocol/events.hpp"

namespace ulvo::engine {

int engine_main(int argc, char** argv) {
  // A closed parent pipe must turn into a write error, never a signal.
  ::signal(SIGPIPE, SIG_IGN);

  // With argc at 0 there is no program name to skip, and argv + 1 would lie past the end of the
  // range.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = parse_args(arguments, [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
  if (std::holds_alternative<ShowVersion>(parsed)) {
    std::printf("ulvo-engine %s\n", version);
    return 0;
  }
  if (auto* error = std::get_if<ArgsError>(&parsed)) {
    std::fprintf(stderr, "ulvo-engine: %s\n", error->message.c_str());
    return 2;
  }
  Args args = std::get<Args>(std::move(parsed));
  // Must follow parse_args, whose lookup reads the environment.
  for (const char* name : engine_variables) ::unsetenv(name);
  restrict_media_framework(args.profile);

  // Frames go to a private duplicate of standard output; whatever else prints there lands
  // on standard error.
  std::fflush(stdout);
  // Has to precede the dup2 below, after which descriptor 1 is standard error. The minimum of 3
  // keeps the copy clear of the standard streams, and close-on-exec keeps it out of programs
  // started later.
  int protocol_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (protocol_fd < 0) {
    std::fprintf(stderr, "dup(stdout) a échoué\n");
    quick_exit_now(101);
  }
  (void)::dup2(STDERR_FILENO, STDOUT_FILENO);
  auto writer = std::make_shared<FrameWriter>(protocol_fd);
  if (args.memory_limit_mib) {
    if (auto limited = limit_memory(*args.memory_limit_mib, writer, protocol_fd))
      std::fprintf(stderr, "ulvo-engine : mémoire limitée à %s\n", memory_text(*args.memory_limit_mib).c_str());
    else
      std::fprintf(stderr, "ulvo-engine : mémoire non limitée : %s\n", limited.error().c_str());
  }

  std::optional<std::string> profile_url;
  if (args.profile) profile_url = prepare_profile(args);

  std::fprintf(stderr, "ulvo-engine %s : démarrage de LibreOffice (%s)\n", version,
               args.program_dir.c_str());
  auto office = lok::Office::init(args.program_dir, profile_url);
  if (!office) {
    std::fprintf(stderr, "ulvo-engine : échec de l'initialisation : %s\n", office.error().c_str());
    // Sent before the exit so that the parent gets the reason and not just status 1.
    send(*writer, protocol::fatal_event(office.error()));
    quick_exit_now(1);
  }
  std::fprintf(stderr, "ulvo-engine : LibreOffice initialisé (%s)\n",
               office->version_info().value_or("").c_str());
  if (auto features = office->fn<&LibreOfficeKitClass::setOptionalFeatures>())
    features(office->handle(), LOK_FEATURE_DOCUMENT_PASSWORD | LOK_FEATURE_DOCUMENT_PASSWORD_TO_MODIFY |
                                     LOK_FEATURE_PART_IN_INVALIDATION_CALLBACK);

  Engine engine(std::move(office.value()), writer, std::move(args));
  engine.profile_url = std::move(profile_url);
  // The callback is given the password state and the handle rather than the engine, which is moved
  // into run below.
  engine.office_instance.register_callback(office_callback(
      engine.password_asked, engine.pending_password, writer, engine.office_instance.handle()));
  nlohmann::json ready = protocol::ready_event(engine.office_instance.version_info());
  run(std::move(engine), writer, std::move(ready));
}

}  // namespace ulvo::engine
