// A fixture for tests of lifted code: a fresh arena with the main thread's
// TEB and stack committed, chosen pages committed, and calls into lifted
// functions with chosen registers and stack arguments.
//
//     TEST_F(GuestTest, Adds) {
//         const GuestCall r = call_lifted(0x500000, {.eax = 2, .edx = 3});
//         EXPECT_EQ(r.eax, 5u);
//         EXPECT_EQ(r.esp, r.call_esp);  // stack balanced
//         expect_registers_kept({.eax = 2, .edx = 3}, r, KEEP_ALL_BUT_EAX);
//     }
//
// Imports are faked through their slots (`fake_import("GetFocus", fn)`),
// guest text goes in and out with `put_guest_string` and `guest_string`,
// and scratch() commits a megabyte for planted data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"

struct GuestCall {
    uint32_t eax = 0, edx = 0, ebx = 0, ecx = 0, esi = 0, edi = 0, ebp = 0;
    std::vector<uint32_t> stack;     // stack arguments, first argument first
    std::vector<double> fpu;         // in: when not empty, the whole x87 stack, ST(0) first; result: the stack
    std::optional<uint16_t> fpu_control;  // in: the x87 control word; result: the word
    std::optional<uint32_t> eflags;  // in: flags the callee finds (CF, ZF, SF, OF)
    // Filled in.
    mutable uint32_t esp = 0;  // in the call: esp at the call (before the return address); in the result: esp after
    uint32_t call_esp = 0;     // in the result: esp at the call
    uint32_t flags = 0;        // in the result: EFLAGS as the callee left them
};

// A megabyte that every test of guest code may use (GuestTest::scratch()
// commits it).
inline constexpr uint32_t TEST_SCRATCH = 0x700000;
inline constexpr uint32_t TEST_SCRATCH_SIZE = 0x100000;

// The registers a routine may change, for expect_registers_kept.
enum ChangedRegisters : uint32_t {
    CHANGES_EAX = 1,
    CHANGES_EDX = 2,
    CHANGES_EBX = 4,
    CHANGES_ECX = 8,
    CHANGES_ESI = 16,
    CHANGES_EDI = 32,
    CHANGES_EBP = 64,
};
inline constexpr uint32_t KEEP_ALL = 0;
inline constexpr uint32_t KEEP_ALL_BUT_EAX = CHANGES_EAX;

// Every register not in `changed` is what the call started with (esp and
// the results are the caller's to check).
void expect_registers_kept(const GuestCall& before, const GuestCall& after, uint32_t changed);

// The guest address of an import's slot ("GetFocus" for imp_GetFocus);
// fails the test when there is none.
uint32_t import_slot(const char* name);
// Puts fn in the slot of the named import (or at a slot address) until the
// arena is reset. Each fn becomes a host callback once per process.
void fake_import(const char* name, LiftedFn fn);
void fake_import_at(uint32_t slot, LiftedFn fn);

// A zero-terminated guest string.
void put_guest_string(uint32_t va, const std::string& s);
std::string guest_string(uint32_t va);

class GuestTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    void commit(uint32_t va, uint32_t size);
    // Commits TEST_SCRATCH and answers its address.
    uint32_t scratch();
    // Pushes the stack arguments (last first) and a return address, sets the
    // registers, flags and x87 stack, runs the lifted function at va and
    // answers them afterwards (esp as the callee left it). With no lifted
    // function at va the test fails at once.
    GuestCall call_lifted(uint32_t va, const GuestCall& call, uint32_t return_va = 0xDEAD0000);
    // The stack pointer a cdecl callee leaves: esp at the call.
    // A callee that pops n argument bytes leaves esp = call.esp + n.
};

// Captures stderr around a block: start, run, then take the text.
void capture_stderr_begin();
std::string capture_stderr_end();
