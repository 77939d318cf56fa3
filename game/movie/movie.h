// The movie player (register calls).
#pragma once

void sub_004085DC();  // movie_open: eax name -> eax 0, 1 or 2
void sub_0040887B();  // movie_close
void sub_0040910A();  // movie_frame_due -> al
void sub_00409184();  // movie_pump_stream
