#pragma once
// The engine's start-up sequence: command line, configuration, standard streams, profile,
// LibreOffice, then the request loop.
namespace ulvo::engine {

// Never returns normally once LibreOffice runs; returns the exit status otherwise.
int engine_main(int argc, char** argv);

}  // namespace ulvo::engine
