// Bridges that are not built yet. Each answers eax = 0 (failure for every
// import that has a result), removes its stdcall frame and says once that it
// ran. Building a bridge removes its line here.
#include "runtime/bridge_placeholder.h"

BRIDGE_PLACEHOLDER(CreateFileA, 7)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(CreateFileMappingA, 6)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(DeleteFileA, 1)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(DosDateTimeToFileTime, 3)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(FileTimeToDosDateTime, 3)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(FileTimeToLocalFileTime, 2)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(FindClose, 1)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(FindFirstFileA, 2)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(FindNextFileA, 2)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(FlushFileBuffers, 1)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(GetCurrentDirectoryA, 2)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(GetFileAttributesA, 1)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(GetFileType, 1)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(GetFullPathNameA, 4)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(LocalFileTimeToFileTime, 2)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(MoveFileA, 2)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(ReadFile, 5)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(SetCurrentDirectoryA, 1)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(SetFilePointer, 4)  // PLACEHOLDER
BRIDGE_PLACEHOLDER(WriteFile, 5)  // PLACEHOLDER
