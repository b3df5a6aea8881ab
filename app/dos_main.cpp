// The DOS program: the intro built into it, on the machine's own ports and BIOS. start.s calls
// dos_main in unreal mode with the data set in place and every BSS zeroed.
#include <new>

#include "driver/driver.hpp"
#include "intro/embedded.hpp"
#include "machine/dos/dos_bus.hpp"

namespace {

// The work areas lie above 64 KB with the data set (far BSS), where the zeroed storage
// becomes the program state at start-up.
[[gnu::section(".farbss")]] alignas(
    intro::ProgramState) unsigned char program_storage[sizeof(intro::ProgramState)];

}  // namespace

extern "C" [[noreturn]] void dos_main() {
    machine::dos::DosBus bus;
    machine::Machine machine(bus);
    // Far objects are reached through registers only: the assembler gives an operand that is a
    // bare address a 16-bit displacement, which the linker refuses above 64 KB.
    unsigned char* storage = program_storage;
    intro::EmbeddedImage* image = &intro::embedded_image;
    asm("" : "+r"(storage), "+r"(image));
    auto* state = new (storage) intro::ProgramState;
    intro::Intro in{image->data, state->work, machine};
    intro::run_intro(in, state->exit_line);
    // run_intro ends with terminate, which does not come back.
    for (;;) bus.halt();
}
