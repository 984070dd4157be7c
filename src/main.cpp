// Folio: a reader that carries one manuscript inside its own executable.
// The program runs the reader on the emulated PC, shown in this terminal.
#include "host/terminal/terminal.hpp"
#include "reader/reader.hpp"

int main(int argc, char** argv) { return host::runTerminal(argc, argv, reader::programEntry); }
