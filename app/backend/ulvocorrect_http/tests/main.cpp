// Test main: like the desktop program, ignore SIGPIPE so that a write to a closed pipe or
// socket becomes an error instead of ending the process.
#include <gtest/gtest.h>
#include <signal.h>

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
