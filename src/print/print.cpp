// The print job: the P key's dialogue on the bottom row, then the page loop
// that hands the chosen bytes to emitByte.
//
// The printer gets the page length as an Epson command, a header with the
// page number on every page, a form feed between pages and, at the end,
// empty lines down to the bottom of the last page, so that the paper stands
// where the next job expects it. A file gets the bare text. The view is
// never touched: the job works on positions of its own.
#include "print/print.hpp"

#include "navigate/field.hpp"
#include "present/status.hpp"
#include "screen/display.hpp"

namespace print {

PrintSettings job;

namespace {

constexpr const char* destinationPrompt = "Send to <P>rinter or <F>ile ? ";
constexpr const char* rangePrompt = "<S>creen only or <W>hole manuscript ? ";
constexpr const char* pageLengthPrompt = "Printing page length:  ";
constexpr const char* fileNamePrompt = "Send to file: ";
constexpr const char* sendingToFileBanner = "  SENDING TO FILE ";
constexpr const char* pauseQuestion = "Pause after each page";
constexpr const char* epsonQuestion = "Send standard Epson printer codes";
constexpr const char* styleCodesQuestion = "Send special style characters to file";
constexpr const char* overwriteQuestion = "File already exists.  Overwrite";
constexpr const char* continueQuestion = "Continue with next page";
constexpr const char* printerNotReadyText = "   PRINTER NOT READY   ";
constexpr const char* diskFullText = "Out of disk space";
constexpr const char* fileNotFoundText = "File not found";
constexpr const char* defaultFileName = "OUTFILE";
constexpr const char* printerDevice = "LPT1";

constexpr std::uint8_t codeEsc = 27;
constexpr std::uint8_t formFeed = 12;
constexpr std::uint8_t setPageLengthCode = 'C';  // ESC "C" n: page length in lines

// Int 17h, function 02h, for LPT1: its status (seam/pc.hpp says which
// bits make it ready).
constexpr std::uint16_t portLpt1 = 0;

constexpr std::uint8_t pageLengthColumn = 24;  // right of the page-length prompt
constexpr std::uint8_t pageLengthWidth = 5;
constexpr std::uint8_t fileNameColumn = 15;    // right of the file-name prompt
constexpr std::uint8_t fileNameWidth = 28;
constexpr std::uint8_t defaultPageLength = 66;
constexpr std::int32_t shortestPage = 13;      // room for one text line
constexpr std::int32_t longestPage = 199;

// A page holds 6 header lines, its text, and 6 lines left blank over the
// perforation: the text gets pageLength - 12 lines. The last page is filled
// with empty lines down to the page length, to the top of the next sheet.
constexpr int pageMargins = 12;
constexpr std::uint8_t headerNumberWidth = 73;  // the "." lands in column 74
constexpr int headerEmptyLines = 5;
constexpr int headerLines = 1 + headerEmptyLines;

// How the bytes of a job stopped going out.
enum class Stop : std::uint8_t {
    none,      // not stopped: the next page follows
    done,      // the whole range went out
    escaped,   // Esc while sending
    declined,  // N to the pause question
    failed,    // the output refused a write
};

// First and last byte of the job, both included.
struct PrintRange {
    std::uint16_t rangeStart;
    std::uint16_t rangeEnd;
};

std::uint8_t bottomRow() { return screen::display.screenRows; }

// Single-key questions read plain codes, so an extended key arrives as 0 and
// then its scan code, and Down (80) counts as "P", Del (83) as "S".
std::uint8_t readChoice(std::uint8_t first, std::uint8_t second) {
    for (;;) {
        std::uint8_t c = viewer::upCase(viewer::readKey());
        if (c == first || c == second || c == codeEsc) return c;
    }
}

// Rows 2 .. screenRows - 1 show lines lineNo - (screenRows - 3) .. lineNo.
// Past the last line the view goes on counting rows that hold no text, and
// lineStart has no entries there, so the range then ends at textEnd; that
// also prints a last line without a line end whole (its lineStart entry
// after it is only its own start plus 1).
PrintRange viewRange(const viewer::ViewerState& s) {
    int top = s.lineNo - (bottomRow() - 3);
    if (top < 1) top = 1;
    PrintRange r;
    r.rangeStart = top > s.lastLine ? static_cast<std::uint16_t>(s.textEnd + 1) : s.lineStart[top];
    r.rangeEnd = s.lineNo >= s.lastLine ? s.textEnd : static_cast<std::uint16_t>(s.lineStart[s.lineNo + 1] - 1);
    return r;
}

// Closes the output. False when the data did not all arrive: a write after
// the last emitByte failed (a header, the fill, a buffer sent late), or the
// close did, as it writes out the last buffer.
bool closeOutput() {
    bool failedBefore = viewer::ioResult() != 0;
    viewer::closeFile(job.printOutput);
    bool failedAtClose = viewer::ioResult() != 0;
    return !failedBefore && !failedAtClose;
}

void reportPrinterNotReady() {
    present::ringBell();
    present::showError(printerNotReadyText);
}

void reportFailedWrite() {
    present::ringBell();
    present::showError(job.toFile ? diskFullText : printerNotReadyText);
}

// The ordinary ends of a job (done, Esc, no next page) still tell the user
// when the last buffer or the close did not get through.
void endJob() {
    if (!closeOutput()) reportFailedWrite();
}

void failJob() {
    reportFailedWrite();
    closeOutput();
}

bool sendByte(std::uint8_t b) {
    emitByte(b);
    return !job.writeFailed;
}

// The break between two pages. Before the pause question the buffer goes
// out, so that the printer has the whole page and has ejected it when the
// user is asked to change the paper.
Stop nextPage(viewer::ViewerState& s, bool pauseBetweenPages) {
    if (!job.toFile) viewer::writeChar(job.printOutput, formFeed);
    ++s.pageNumber;
    if (pauseBetweenPages) {
        viewer::flushFile(job.printOutput);
        if (viewer::ioResult() != 0) return Stop::failed;
        if (!present::askYesNo(s, continueQuestion)) return Stop::declined;
        present::showPrintingBanner();
    }
    if (!job.toFile) printPageHeader(s);
    s.auxLine = 0;
    return Stop::none;
}

// A marker and its line number stay unprinted; style codes between them
// are sent, as the screen shows them. pos is past what was skipped.
bool sendMarker(const viewer::ViewerState& s, PrintRange r, std::uint16_t& pos) {
    ++pos;
    for (; pos <= r.rangeEnd && viewer::isStyleCode(viewer::byteAt(s, pos)); ++pos) {
        if (!sendByte(viewer::byteAt(s, pos))) return false;
    }
    while (pos <= r.rangeEnd && viewer::isDigitByte(viewer::byteAt(s, pos))) ++pos;
    return true;
}

Stop sendBytes(viewer::ViewerState& s, PrintRange r, bool pauseBetweenPages) {
    std::uint16_t pos = r.rangeStart;
    while (pos <= r.rangeEnd) {
        if (viewer::keyAvailable() && viewer::readKey() == codeEsc) return Stop::escaped;
        // Only at the start of a line, and only with a byte still to send:
        // a range that ends with a full page gets the fill, not a blank page.
        // A page with no room for text (a length of 12 kept from a refused
        // entry) breaks nowhere rather than before the first line.
        if (s.auxLine > 0 && s.auxLine == s.pageLength - pageMargins && !s.midLine) {
            Stop stop = nextPage(s, pauseBetweenPages);
            if (stop != Stop::none) return stop;
        }
        if (viewer::byteAt(s, pos) == viewer::pickMarker) {
            if (!sendMarker(s, r, pos)) return Stop::failed;
            if (pos > r.rangeEnd) break;
        }
        std::uint8_t b = viewer::byteAt(s, pos);
        if (!sendByte(b)) return Stop::failed;
        s.midLine = true;
        if (b == viewer::lineEnd) {
            ++s.auxLine;
            s.midLine = false;
        }
        ++pos;
    }
    return Stop::done;
}

// Empty lines from the last one printed down to the page length, so that
// the paper stands at the top of a sheet: 6 + auxLine lines are on the page
// (a last line without a line end is ended by the first of them). A length
// of 12 or less, kept from a refused entry, never breaks a page here but
// does at the printer: the fill then runs to its next top. A length of 0
// sets none.
void fillLastPage(const viewer::ViewerState& s) {
    if (s.pageLength == 0) return;
    unsigned onPage = (headerLines + s.auxLine) % s.pageLength;
    if (onPage == 0) return;  // the page is full
    for (unsigned k = onPage; k < s.pageLength; ++k) viewer::writeLineEnd(job.printOutput);
}

// Every way a job ends but a failed write leaves the printer with no style
// on; the last page is filled only when the whole range went out.
void sendRange(viewer::ViewerState& s, PrintRange r, bool pauseBetweenPages) {
    s.auxLine = 0;
    s.midLine = false;
    s.pageNumber = 1;
    job.stylesOn = 0;
    if (!job.toFile) printPageHeader(s);
    Stop stop = sendBytes(s, r, pauseBetweenPages);
    if (stop == Stop::failed) {
        failJob();
        return;
    }
    if (stop == Stop::escaped) present::drawKeyBar();
    if (!job.toFile) {
        endStyles();
        if (stop == Stop::done) fillLastPage(s);
    }
    endJob();
}

// Asks until a length from 13 to 199 is given; false when left with Esc.
// Every number that fits the byte is kept, refused or not, and offered again
// (and stays in force if the user gives up); a number beyond a byte leaves
// the length as it was; a text that is no number brings back 66.
bool askPageLength(viewer::ViewerState& s) {
    present::showPrompt(pageLengthPrompt);
    for (;;) {
        viewer::String text = navigate::editField(pageLengthColumn, bottomRow(), viewer::numberToString(s.pageLength, 0),
                                                  pageLengthWidth, navigate::field.fieldAccepted);
        if (navigate::field.fieldAccepted == 0) return false;
        viewer::ParsedNumber n = viewer::parseNumber(text);
        if (n.errorPos != 0) {
            s.pageLength = defaultPageLength;
            continue;
        }
        if (n.value >= 0 && n.value <= 255) s.pageLength = static_cast<std::uint8_t>(n.value);
        if (n.value >= shortestPage && n.value <= longestPage) return true;
    }
}

void printerJob(viewer::ViewerState& s, PrintRange r) {
    if (!printerReady()) {
        reportPrinterNotReady();
        return;
    }
    bool pauseBetweenPages = false;
    if (!job.screenOnly) {
        if (!askPageLength(s)) return;
        present::drawKeyBar();
        pauseBetweenPages = present::askYesNo(s, pauseQuestion);
    }
    job.epsonCodes = present::askYesNo(s, epsonQuestion);
    present::showPrintingBanner();
    viewer::assignFile(job.printOutput, printerDevice);
    viewer::rewriteFile(job.printOutput);
    // Ready a moment ago, but the device may still refuse the job.
    if (viewer::ioResult() != 0) {
        reportPrinterNotReady();
        return;
    }
    // The page length goes to the printer on every job, Epson codes or not:
    // page breaks below are counted by it.
    viewer::writeChar(job.printOutput, codeEsc);
    viewer::writeChar(job.printOutput, setPageLengthCode);
    viewer::writeChar(job.printOutput, s.pageLength);
    sendRange(s, r, pauseBetweenPages);
}

// The name without the blanks before and after it, which DOS does not
// take as part of a file name.
viewer::String trimmedName(const viewer::String& typed) {
    unsigned first = 1, last = typed.length();
    while (first <= last && typed.at(first) == ' ') ++first;
    while (last >= first && typed.at(last) == ' ') --last;
    viewer::String name;
    for (unsigned i = first; i <= last; ++i) name.append(typed.at(i));
    return name;
}

// "LPT1" or "LPT1:" in any case: the printer device, not a file.
bool namesPrinter(const viewer::String& name) {
    viewer::String upper;
    for (unsigned i = 1; i <= name.length(); ++i) upper.append(viewer::upCase(name.at(i)));
    return upper == printerDevice || upper == "LPT1:";
}

void fileJob(viewer::ViewerState& s, PrintRange r) {
    job.styleCodesToFile = present::askYesNo(s, styleCodesQuestion);
    present::showPrompt(fileNamePrompt);
    viewer::String name = trimmedName(navigate::editField(fileNameColumn, bottomRow(), defaultFileName,
                                                          fileNameWidth, navigate::field.fieldAccepted));
    if (navigate::field.fieldAccepted == 0) return;
    present::drawKeyBar();
    // A cleared field, or one of blanks, names no file; DOS cannot create
    // one without a name.
    if (name.empty()) {
        present::showError(fileNotFoundText);
        return;
    }
    // The printer named as the file says what the printer says.
    bool printer = namesPrinter(name);
    if (printer && !printerReady()) {
        reportPrinterNotReady();
        return;
    }
    viewer::assignFile(job.printOutput, name);
    viewer::resetFile(job.printOutput);
    if (viewer::ioResult() == 0) {
        viewer::closeFile(job.printOutput);
        viewer::ioResult();
        if (!present::askYesNo(s, overwriteQuestion)) return;
    }
    viewer::rewriteFile(job.printOutput);
    // Whatever DOS said (no such directory, no access, a full directory),
    // the user learns only that the name did not lead to a file.
    if (viewer::ioResult() != 0) {
        if (printer) reportPrinterNotReady();
        else present::showError(fileNotFoundText);
        return;
    }
    present::showPrompt(sendingToFileBanner);
    sendRange(s, r, false);
}

}  // namespace

bool printerReady() {
    pc::Registers r{pc::printerReadStatus, 0, 0, portLpt1};
    viewer::callInterrupt(pc::interruptPrinter, r);
    return pc::printerIsReady(pc::hi(r.ax));
}

void printPageHeader(viewer::ViewerState& s) {
    viewer::writeNumber(job.printOutput, s.pageNumber, headerNumberWidth);
    viewer::writeChar(job.printOutput, '.');
    viewer::writeLineEnd(job.printOutput);
    for (int i = 0; i < headerEmptyLines; ++i) viewer::writeLineEnd(job.printOutput);
}

void printJob(viewer::ViewerState& s) {
    job.toFile = false;
    if (viewer::fileAllowed) {
        present::showPrompt(destinationPrompt);
        std::uint8_t c = readChoice('P', 'F');
        if (c == codeEsc) return;
        job.toFile = c == 'F';
        present::drawKeyBar();
    }
    present::showPrompt(rangePrompt);
    std::uint8_t c = readChoice('S', 'W');
    if (c == codeEsc) return;
    job.screenOnly = c == 'S';
    PrintRange r = job.screenOnly ? viewRange(s) : PrintRange{s.bodyStart, s.textEnd};
    present::drawKeyBar();
    if (job.toFile) fileJob(s, r);
    else printerJob(s, r);
}

}  // namespace print
