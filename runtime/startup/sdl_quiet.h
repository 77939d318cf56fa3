// SDL's start, kept to tagged lines: SDL's own log lines carry "[sdl] " like
// every other line the program prints (on the standard error stream, the
// log file once it has taken it), and with only an X display named SDL does
// not try Wayland first, whose library prints an untagged
// "XDG_RUNTIME_DIR is invalid" line where that folder is missing (as under
// xvfb-run or over ssh). SDL_VIDEO_DRIVER, when set, still decides.
// Thread-safety: main thread, once, before SDL starts; SDL serialises the
// log lines of all threads.
#pragma once

void quiet_sdl_start();
