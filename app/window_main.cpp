// The window's program, which `quiverleaf` without arguments starts in its place.
#include "app/interactive.h"

int main(int argc, char* argv[]) {
    return ql::RunInteractive(argc, argv);
}
