/*
 * Runs the application with SIGPIPE ignored, so writing to a closed pipe returns an error instead
 * of ending the process.
 */
#include <csignal>

#include "app/backend/app/startup.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return ulvo::app::run(argc, argv);
}
