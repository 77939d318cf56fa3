// The guest C runtime: the library routines that the compiler linked into the
// guest executable, lifted like the game's own code.
//
// Every routine sits at its guest address in the lifted table and follows the
// guest's conventions: the register call (eax, edx, ebx, ecx, result in eax)
// for fixed argument lists, the stack (pushed last first, removed by the
// caller) for the variadic ones, the x87 stack or guest-stack doubles for the
// maths. The runtime reaches the system only through the guest's own Windows
// imports, by indirect calls through their slots.
//
// Runtime data:
//   - per process: a record in guest memory (heap anchors, the file-handle
//     table), made on first use;
//   - per thread: a record whose address is in the TEB's user pointer
//     (fs:[0x14]); its first dword is the stack bottom the stack check tests.
//     `crt_init_thread_data` sets it up for the calling thread; a thread that
//     runs guest code without it gets one on its first stack check.
// Start-up, entering crt_call_winmain in place of the image's start-up code,
// makes both records on the main thread first (process.cpp).
// Thread-safety: the heap and the file table are used by the game thread;
// guest threads use only the stack check and rand, which touch their own
// thread's record.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/cpu/import_slots.h"
#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"

// --- routine addresses ----------------------------------------------------

inline constexpr uint32_t CRT_CHK = 0x454FEB;
inline constexpr uint32_t CRT_STACK_CHECK = 0x454FFB;
inline constexpr uint32_t CRT_STACK_OVERFLOW = 0x45501A;
inline constexpr uint32_t CRT_STRCPY = 0x45505E;
inline constexpr uint32_t CRT_STRCAT = 0x45507D;
inline constexpr uint32_t CRT_DOS_FINDFIRST = 0x4550B0;
inline constexpr uint32_t CRT_DOS_FINDNEXT = 0x455124;
inline constexpr uint32_t CRT_DOS_FINDCLOSE = 0x45516E;
inline constexpr uint32_t CRT_SPRINTF = 0x45941D;
inline constexpr uint32_t CRT_FLOAT_TO_INT_CHOP = 0x45943E;
inline constexpr uint32_t CRT_COS = 0x45C1CF;
inline constexpr uint32_t CRT_SIN = 0x45C1DB;
inline constexpr uint32_t CRT_SQRT = 0x45C208;
inline constexpr uint32_t CRT_ABS = 0x45C26F;
inline constexpr uint32_t CRT_MEMCPY = 0x45C278;
inline constexpr uint32_t CRT_OPEN = 0x45C420;
inline constexpr uint32_t CRT_CLOSE = 0x45C674;
inline constexpr uint32_t CRT_READ = 0x45C6BA;
inline constexpr uint32_t CRT_WRITE = 0x45C933;
inline constexpr uint32_t CRT_LSEEK = 0x45CC17;
inline constexpr uint32_t CRT_FPRINTF = 0x45CC8B;
inline constexpr uint32_t CRT_FFLUSH = 0x45CCAC;
inline constexpr uint32_t CRT_STRUPR = 0x45FBFB;
inline constexpr uint32_t CRT_STRCMP = 0x45FC20;
inline constexpr uint32_t CRT_MEMCMP = 0x45FCC1;
inline constexpr uint32_t CRT_FLOOR = 0x45FCDF;
inline constexpr uint32_t CRT_CEIL = 0x45FD1B;
inline constexpr uint32_t CRT_MEMSET = 0x45FD36;
inline constexpr uint32_t CRT_STRLEN = 0x45FD4E;
inline constexpr uint32_t CRT_STRNCMP = 0x45FD67;
inline constexpr uint32_t CRT_FOPEN = 0x45FFD5;
inline constexpr uint32_t CRT_FREAD = 0x4600D0;
inline constexpr uint32_t CRT_MALLOC = 0x4602D5;
inline constexpr uint32_t CRT_FCLOSE = 0x4603C2;
inline constexpr uint32_t CRT_FREE = 0x460589;
inline constexpr uint32_t CRT_FSEEK = 0x4606E2;
inline constexpr uint32_t CRT_ATAN = 0x46081C;
inline constexpr uint32_t CRT_RAND = 0x460842;
inline constexpr uint32_t CRT_QSORT = 0x4608E7;
inline constexpr uint32_t CRT_MEMMOVE = 0x460D12;
inline constexpr uint32_t CRT_PRINTF = 0x460D5F;
inline constexpr uint32_t CRT_EXIT = 0x460D82;
inline constexpr uint32_t CRT_ITOA = 0x46551D;
inline constexpr uint32_t CRT_FILELENGTH = 0x465FBB;
inline constexpr uint32_t CRT_CALLOC = 0x46659F;
inline constexpr uint32_t CRT_HEAPMIN = 0x47764C;
inline constexpr uint32_t CRT_HEAPWALK = 0x477713;
inline constexpr uint32_t CRT_STRSTR = 0x4777D7;
inline constexpr uint32_t CRT_VSPRINTF = 0x4778A8;
inline constexpr uint32_t CRT_TELL = 0x4778BD;
inline constexpr uint32_t CRT_STRICMP = 0x477918;
inline constexpr uint32_t CRT_CHDIR = 0x477953;
inline constexpr uint32_t CRT_DOS_SETDRIVE = 0x47796E;
inline constexpr uint32_t CRT_FWRITE = 0x4779A2;
inline constexpr uint32_t CRT_REMOVE = 0x477BA8;
inline constexpr uint32_t CRT_FSCANF = 0x477C35;
inline constexpr uint32_t CRT_FTELL = 0x477C56;
inline constexpr uint32_t CRT_GETCH = 0x47812B;
inline constexpr uint32_t CRT_REALLOC = 0x4781A7;
inline constexpr uint32_t CRT_POW_FPU = 0x478222;
inline constexpr uint32_t CRT_POW = 0x478378;
inline constexpr uint32_t CRT_DELAY = 0x478388;
inline constexpr uint32_t CRT_ACOS = 0x47E952;
inline constexpr uint32_t CRT_CALL_WINMAIN = 0x48646D;
inline constexpr uint32_t GAME_MAIN = 0x41745E;

// --- guest data of the runtime ----------------------------------------------

// The stream table: 20 records of 26 bytes; 0 is stdin, 1 stdout, 2 stderr.
inline constexpr uint32_t CRT_STREAM_TABLE = 0x4AA7AC;
inline constexpr uint32_t CRT_STDOUT = 0x4AA7C6;
inline constexpr uint32_t CRT_STREAM_COUNT = 20;
inline constexpr uint32_t CRT_STREAM_SIZE = 26;
// FILE fields.
inline constexpr uint32_t STREAM_PTR = 0;
inline constexpr uint32_t STREAM_CNT = 4;
inline constexpr uint32_t STREAM_BASE = 8;
inline constexpr uint32_t STREAM_FLAG = 12;
inline constexpr uint32_t STREAM_HANDLE = 16;
inline constexpr uint32_t STREAM_BUFSIZE = 20;
inline constexpr uint32_t STREAM_UNGOTTEN = 24;
// Stream flag bits.
inline constexpr uint32_t STREAM_READ = 0x0001;
inline constexpr uint32_t STREAM_WRITE = 0x0002;
inline constexpr uint32_t STREAM_UNGET = 0x0004;
inline constexpr uint32_t STREAM_EOF = 0x0010;
inline constexpr uint32_t STREAM_ERR = 0x0020;
inline constexpr uint32_t STREAM_BINARY = 0x0040;
inline constexpr uint32_t STREAM_APPEND = 0x0080;
inline constexpr uint32_t STREAM_UNBUFFERED = 0x0400;

inline constexpr GuestGlobal<uint16_t> crt_fmode{0x4AA9B5};  // 0x200: binary by default
inline constexpr uint32_t CRT_DIGITS = 0x4AB718;             // "0123456789abcdef..."
inline constexpr GuestGlobal<uint32_t> crt_command_line{0x4AC8F0};

// open() mode bits.
inline constexpr uint32_t O_WRONLY_ = 0x0001;
inline constexpr uint32_t O_RDWR_ = 0x0002;
inline constexpr uint32_t O_APPEND_ = 0x0010;
inline constexpr uint32_t O_CREAT_ = 0x0020;
inline constexpr uint32_t O_TRUNC_ = 0x0040;
inline constexpr uint32_t O_TEXT_ = 0x0100;
inline constexpr uint32_t O_BINARY_ = 0x0200;
inline constexpr uint32_t O_EXCL_ = 0x0400;


inline constexpr uint32_t INVALID_HANDLE = 0xFFFFFFFF;

// --- runtime data ----------------------------------------------------------------

// Per thread (fs:[0x14] points at it).
inline constexpr uint32_t TEB_USER_POINTER = 0x14;
inline constexpr uint32_t TEB_STACK_LIMIT = 0x08;
inline constexpr uint32_t THREAD_STACK_BOTTOM = 0;
inline constexpr uint32_t THREAD_RAND_SEED = 4;
inline constexpr uint32_t THREAD_DATA_SIZE = 16;
// Room kept above the stack limit, so that the overflow report still runs.
inline constexpr uint32_t CRT_STACK_RESERVE = 0x1000;

// Per process.
inline constexpr uint32_t PROC_MAGIC = 0;
inline constexpr uint32_t PROC_FIRST_SEGMENT = 4;
inline constexpr uint32_t PROC_LAST_SEGMENT = 8;
inline constexpr uint32_t PROC_FREE_LIST = 12;
inline constexpr uint32_t PROC_FILES = 16;  // CRT_FILE_COUNT x {os handle, flags}
inline constexpr uint32_t CRT_FILE_COUNT = 32;
inline constexpr uint32_t PROC_DATA_SIZE = PROC_FILES + 8 * CRT_FILE_COUNT;

// File-handle flags.
inline constexpr uint32_t FH_OPEN = 0x01;
inline constexpr uint32_t FH_TEXT = 0x02;
inline constexpr uint32_t FH_APPEND = 0x04;
inline constexpr uint32_t FH_STD = 0x08;  // os handle still to be asked from GetStdHandle

// The calling thread's runtime data, made on first use.
uint32_t crt_thread_data();
// The process's runtime data, made on first use.
uint32_t crt_process_data();

// Sets up the calling thread's runtime data from its TEB (stack limit at
// fs:[8]): call it once when a guest thread starts, after its TEB is set.
void crt_init_thread_data();

// --- helpers for the lifted bodies ------------------------------------------------


// A stdcall import through its slot, arguments first to last; answers eax.
// A bridge never discards our frame, so the unwound test is not needed here.
// Inline, as crt_call: a stream written a few bytes a call (a screenshot's
// pixels) passes both several times per call.
inline uint32_t crt_import(LiftedFrame& f, uint32_t slot, ReturnVa return_va, std::initializer_list<uint32_t> args) {
    GuestContext& g = guest();
    const uint32_t esp = g.esp;
    // esp in a local while the arguments go down: see guest_push_registers.
    uint32_t sp = esp;
    for (auto it = args.end(); it != args.begin();) write_u32(sp -= 4, *--it);
    g.esp = sp;
    // Bridges never unwind our frame. They remove their own arguments; an
    // unresolved slot removes nothing, so esp is put back as stdcall leaves it.
    call_indirect_leaf(f, return_va, read_u32(slot));
    g.esp = esp;
    return g.eax;
}

// A register call of another runtime routine; answers eax.
inline uint32_t crt_call(LiftedFrame& f, ReturnVa return_va, LiftedFn fn, uint32_t eax, uint32_t edx = 0,
                         uint32_t ebx = 0, uint32_t ecx = 0) {
    GuestContext& g = guest();
    g.eax = eax, g.edx = edx, g.ebx = ebx, g.ecx = ecx;
    call_direct_leaf(f, return_va, fn);
    return g.eax;
}

// Scratch space on the guest stack (esp moves down by the rounded size).
inline uint32_t crt_stack_alloc(uint32_t n) {
    GuestContext& g = guest();
    g.esp -= (n + 3) & ~3u;
    return g.esp;
}
inline void crt_stack_release(uint32_t n) { guest().esp += (n + 3) & ~3u; }

// Every routine of the runtime, for the calls from other units and between
// its own. Register calls unless the routine's own comment says otherwise.
GUEST_FUNCTION(sub_00454FFB, crt_stack_check);
GUEST_FUNCTION(sub_0045501A, crt_stack_overflow);
GUEST_FUNCTION(sub_0045505E, crt_strcpy);
GUEST_FUNCTION(sub_0045507D, crt_strcat);
GUEST_FUNCTION(sub_004550B0, crt_dos_findfirst);
GUEST_FUNCTION(sub_00455124, crt_dos_findnext);
GUEST_FUNCTION(sub_0045516E, crt_dos_findclose);
GUEST_FUNCTION(sub_0045941D, crt_sprintf);
// float_to_int_chop (sub_0045943E) is declared in runtime/cpu/lifted.h.
GUEST_FUNCTION(sub_0045C1CF, crt_cos);
GUEST_FUNCTION(sub_0045C1DB, crt_sin);
GUEST_FUNCTION(sub_0045C208, crt_sqrt);
GUEST_FUNCTION(sub_0045C26F, crt_abs);
GUEST_FUNCTION(sub_0045C420, crt_open);
GUEST_FUNCTION(sub_0045C674, crt_close);
GUEST_FUNCTION(sub_0045C6BA, crt_read);
GUEST_FUNCTION(sub_0045C933, crt_write);
GUEST_FUNCTION(sub_0045CC17, crt_lseek);
GUEST_FUNCTION(sub_0045CC8B, crt_fprintf);
GUEST_FUNCTION(sub_0045CCAC, crt_fflush);
GUEST_FUNCTION(sub_0045FBFB, crt_strupr);
GUEST_FUNCTION(sub_0045FC20, crt_strcmp);
GUEST_FUNCTION(sub_0045FCC1, crt_memcmp);
GUEST_FUNCTION(sub_0045FCDF, crt_floor);
GUEST_FUNCTION(sub_0045FD1B, crt_ceil);
GUEST_FUNCTION(sub_0045FD4E, crt_strlen);
GUEST_FUNCTION(sub_0045FD67, crt_strncmp);
GUEST_FUNCTION(sub_0045FFD5, crt_fopen);
GUEST_FUNCTION(sub_004600D0, crt_fread);
GUEST_FUNCTION(sub_004602D5, crt_malloc);
GUEST_FUNCTION(sub_004603C2, crt_fclose);
GUEST_FUNCTION(sub_00460589, crt_free);
GUEST_FUNCTION(sub_004606E2, crt_fseek);
GUEST_FUNCTION(sub_0046081C, crt_atan);
GUEST_FUNCTION(sub_00460842, crt_rand);
GUEST_FUNCTION(sub_004608E7, crt_qsort);
GUEST_FUNCTION(sub_00460D12, crt_memmove);
GUEST_FUNCTION(sub_00460D5F, crt_printf);
GUEST_FUNCTION(sub_00460D82, crt_exit);
GUEST_FUNCTION(sub_0046551D, crt_itoa);
GUEST_FUNCTION(sub_00465FBB, crt_filelength);
GUEST_FUNCTION(sub_0046659F, crt_calloc);
GUEST_FUNCTION(sub_0047764C, crt_heapmin);
GUEST_FUNCTION(sub_00477713, crt_heapwalk);
GUEST_FUNCTION(sub_004777D7, crt_strstr);
GUEST_FUNCTION(sub_004778A8, crt_vsprintf);
GUEST_FUNCTION(sub_004778BD, crt_tell);
GUEST_FUNCTION(sub_00477918, crt_stricmp);
GUEST_FUNCTION(sub_00477953, crt_chdir);
GUEST_FUNCTION(sub_0047796E, crt_dos_setdrive);
GUEST_FUNCTION(sub_004779A2, crt_fwrite);
GUEST_FUNCTION(sub_00477BA8, crt_remove);
GUEST_FUNCTION(sub_00477C35, crt_fscanf);
GUEST_FUNCTION(sub_00477C56, crt_ftell);
GUEST_FUNCTION(sub_0047812B, crt_getch);
GUEST_FUNCTION(sub_004781A7, crt_realloc);
GUEST_FUNCTION(sub_00478222, crt_pow_fpu);
GUEST_FUNCTION(sub_00478378, crt_pow);
GUEST_FUNCTION(sub_00478388, crt_delay);
GUEST_FUNCTION(sub_0047E952, crt_acos);
GUEST_FUNCTION(sub_0048646D, crt_call_winmain);
// Routines the game calls whose place in the executable is not known:
// lifted code reaches them by direct calls only, so they have no row in the
// lifted table and no sub_ name. Register calls.
void crt_atoi();       // eax text -> eax value
void crt_kbhit();      // -> eax non-zero while a console key waits
void crt_strncpy();    // eax destination, edx source, ebx count -> eax destination
// vsprintf that stores at most ecx - 1 characters and the terminator (the
// printers' fixed buffers): eax buffer, edx format, ebx address of the
// argument pointer, ecx buffer size -> eax characters stored. No address of
// its own: it runs under its caller's.
void crt_vsnprintf();
void crt_splitpath();  // eax path, edx drive, ebx directory, ecx name, [esp+4] extension; ret 4
void sub_0045FD36_body();  // memset
void sub_0045C278_body();  // memcpy
// memset and memcpy are replaceable: callers enter through the same wrapper
// as the lifted table's row, so a replacement still applies.
inline constexpr LiftedFn crt_memset = &replaceable_wrapper<CRT_MEMSET, sub_0045FD36_body>;
inline constexpr LiftedFn crt_memcpy = &replaceable_wrapper<CRT_MEMCPY, sub_0045C278_body>;

// Writes n bytes of host text to a CRT file handle through write(); answers
// the bytes written or -1.
int32_t crt_write_host(LiftedFrame& f, ReturnVa return_va, uint32_t handle, const char* text, uint32_t n);

// Writes n bytes of host text to a stream; answers n, or -1 (and marks the
// stream's error) when the stream cannot take them.
int32_t crt_stream_write_host(LiftedFrame& f, ReturnVa return_va, uint32_t stream, const char* text, uint32_t n);

// Host view of guest strings.
uint32_t crt_host_strlen(uint32_t va);
