/*
 * Keeps the handle table's bookkeeping: open and create find a free entry, then fill it, and close
 * empties it again.
 */
#include "pc/dos_files.hpp"

namespace pc {

bool isPrinterName(const std::uint8_t* name, std::uint8_t length) {
    constexpr std::uint8_t device[] = {'L', 'P', 'T', '1'};
    // Checked first, so the loop never reads past a short name; "LPT1:" passes, "LPT12" does not.
    if (length != 4 && !(length == 5 && name[4] == ':')) return false;
    for (int i = 0; i < 4; ++i) {
        if (upperCase(name[i]) != device[i]) return false;
    }
    return true;
}

int DosFiles::freeHandle() const {
    for (int i = 0; i < handleCount; ++i) {
        if (!table_[i].used) return i;
    }
    return -1;
}

// h must have used set, or the entry still counts as free.
std::uint16_t DosFiles::take(int at, Handle h, int& handle) {
    table_[at] = h;
    handle = at;
    return 0;
}

int DosFiles::openCount() const {
    int n = 0;
    for (const Handle& h : table_) n += h.used ? 1 : 0;
    return n;
}

bool DosFiles::jobOpen() const {
    for (const Handle& h : table_) {
        // Needs no check of used, since close resets the whole entry.
        if (h.writing) return true;
    }
    return false;
}

}  // namespace pc
