// A fixture for tests of lifted code: a fresh arena with the main thread's
// TEB and stack committed, chosen pages committed, and calls into lifted
// functions with chosen registers and stack arguments.
//
//     TEST_F(GuestTest, Adds) {
//         commit(0x600000, 4096);
//         GuestCall c{.eax = 2, .edx = 3};
//         GuestCall r = call_lifted(0x500000, c);
//         EXPECT_EQ(r.eax, 5u);
//         EXPECT_EQ(r.esp, c.esp);  // stack balanced
//     }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/guest_context.h"

struct GuestCall {
    uint32_t eax = 0, edx = 0, ebx = 0, ecx = 0, esi = 0, edi = 0, ebp = 0;
    std::vector<uint32_t> stack;  // stack arguments, first argument first
    uint32_t esp = 0;             // filled in: esp at the call (before the return address)
};

class GuestTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    void commit(uint32_t va, uint32_t size);
    // Pushes the stack arguments (last first) and a return address, sets the
    // registers, runs the lifted function at va and answers the registers
    // afterwards (esp as the callee left it).
    GuestCall call_lifted(uint32_t va, GuestCall& call, uint32_t return_va = 0xDEAD0000);
    // The stack pointer a cdecl callee leaves: esp at the call.
    // A callee that pops n argument bytes leaves esp = call.esp + n.
};

// Captures stderr around a block: start, run, then take the text.
void capture_stderr_begin();
std::string capture_stderr_end();
