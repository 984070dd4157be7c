// The DOS file services of the PCs Folio emulates, the terminal's (Machine)
// and the web page's: the handle table, "LPT1" as the printer device, and
// open, create, write and close with DOS's error codes (seam/pc.hpp). Plain
// arithmetic on <cstdint>, with no C++ library, so that the web page's
// module shares it; on DOS, DOS answers instead. The files themselves and
// the printer are the PC's around the table, its DosDevices, called
// directly for the reason keyboard_bios.hpp gives.
#pragma once

#include <cstdint>

#include "seam/pc.hpp"

namespace pc {

// What a name is on a PC's disk.
enum class FileKind : std::uint8_t { none, file, directory };

// The devices behind the handles: the disk's files by name (bytes and a
// length, never empty) and the printer on LPT1.
//   diskKind(name, length)          what the name is on the disk
//   diskCreate(name, length)        a file made, or emptied, for writing:
//                                   the disk's number for it (0 or more),
//                                   or -1 when it cannot be made
//   diskWrite(file, bytes, count)   all count bytes (1 or more) to a file
//                                   made by diskCreate: false when not all
//                                   of them went
//   diskClose(file)                 its end: false when what was written
//                                   may not all be on the disk
//   printerOpen(), printerWrite(bytes, count), printerClose()
//                                   a print job on LPT1: false when the
//                                   printer failed
template <typename T>
concept DosDevices = requires(T& devices, const std::uint8_t* bytes, std::uint8_t length, std::int32_t file,
                              std::uint16_t count) {
    devices.diskKind(bytes, length);
    devices.diskCreate(bytes, length);
    devices.diskWrite(file, bytes, count);
    devices.diskClose(file);
    devices.printerOpen();
    devices.printerWrite(bytes, count);
    devices.printerClose();
};

// "LPT1" in any case, with or without its colon: the printer device, which
// always exists, whatever the disk holds.
bool isPrinterName(const std::uint8_t* name, std::uint8_t length);

class DosFiles {
public:
    // Handles 0..7: more than the reader and its run time keep open at once.
    static constexpr int handleCount = 8;

    // The seam's file services (seam/pc.hpp) on these devices: 0 or a DOS
    // error code; an open or a create gives its handle through `handle`.
    // A file exists when its name is on the disk; DOS refuses to open a
    // directory. Opening a file or the printer to read opens nothing on a
    // device: the run time reads no file, and a read of the printer starts
    // no job.
    template <DosDevices Devices>
    std::uint16_t open(const std::uint8_t* name, std::uint8_t length, int& handle, Devices& devices) {
        int at = freeHandle();
        if (at < 0) return dosTooManyFiles;
        if (isPrinterName(name, length)) return take(at, {true, true, false, -1}, handle);
        FileKind kind = length == 0 ? FileKind::none : devices.diskKind(name, length);
        if (kind == FileKind::none) return dosFileNotFound;
        if (kind == FileKind::directory) return dosAccessDenied;
        return take(at, {true, false, false, -1}, handle);
    }

    template <DosDevices Devices>
    std::uint16_t create(const std::uint8_t* name, std::uint8_t length, int& handle, Devices& devices) {
        int at = freeHandle();
        if (at < 0) return dosTooManyFiles;
        if (isPrinterName(name, length))
            return devices.printerOpen() ? take(at, {true, true, true, -1}, handle) : dosWriteFault;
        std::int32_t file = length == 0 ? -1 : devices.diskCreate(name, length);
        if (file < 0) return dosPathNotFound;
        return take(at, {true, false, true, file}, handle);
    }

    // A write of no bytes does nothing and reaches no device.
    template <DosDevices Devices>
    std::uint16_t write(int handle, const std::uint8_t* bytes, std::uint16_t count, Devices& devices) {
        if (!valid(handle)) return dosInvalidHandle;
        const Handle& h = table_[handle];
        if (!h.writing) return dosAccessDenied;
        if (count == 0) return 0;
        if (h.printer) return devices.printerWrite(bytes, count) ? 0 : dosWriteFault;
        return devices.diskWrite(h.file, bytes, count) ? 0 : dosDiskFull;
    }

    // The handle is free afterwards whatever the result.
    template <DosDevices Devices>
    std::uint16_t close(int handle, Devices& devices) {
        if (!valid(handle)) return dosInvalidHandle;
        Handle h = table_[handle];
        table_[handle] = Handle{};
        if (!h.writing) return 0;
        if (h.printer) return devices.printerClose() ? 0 : dosWriteFault;
        return devices.diskClose(h.file) ? 0 : dosDiskFull;
    }

    int openCount() const;  // handles in use
    bool jobOpen() const;   // a print job or a file made for writing is open

private:
    struct Handle {
        bool used = false;
        bool printer = false;
        bool writing = false;    // made by create: a print job, or a file of the disk's
        std::int32_t file = -1;  // the disk's number of a file made for writing
    };
    // Makes the free entry `at` h; 0, with `at` as the handle.
    std::uint16_t take(int at, Handle h, int& handle);
    int freeHandle() const;  // -1: none
    bool valid(int handle) const { return handle >= 0 && handle < handleCount && table_[handle].used; }

    Handle table_[handleCount];
};

}  // namespace pc
