// Both programs start here; which one is decided by the context library linked in.
#include "lib/process_entry.hpp"

int main(int argc, char** argv) { return calvex::lib::process_entry(argc, argv); }
