// The process entry comes from SDL's main header, which hands control to
// SDL's application runner; the runner calls this main.
#define SDL_MAIN_NEEDED
#include <SDL3/SDL_main.h>

#include "runtime/startup/startup.h"

int main(int argc, char** argv) { return startup_main(argc, argv); }
