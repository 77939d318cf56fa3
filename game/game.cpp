// The lifted game. Each unit of lifted functions (one source file) registers
// its own rows in the lifted-function table next to the functions, so this
// library only has to reach the final link whole.
