// The web page's PC: a small text-mode PC behind the reader's seam
// (seam/pc.hpp), in the module the page runs. It holds the video memory,
// answers the BIOS calls the reader and its run time make, keeps the
// keyboard buffer and the file table, and asks the page (imports.hpp) only
// for what a browser must do. The video BIOS, the keyboard BIOS and the
// file table are the emulated PC's own (pc/video_bios, pc/keyboard_bios,
// pc/dos_files): this PC owns them and answers what they ask of it.
//
//   video     MDA (mode 7, 4 KB at B000h) or CGA, EGA, MCGA, VGA (mode 3,
//             32 KB at B800h), 80 columns, 25 rows, or up to 100 on EGA,
//             MCGA and VGA; ports 3DAh (retrace) and 3D8h (CGA blink bit)
//   bios      int 10h video, int 16h keyboard, int 17h printer, int 28h idle
//   dos       files by name, "LPT1" the printer
//
// The page reads the screen through the module's exports (main.cpp).
#pragma once

#include <cstdint>

#include "pc/adapter.hpp"
#include "pc/video_bios.hpp"
#include "seam/pc.hpp"

namespace web {

// The screen as the page shows it: the video BIOS's state (shared with
// the emulated PC, pc/video_bios.hpp), and the count of work the
// keyboard's waiting rule reads.
struct Screen : pc::VideoBios {
    std::uint32_t activity = 0;    // stores, port reads, scrolls and job writes so far
};

extern Screen screen;
extern std::uint8_t videoMemory[pc::colourMemorySize];

// Power on: the adapter, the rows asked for, and every cell blank in `attr`.
void powerOn(pc::Adapter adapter, int rows, std::uint8_t attr);
std::uint32_t videoMemorySize();

// int 10h.
void videoBios(pc::Registers& regs);

// int 16h AH = 01h polls in a row that found no key.
std::uint32_t emptyKeyPolls();

// While the reader waits for a key: it waits in its main loop, not in a
// dialogue (pc.cpp).
bool readerResting();

// The command tail the page set before the start (PSP offset 80h).
extern std::uint8_t commandTailBytes[127];
extern std::uint16_t commandTailLength;

}  // namespace web
