// FEED.COM: the key feeder of the DOS differential test. It runs one
// program (FOLIO.EXE) the way the script host runs the reader, and records
// what the tests compare:
//
//   FEED [/R50] PROGRAM [ARGS...]
//
//   KEYS.TXT     the script, one batch a line: "D" (dump the screen before
//                the batch goes in) or "-", the number of empty key polls
//                after which the batch may go in early (0: only when the
//                program waits), then, where the batch sets the printer's
//                int 17h status from then on, "P" and two hex digits, then
//                the keys as hex words (scan code << 8 | character; FF00 is
//                Ctrl+Break)
//   DUMPS.BIN    a dump at each mark and one when the program has ended:
//                16 bytes "DUMP", mode, rows, cursor column, cursor row
//                (0-based), cursor start and end line, blink (0, 1, FFh not
//                known), adapter (1 MDA, 2 CGA, 3 EGA, 4 VGA), kind (0 mark,
//                1 the end), the bytes LPT1 has taken so far (24 bits, low
//                byte first); then rows x 160 bytes of video memory
//   PRINTER.BIN  what the program sent to LPT1 (opens of "LPT1" come here,
//                each job appended)
//   RESULT.TXT   "exit N" or "ended" (the keys ran out while the program
//                waited), then whether the program put the Ctrl+Break
//                vector back
//
// A batch goes into the feeder's own key queue (served through int 16h,
// functions 00h, 01h, 10h and 11h) only when the program waits with the
// queue empty: at int 28h, at a blocking read, or after a long run of empty
// polls, as the script host lets a batch into the emulated PC. Offering
// every key at once would let the help box and the print loop's Esc test
// take keys meant for later.
//
// The printer is ready until the script says otherwise. int 17h answers
// with the status the script set; a write to LPT1 while it is not ready
// meets a critical error, as DOS's printer driver would: the program's
// int 24h handler is asked, and Fail (what Folio answers) fails the write
// with DOS's error 83, Ignore lets it pass as written.
#include <cstdint>

#include "dos/far.hpp"

using pc::Registers;

extern "C" {
// hooks.S
extern Registers feedFrame16, feedFrame17, feedFrame21, feedFrame28;
extern std::uint32_t feedOld16, feedOld17, feedOld21, feedOld28;
extern std::uint16_t depth;
extern std::uint8_t feedHook16[], feedHook17[], feedHook21[], feedHook28[];
std::uint32_t feedExec(Registers* regs);
extern std::uint8_t __image_end[];

int feedOn16(Registers* f);
int feedOn17(Registers* f);
int feedOn21(Registers* f);
int feedOn28(Registers* f);
std::uint8_t feedMain();
}

namespace {

constexpr char keysName[] = "KEYS.TXT";
constexpr char dumpsName[] = "DUMPS.BIN";
constexpr char printerName[] = "PRINTER.BIN";
constexpr char resultName[] = "RESULT.TXT";

// Polls in a row that count as waiting, as in the script host.
constexpr std::uint32_t idlePollLimit = 100000;
constexpr std::uint16_t breakKey = 0xFF00;
constexpr std::uint8_t ranOutExitCode = 0xFE;
using pc::carryFlag;
using pc::zeroFlag;

enum Adapter : std::uint8_t { mda = 1, cga = 2, ega = 3, vga = 4 };

struct Batch {
    bool dump;
    std::uint8_t breaks;     // Ctrl+Breaks raised as the batch goes in
    std::int16_t printerStatus;  // int 17h status from this batch on; -1: as it was
    std::uint32_t afterPolls;
    std::uint16_t first, count;
};

constexpr unsigned maxBatches = 400;
constexpr unsigned maxKeys = 4000;
Batch batches[maxBatches];
std::uint16_t batchCount;
std::uint16_t keys[maxKeys];
std::uint16_t keyCount;

std::uint16_t nextBatch;
std::uint16_t queueHead, queueEnd;  // keys[queueHead .. queueEnd) are waiting
std::uint32_t emptyPolls;
bool keysRanOut;

std::uint8_t printerStatus = pc::printerNotBusy | pc::printerSelected;
std::uint32_t printerHandles;  // bit n: the program's handle n is LPT1
std::uint32_t printerBytes;    // what LPT1 has taken

std::uint8_t adapter;
std::uint16_t ownPsp;
std::uint16_t dumpHandle;
std::uint32_t oldBreak;
std::uint8_t scriptText[16384];

// ---------------------------------------------------------------------------
// DOS, always through the vector found at start, never through the hook.
// A segment register left 0 in the record means the feeder's own segment.

Registers callDos(Registers r) {
    r.es = r.es ? r.es : dos::dataSegment();
    r.ds = r.ds ? r.ds : dos::dataSegment();
    if (feedOld21) dosCallFar(feedOld21, &r);
    else dosInterrupt(0x21, &r);
    return r;
}

Registers dosAx(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    return callDos(Registers{ax, bx, cx, dx});
}

std::uint16_t near(const void* p) { return static_cast<std::uint16_t>(reinterpret_cast<std::uint32_t>(p)); }

bool failed(const Registers& r) { return (r.flags & carryFlag) != 0; }

int createFile(const char* name) {
    Registers r = dosAx(0x3C00, 0, 0, near(name));
    return failed(r) ? -1 : r.ax;
}

void writeFar(std::uint16_t handle, std::uint16_t segment, std::uint16_t offset, std::uint16_t count) {
    Registers r{0x4000, handle, count, offset};
    r.ds = segment;
    callDos(r);
}

void writeNear(std::uint16_t handle, const void* bytes, std::uint16_t count) {
    writeFar(handle, dos::dataSegment(), near(bytes), count);
}

void closeFile(std::uint16_t handle) { dosAx(0x3E00, handle); }

std::uint32_t getVector(std::uint8_t n) {
    Registers r = dosAx(static_cast<std::uint16_t>(0x3500 | n));
    return (static_cast<std::uint32_t>(r.es) << 16) | r.bx;
}

void setVector(std::uint8_t n, std::uint32_t target) {
    Registers r{static_cast<std::uint16_t>(0x2500 | n), 0, 0, static_cast<std::uint16_t>(target)};
    r.ds = static_cast<std::uint16_t>(target >> 16);
    callDos(r);
}

std::uint32_t hookAddress(const std::uint8_t* hook) {
    return (static_cast<std::uint32_t>(dos::dataSegment()) << 16) | near(hook);
}

// ---------------------------------------------------------------------------
// The screen as the BIOS and the adapter keep it.

constexpr std::uint16_t biosMode = 0x49, biosCursor = 0x50, biosCursorType = 0x60, biosModeControl = 0x65,
                        biosRows = 0x84;

std::uint8_t biosByte(std::uint16_t offset) { return dos::loadByte(dos::biosDataSegment, offset); }

using dos::inPort;
using dos::outPort;

Registers video(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0) {
    Registers r{ax, bx, cx};
    r.ds = r.es = dos::dataSegment();
    dosInterrupt(0x10, &r);
    return r;
}

std::uint8_t detectAdapter() {
    if (biosByte(biosMode) == 7) return mda;
    if (pc::lo(video(0x1A00).ax) == 0x1A) return vga;           // display combination code
    if (pc::lo(video(0x1200, 0x0010).bx) != 0x10) return ega;   // EGA information
    return cga;
}

// The VGA's attribute controller can be read back (mode control, index 10h,
// bit 3). The EGA's is write-only and its BIOS keeps no copy; the CGA's
// mode register cannot be read either, and the program writes it directly.
// The monochrome adapter's switch is never touched: its BIOS keeps the mode
// control byte, bit 5, in its data area.
std::uint8_t blinkState() {
    if (adapter == vga) {
        inPort(0x3DA);
        outPort(0x3C0, 0x30);  // index 10h, the display left on
        std::uint8_t mode = inPort(0x3C1);
        inPort(0x3DA);
        return (mode & 0x08) ? 1 : 0;
    }
    if (adapter == mda) return (biosByte(biosModeControl) & 0x20) ? 1 : 0;
    return 0xFF;
}

std::uint8_t screenRows() {
    if (adapter == ega || adapter == vga) return static_cast<std::uint8_t>(biosByte(biosRows) + 1);
    return 25;
}

std::uint16_t currentPsp() { return dosAx(0x5100).bx; }
void setPsp(std::uint16_t psp) { dosAx(0x5000, psp); }

// The dump file belongs to the feeder: its handle is found through the
// feeder's own program segment prefix, whichever program is running.
void dumpScreen(std::uint8_t kind) {
    std::uint8_t mode = biosByte(biosMode);
    std::uint8_t rows = screenRows();
    std::uint8_t header[16] = {'D', 'U', 'M', 'P', mode, rows, biosByte(biosCursor), biosByte(biosCursor + 1),
                               biosByte(biosCursorType + 1), biosByte(biosCursorType), blinkState(), adapter,
                               kind, static_cast<std::uint8_t>(printerBytes),
                               static_cast<std::uint8_t>(printerBytes >> 8),
                               static_cast<std::uint8_t>(printerBytes >> 16)};
    std::uint16_t running = currentPsp();
    setPsp(ownPsp);
    writeNear(dumpHandle, header, sizeof header);
    writeFar(dumpHandle, mode == 7 ? 0xB000 : 0xB800, 0, static_cast<std::uint16_t>(rows * 160));
    setPsp(running);
}

// ---------------------------------------------------------------------------
// The script.

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t'; }

int hexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<std::uint8_t>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

void parseScript(const std::uint8_t* text, unsigned length) {
    unsigned i = 0;
    while (i < length && batchCount < maxBatches) {
        while (i < length && (isSpace(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
        if (i >= length) break;
        Batch& b = batches[batchCount++];
        b.printerStatus = -1;
        b.dump = text[i++] == 'D';
        b.first = keyCount;
        while (i < length && isSpace(text[i])) ++i;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) b.afterPolls = b.afterPolls * 10 + (text[i] - '0');
        for (;;) {
            while (i < length && isSpace(text[i])) ++i;
            if (i >= length || text[i] == '\r' || text[i] == '\n') break;
            bool status = text[i] == 'P';
            if (status) ++i;
            std::uint16_t key = 0;
            for (; i < length && hexDigit(text[i]) >= 0; ++i) key = static_cast<std::uint16_t>(key * 16 + hexDigit(text[i]));
            if (i < length && !isSpace(text[i]) && text[i] != '\r' && text[i] != '\n') ++i;  // a stray byte
            if (status) b.printerStatus = static_cast<std::int16_t>(key & 0xFF);
            else if (key == breakKey) ++b.breaks;
            else if (keyCount < maxKeys) keys[keyCount++] = key;
        }
        b.count = static_cast<std::uint16_t>(keyCount - b.first);
    }
}

[[noreturn]] void endRun() {
    keysRanOut = true;
    dosAx(0x4C00 | ranOutExitCode);  // ends the running program; EXEC returns
    for (;;) {
    }
}

bool queueEmpty() { return queueHead == queueEnd; }

void letNextBatchIn() {
    if (nextBatch >= batchCount) endRun();
    const Batch& b = batches[nextBatch++];
    if (b.dump) dumpScreen(0);
    if (b.printerStatus >= 0) printerStatus = static_cast<std::uint8_t>(b.printerStatus);
    queueHead = b.first;
    queueEnd = static_cast<std::uint16_t>(b.first + b.count);
    for (unsigned k = 0; k < b.breaks; ++k) asm volatile("int $0x1B");  // as the BIOS does on Ctrl+Break
}

bool pollsLetBatchIn() {
    if (emptyPolls >= idlePollLimit) return true;
    return nextBatch < batchCount && batches[nextBatch].afterPolls != 0 && emptyPolls >= batches[nextBatch].afterPolls;
}

// "LPT1" or "LPT1:", any case, as the name DOS was given at ds:dx.
bool namesPrinter(const Registers& f) {
    static constexpr char name[] = "LPT1";
    for (unsigned i = 0; i < 4; ++i) {
        std::uint8_t c = dos::loadByte(f.ds, static_cast<std::uint16_t>(f.dx + i));
        if ((c & 0xDF) != (name[i] & 0xDF) && c != name[i]) return false;
    }
    std::uint8_t end = dos::loadByte(f.ds, static_cast<std::uint16_t>(f.dx + 4));
    return end == 0 || (end == ':' && dos::loadByte(f.ds, static_cast<std::uint16_t>(f.dx + 5)) == 0);
}

void answer(Registers* f, const Registers& r) {
    f->ax = r.ax;
    f->flags = static_cast<std::uint16_t>((f->flags & ~carryFlag) | (r.flags & carryFlag));
}

bool isPrinterHandle(std::uint16_t h) { return h < 32 && (printerHandles >> h & 1u) != 0; }

// int 24h as DOS raises it for a character device that failed a write: AH
// bit 7 (not a disk), bits 3..5 (Fail, Retry and Ignore allowed), bit 0 (a
// write); DI the error, 2 not ready or 9 out of paper. The handler's answer
// in AL: 0 Ignore, 1 Retry, 2 Abort, 3 Fail.
constexpr std::uint8_t answerIgnore = 0;
constexpr std::uint16_t dosFailOnCriticalError = 83;

std::uint8_t criticalError() {
    Registers r{0xB900};
    r.di = (printerStatus & pc::printerPaperOut) ? 9 : 2;
    r.ds = r.es = dos::dataSegment();
    dosInterrupt(0x24, &r);
    return pc::lo(r.ax);
}

// A write to LPT1: to PRINTER.BIN while the printer is ready, counted.
// Retry and Abort, which Folio never answers, fail the write as Fail does.
void printerWrite(Registers* f) {
    if (pc::printerIsReady(printerStatus)) {
        Registers r = callDos(*f);
        if (!failed(r)) printerBytes += r.ax;
        answer(f, r);
        return;
    }
    if (criticalError() == answerIgnore) {
        f->ax = f->cx;
        f->flags &= static_cast<std::uint16_t>(~carryFlag);
        return;
    }
    f->ax = dosFailOnCriticalError;
    f->flags |= carryFlag;
}

}  // namespace

// int 16h: the keyboard, served from the script.
int feedOn16(Registers* f) {
    std::uint8_t ah = pc::hi(f->ax);
    if (ah == 0x00 || ah == 0x10) {
        if (queueEmpty()) letNextBatchIn();
        // Still nothing: a Ctrl+Break came alone. The BIOS has put a 0000h
        // key in the buffer for it.
        f->ax = queueEmpty() ? 0 : keys[queueHead++];
        emptyPolls = 0;
        return 0;
    }
    if (ah == 0x01 || ah == 0x11) {
        if (queueEmpty()) {
            ++emptyPolls;
            if (pollsLetBatchIn()) letNextBatchIn();
        }
        if (queueEmpty()) {
            f->flags |= zeroFlag;
        } else {
            emptyPolls = 0;
            f->flags &= static_cast<std::uint16_t>(~zeroFlag);
            f->ax = keys[queueHead];
        }
        return 0;
    }
    return 1;
}

// int 17h: the printer's status as the script set it (the bytes go to LPT1
// by DOS).
int feedOn17(Registers* f) {
    std::uint8_t ah = pc::hi(f->ax);
    if (ah > 0x02) return 1;
    pc::setHi(f->ax, printerStatus);
    return 0;
}

// int 21h: opens of LPT1 go to PRINTER.BIN, a job at a time appended; the
// writes to it are counted, and fail while the printer is not ready.
int feedOn21(Registers* f) {
    std::uint8_t ah = pc::hi(f->ax);
    if (ah == 0x40 && isPrinterHandle(f->bx)) {
        printerWrite(f);
        return 0;
    }
    if (ah == 0x3E && isPrinterHandle(f->bx)) printerHandles &= ~(1u << f->bx);
    if ((ah != 0x3C && ah != 0x3D) || !namesPrinter(*f)) return 1;
    std::uint16_t mode = ah == 0x3C ? 0x3D01 : static_cast<std::uint16_t>(0x3D00 | pc::lo(f->ax));
    Registers r = dosAx(mode, 0, 0, near(printerName));
    if (!failed(r) && ah == 0x3C) dosAx(0x4202, r.ax, 0, 0);  // to the end
    if (!failed(r) && r.ax < 32) printerHandles |= 1u << r.ax;
    answer(f, r);
    return 0;
}

// int 28h: the program waits.
int feedOn28(Registers*) {
    if (queueEmpty()) letNextBatchIn();
    return 0;
}

std::uint8_t feedMain() {
    // The command tail: [/Rnn] PROGRAM [ARGS...].
    const volatile std::uint8_t* tail = reinterpret_cast<const volatile std::uint8_t*>(0x80);
    static std::uint8_t program[80];
    static std::uint8_t args[128];
    unsigned n = tail[0], i = 1;
    unsigned rows = 25;
    while (i <= n && isSpace(tail[i])) ++i;
    if (i + 1 <= n && tail[i] == '/' && (tail[i + 1] | 0x20) == 'r') {
        rows = 0;
        for (i += 2; i <= n && tail[i] >= '0' && tail[i] <= '9'; ++i) rows = rows * 10 + (tail[i] - '0');
        while (i <= n && isSpace(tail[i])) ++i;
    }
    unsigned p = 0;
    while (i <= n && !isSpace(tail[i]) && tail[i] != '\r' && p < sizeof program - 1) program[p++] = tail[i++];
    unsigned a = 0;
    for (; i <= n && tail[i] != '\r' && a < 126; ++i) args[1 + a++] = tail[i];
    args[0] = static_cast<std::uint8_t>(a);
    args[1 + a] = '\r';

    ownPsp = currentPsp();
    Registers open = dosAx(0x3D00, 0, 0, near(keysName));
    if (!failed(open)) {
        Registers got = dosAx(0x3F00, open.ax, sizeof scriptText, near(scriptText));
        closeFile(open.ax);
        if (!failed(got)) parseScript(scriptText, got.ax);
    }

    // Only as much memory as the feeder's image: the rest is for the program.
    Registers shrink;
    shrink.ax = 0x4A00;
    shrink.bx = static_cast<std::uint16_t>((near(__image_end) + 15) / 16);
    shrink.es = ownPsp;
    callDos(shrink);

    // A known screen to start from: the mode set anew, 8x8 characters for
    // 43 or 50 rows.
    video(biosByte(biosMode) == 7 ? 0x0007 : 0x0003);
    if (rows > 25) video(0x1112, 0x0000);
    adapter = detectAdapter();

    dumpHandle = static_cast<std::uint16_t>(createFile(dumpsName));
    int printer = createFile(printerName);
    if (printer >= 0) closeFile(static_cast<std::uint16_t>(printer));

    oldBreak = getVector(0x1B);
    feedOld16 = getVector(0x16);
    feedOld17 = getVector(0x17);
    feedOld28 = getVector(0x28);
    std::uint32_t old21 = getVector(0x21);
    setVector(0x16, hookAddress(feedHook16));
    setVector(0x17, hookAddress(feedHook17));
    setVector(0x28, hookAddress(feedHook28));
    setVector(0x21, hookAddress(feedHook21));
    feedOld21 = old21;

    // EXEC: environment of the feeder, the tail, the feeder's two FCBs.
    static std::uint16_t block[7];
    std::uint16_t ds = dos::dataSegment();
    block[0] = 0;
    block[1] = near(args);
    block[2] = ds;
    block[3] = 0x5C;
    block[4] = ds;
    block[5] = 0x6C;
    block[6] = ds;
    Registers exec;
    exec.bx = near(block);
    exec.dx = near(program);
    exec.es = ds;
    std::uint32_t flags = feedExec(&exec);
    depth = 0;

    setVector(0x16, feedOld16);
    setVector(0x17, feedOld17);
    setVector(0x28, feedOld28);
    setVector(0x21, old21);
    feedOld21 = 0;
    // A program ended by the feeder had no chance to put its vector back.
    bool breakRestored = keysRanOut || getVector(0x1B) == oldBreak;
    setVector(0x1B, oldBreak);

    std::uint8_t code = pc::lo(dosAx(0x4D00).ax);
    dumpScreen(1);
    closeFile(dumpHandle);

    static char result[64];
    unsigned r = 0;
    auto put = [&](const char* s) {
        while (*s) result[r++] = *s++;
    };
    if (flags & carryFlag) {
        put("not run\r\n");
    } else if (keysRanOut) {
        put("ended\r\n");
    } else {
        put("exit ");
        if (code >= 100) result[r++] = static_cast<char>('0' + code / 100);
        if (code >= 10) result[r++] = static_cast<char>('0' + code / 10 % 10);
        result[r++] = static_cast<char>('0' + code % 10);
        put("\r\n");
    }
    put(breakRestored ? "break vector restored\r\n" : "break vector left\r\n");
    int out = createFile(resultName);
    if (out >= 0) {
        writeNear(static_cast<std::uint16_t>(out), result, static_cast<std::uint16_t>(r));
        closeFile(static_cast<std::uint16_t>(out));
    }
    return code;
}
