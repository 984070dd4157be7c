// The keyboard BIOS of the PCs Folio emulates, the terminal's (Machine) and
// the web page's: the buffer of (character, scan code) words, Ctrl+Break,
// and int 16h on them. Plain arithmetic on <cstdint>, with no C++ library,
// so that the web page's module shares it; on DOS the real BIOS answers
// instead. What only the PC around it can do (wait for a key, hear of a
// poll that found none) it asks of that PC's KeyboardOutside, called
// directly: the web page's build turns every call that may wait into one
// that can give the browser a turn, and a call through a pointer it cannot
// follow would make it do so for every such call of the program.
#pragma once

#include <cstdint>

#include "seam/pc.hpp"

namespace pc {

// What the keyboard BIOS asks of the PC around it:
//   waitForKey()     int 16h AH = 00h found the buffer empty and no
//                    Ctrl+Break waiting: wait until a key or Ctrl+Break may
//                    have come (the BIOS looks again)
//   emptyPoll(n)     int 16h AH = 01h found the same, n times in a row,
//                    this one counted: the PC's policy may take keys in, or
//                    wait (pc/host.hpp, at keyPoll)
template <typename T>
concept KeyboardOutside = requires(T& outside, std::uint32_t polls) {
    outside.waitForKey();
    outside.emptyPoll(polls);
};

class KeyboardBios {
public:
    // The BIOS keeps the keys in a ring of 16 words (at 40:1Eh) between a
    // head and a tail pointer; one word always stays free, so that a full
    // ring is not taken for an empty one, and it holds 15 keys.
    static constexpr unsigned ringWords = 16;
    static constexpr unsigned capacity = ringWords - 1;

    // A key pressed: into the buffer, or lost when it is full (false), as a
    // PC loses it.
    bool push(std::uint8_t character, std::uint8_t scan) {
        if (full()) return false;
        ring_[tail_] = word(scan, character);
        tail_ = next(tail_);
        return true;
    }
    bool empty() const { return head_ == tail_; }
    bool full() const { return next(tail_) == head_; }
    unsigned waiting() const { return (tail_ + ringWords - head_) % ringWords; }
    void clear() { head_ = tail_ = 0; }

    // Ctrl+Break: the PC around sets it, the run time takes it once.
    void requestBreak() { breakPending_ = true; }
    bool breakRequested() const { return breakPending_; }
    bool takeBreak() {
        bool was = breakPending_;
        breakPending_ = false;
        return was;
    }

    // int 16h AH = 01h or 11h polls in a row that found no key.
    std::uint32_t emptyPolls() const { return emptyPolls_; }

    // int 16h with these registers; any other function leaves them as they
    // were. True when the call took a key from the buffer.
    template <KeyboardOutside Outside>
    bool call(Registers& regs, Outside& outside);

private:
    static unsigned next(unsigned at) { return (at + 1) % ringWords; }

    std::uint16_t ring_[ringWords] = {};  // (scan << 8) | character
    unsigned head_ = 0, tail_ = 0;        // the next key to take; where the next key goes
    std::uint32_t emptyPolls_ = 0;
    bool breakPending_ = false;
};

// AH = 00h waits for a key and takes it: AL the character (0 for an
// extended key), AH the scan code; with Ctrl+Break waiting instead, AX = 0.
// AH = 01h shows the next key without taking it, ZF set when there is none.
// 10h and 11h answer as 00h and 01h: the hosts put keys in the buffer as
// an enhanced keyboard's BIOS gives them, and the reader asks for them
// either way.
template <KeyboardOutside Outside>
bool KeyboardBios::call(Registers& regs, Outside& outside) {
    constexpr std::uint8_t read = hi(keyboardRead), readExtended = hi(keyboardReadExtended);
    constexpr std::uint8_t peek = hi(keyboardPeek), peekExtended = hi(keyboardPeekExtended);
    std::uint8_t function = hi(regs.ax);
    if (function == read || function == readExtended) {
        while (empty() && !breakPending_) outside.waitForKey();
        if (empty()) {
            regs.ax = 0;
            return false;
        }
        regs.ax = ring_[head_];
        head_ = next(head_);
        emptyPolls_ = 0;
        return true;
    }
    if (function == peek || function == peekExtended) {
        if (empty() && !breakPending_) outside.emptyPoll(++emptyPolls_);
        if (empty()) {
            regs.flags |= zeroFlag;
        } else {
            emptyPolls_ = 0;
            regs.flags &= static_cast<std::uint16_t>(~zeroFlag);
            regs.ax = ring_[head_];
        }
    }
    return false;
}

}  // namespace pc
