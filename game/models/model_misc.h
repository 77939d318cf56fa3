// Small routines of the model code that the system requests reach.
#pragma once

void sub_004047FE();  // noop_with_argument: eax any value
void sub_00404822();  // return_100 -> eax 100
