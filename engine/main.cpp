/*
 * Hands the command line to engine_main and returns its status.
 */
#include "engine/startup.hpp"

int main(int argc, char** argv) { return ulvo::engine::engine_main(argc, argv); }
