// The PDF is written here directly: each run of cells in one face is one
// text operation with the run's glyph numbers, and each face a subset of
// its TrueType font with only the characters printed in it
// (tools/print/truetype.hpp), a map from those glyphs back to the characters for
// search and copying, and one width for every glyph: a cell's.
#include "tools/print/pdf_pages.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/print/pdf_file.hpp"
#include "tools/print/truetype.hpp"

namespace tools {
namespace {

// Lengths in PDF points, 72 to the inch.
constexpr double pointsPerInch = 72;
constexpr double cellWidth = pointsPerInch / columnsPerInch;  // 7.2
constexpr double lineHeight = pointsPerInch / linesPerInch;   // 12
constexpr double fanfoldWidth = 8.5 * pointsPerInch;
constexpr double a4Width = 595.276, a4Height = 841.89;  // 210 x 297 mm
constexpr double letterWidth = 8.5 * pointsPerInch, letterHeight = 11 * pointsPerInch;
// The 80 columns (8 inches) stand in the middle of the 8.5-inch paper.
constexpr double textLeft = (fanfoldWidth - printerColumns * cellWidth) / 2;
constexpr double underlineBelowBaseline = 1.6;
constexpr double underlineThickness = 0.7;
// More than any font file: a bound on what a name from fontconfig can make
// folio-print read.
constexpr std::size_t maxFontBytes = 64u << 20;

constexpr const char* beyondAnyJob = "more than any print job can be";

// The one line about what the PDF leaves out.
std::string skippedNotice(const PrintedDocument& doc) {
    std::string n = std::to_string(doc.skippedCodes);
    return "skipped " + n + " printer code" + (doc.skippedCodes == 1 ? "" : "s") + " that it does not carry out" +
           (doc.cutShort ? " (the stream ends inside one; all before it is printed)" : "");
}

struct Sheet {
    double width, height;
};

Sheet printedPageSize(const PrintedPage& page) { return {fanfoldWidth, page.pageLength * lineHeight}; }

Sheet sheetFor(const PrintedPage& page, Paper paper) {
    switch (paper) {
        case Paper::a4: return {a4Width, a4Height};
        case Paper::letter: return {letterWidth, letterHeight};
        case Paper::fanfold: break;
    }
    return printedPageSize(page);
}

int faceOf(const PrintedCell& c) { return c.style & (styleBold | styleItalic); }

// A face as it goes into the PDF: its font, and the characters printed in
// it, each a glyph of its own in the subset in the order first printed
// (character k is glyph k + 1, and the code the text shows it by).
struct Face {
    bool used = false;  // printed in: its font goes into the PDF
    std::unique_ptr<char[]> file;
    TrueType font;
    std::vector<char32_t> chars;
    std::array<std::uint16_t, 128> ascii{};  // the code of each ASCII character, 0 for none yet
    std::unordered_map<char32_t, std::uint16_t> others;
    int object = 0;  // its font dictionary
};
using Faces = std::array<Face, 4>;

std::uint16_t codeOf(Face& f, char32_t ch) {
    std::uint16_t* code = ch < f.ascii.size() ? &f.ascii[ch] : &f.others[ch];
    if (*code == 0) {
        f.chars.push_back(ch);
        *code = static_cast<std::uint16_t>(f.chars.size());
    }
    return *code;
}

// The whole file, read at once into a buffer of its size.
bool readFontFile(const std::string& path, std::unique_ptr<char[]>& bytes, std::size_t& size, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    long length = -1;
    if (in && std::fseek(in.get(), 0, SEEK_END) == 0 && (length = std::ftell(in.get())) >= 0 &&
        static_cast<std::size_t>(length) <= maxFontBytes && std::fseek(in.get(), 0, SEEK_SET) == 0) {
        size = static_cast<std::size_t>(length);
        bytes = std::make_unique_for_overwrite<char[]>(size);
        if (std::fread(bytes.get(), 1, size, in.get()) == size) return true;
    }
    error = "cannot read the font file " + path + ": " +
            (length > 0 && static_cast<std::size_t>(length) > maxFontBytes ? "it is larger than any font"
                                                                           : std::strerror(errno ? errno : EIO));
    return false;
}

// Reads the faces the document prints in, and the regular one, whose
// metrics set the scale of all four.
bool readFaces(const PrintedDocument& doc, const FaceFiles& files, Faces& faces, std::string& error) {
    for (const PrintedPage& page : doc.pages)
        for (const PrintedLine& line : page.lines)
            for (const PrintedCell& c : line.cells)
                if (c.ch != U' ') faces[static_cast<std::size_t>(faceOf(c))].used = true;
    for (std::size_t k = 0; k < faces.size(); ++k) {
        if (!faces[k].used && k != 0) continue;
        std::size_t size = 0;
        if (!readFontFile(files[k].file, faces[k].file, size, error)) return false;
        faces[k].font = readTrueType(std::string_view(faces[k].file.get(), size), files[k].index);
        if (!faces[k].font.ok) {
            error = "the font file " + files[k].file + ": " + faces[k].font.error;
            return false;
        }
    }
    return true;
}

// The font's scale: as wide as a cell, and as tall as a line from the
// lowest descender to the highest accent, so that box drawing and blocks
// join from line to line and row to row without overlapping, and no accent
// reaches into the line above, as in the printer's character cell. The
// baseline stands where that full height fills the line. Every glyph of
// every face moves the pen one cell: `cellWidth` in the font's thousandths.
struct Metrics {
    std::string xScale, yScale;  // the text matrix's, flipped for the page
    double baseline = 0;
    double cellUnits = 0;
};

Metrics metricsOf(const TrueType& regular) {
    double em = regular.unitsPerEm;
    double advance = advanceOf(regular, glyphOf(regular, U'M')) / em;
    if (advance <= 0) advance = 0.6;  // a font without an M: the usual width of a monospaced one
    double height = (regular.ascender - regular.descender) / em;
    if (height <= 0) height = 1.2;
    Metrics m;
    m.xScale = pdfNumber(cellWidth / advance);
    m.yScale = pdfNumber(-lineHeight / height);
    m.baseline = regular.ascender / em * (lineHeight / height);
    m.cellUnits = advance * 1000;
    return m;
}

// The codes as a PDF string, two bytes each.
void appendCodes(std::string& out, const std::vector<std::uint16_t>& codes) {
    out += '(';
    for (std::uint16_t code : codes) {
        for (int b : {code >> 8, code & 0xFF}) {
            switch (b) {
                case '(': out += "\\("; break;
                case ')': out += "\\)"; break;
                case '\\': out += "\\\\"; break;
                case '\r': out += "\\r"; break;  // a line end in a string would be read as a line feed
                case '\n': out += "\\n"; break;
                default: out += static_cast<char>(b);
            }
        }
    }
    out += ')';
}

// One line of the page's text: runs of one face, each a text operation
// placed at its first cell; blanks at either end of a run are left out.
void lineContent(std::string& out, Faces& faces, const Metrics& m, const PrintedLine& line, int& face,
                 std::vector<std::uint16_t>& codes) {
    const std::vector<PrintedCell>& cells = line.cells;
    double baseline = line.line * lineHeight + m.baseline;
    for (std::size_t k = 0; k < cells.size();) {
        if (cells[k].ch == U' ') {
            ++k;
            continue;
        }
        std::size_t end = k, lastGlyph = k;
        while (end < cells.size() && (cells[end].ch == U' ' || faceOf(cells[end]) == faceOf(cells[k]))) {
            if (cells[end].ch != U' ') lastGlyph = end;
            ++end;
        }
        if (faceOf(cells[k]) != face) {
            face = faceOf(cells[k]);
            out += "/F" + std::to_string(face) + " 1 Tf\n";
        }
        Face& f = faces[static_cast<std::size_t>(face)];
        codes.clear();
        for (std::size_t j = k; j <= lastGlyph; ++j) codes.push_back(codeOf(f, cells[j].ch));
        out += m.xScale + " 0 0 " + m.yScale + ' ' + pdfNumber(textLeft + static_cast<double>(k) * cellWidth) + ' ' +
               pdfNumber(baseline) + " Tm ";
        appendCodes(out, codes);
        out += " Tj\n";
        k = lastGlyph + 1;
    }
}

// Each underline a rectangle filled on its own, which a renderer puts on
// whole pixels as it does a rule, where a path of several would be shaded.
void underlineContent(std::string& out, const Metrics& m, const PrintedLine& line) {
    const std::vector<PrintedCell>& cells = line.cells;
    for (std::size_t k = 0; k < cells.size();) {
        if ((cells[k].style & styleUnderline) == 0) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < cells.size() && (cells[end].style & styleUnderline) != 0) ++end;
        out += pdfNumber(textLeft + static_cast<double>(k) * cellWidth) + ' ' +
               pdfNumber(line.line * lineHeight + m.baseline + underlineBelowBaseline) + ' ' +
               pdfNumber(static_cast<double>(end - k) * cellWidth) + ' ' + pdfNumber(underlineThickness) + " re f\n";
        k = end;
    }
}

// The page's drawing: the printed page placed on the sheet (lengths down
// from its top, as the printer counts lines), its text, its underlines.
std::string pageContent(Faces& faces, const Metrics& m, const PrintedPage& page, Sheet sheet) {
    Sheet printed = printedPageSize(page);
    double scale = std::min({1.0, sheet.width / printed.width, sheet.height / printed.height});
    double left = (sheet.width - printed.width * scale) / 2, top = (sheet.height - printed.height * scale) / 2;
    std::string out = "q " + pdfNumber(scale) + " 0 0 " + pdfNumber(-scale) + ' ' + pdfNumber(left) + ' ' +
                      pdfNumber(sheet.height - top) + " cm\nBT\n";
    int face = -1;
    std::vector<std::uint16_t> codes;
    for (const PrintedLine& line : page.lines) lineContent(out, faces, m, line, face, codes);
    out += "ET\n";
    for (const PrintedLine& line : page.lines) underlineContent(out, m, line);
    out += "Q\n";
    return out;
}

// Six capitals that tell this subset of the font from any other.
std::string subsetTag(const Face& f) {
    std::uint32_t hash = 2166136261u;  // FNV-1a over the name and the characters
    for (char c : f.font.postScriptName) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    for (char32_t c : f.chars) hash = (hash ^ static_cast<std::uint32_t>(c)) * 16777619u;
    std::string tag;
    for (int k = 0; k < 6; ++k, hash /= 26) tag += static_cast<char>('A' + hash % 26);
    return tag + '+';
}

void appendHex16(std::string& out, std::uint32_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(v & 0xFFFF));
    out += text;
}

// The map from the subset's codes back to the characters.
std::string toUnicode(const Face& f) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (std::size_t from = 0; from < f.chars.size(); from += 100) {  // at most 100 to a block
        std::size_t to = std::min(f.chars.size(), from + 100);
        out += std::to_string(to - from) + " beginbfchar\n";
        for (std::size_t k = from; k < to; ++k) {
            out += '<';
            appendHex16(out, static_cast<std::uint32_t>(k + 1));
            out += "> <";
            char32_t c = f.chars[k];
            if (c < 0x10000) {
                appendHex16(out, c);
            } else {  // UTF-16: a pair of surrogates
                appendHex16(out, 0xD800 + ((c - 0x10000) >> 10));
                appendHex16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    return out + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The face's font dictionary, its descendant, its descriptor, its subset
// and the map back to the characters.
bool writeFace(PdfFile& pdf, const Face& f, const Metrics& m, std::string& error) {
    std::vector<unsigned> glyphs;
    glyphs.reserve(f.chars.size());
    for (char32_t c : f.chars) glyphs.push_back(glyphOf(f.font, c));
    std::string subset;
    if (!subsetTrueType(f.font, glyphs, subset, error)) return false;
    const TrueType& t = f.font;
    double unit = 1000.0 / t.unitsPerEm;
    std::string name = "/" + subsetTag(f) + (t.postScriptName.empty() ? "Font" : t.postScriptName);
    int descendant = reserveObject(pdf), descriptor = reserveObject(pdf), file = reserveObject(pdf);
    int characters = reserveObject(pdf);
    int flags = (t.fixedPitch ? 1 : 0) | 4 | (t.italicAngle != 0 ? 64 : 0);  // fixed pitch, symbolic, italic
    writeObject(pdf, f.object,
                "<< /Type /Font /Subtype /Type0 /BaseFont " + name + " /Encoding /Identity-H /DescendantFonts [" +
                    std::to_string(descendant) + " 0 R] /ToUnicode " + std::to_string(characters) + " 0 R >>");
    writeObject(pdf, descendant,
                "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                    std::to_string(descriptor) + " 0 R /W [0 " + std::to_string(glyphs.size()) + ' ' + pdfNumber(m.cellUnits) +
                    "] /CIDToGIDMap /Identity >>");
    writeObject(pdf, descriptor,
                "<< /Type /FontDescriptor /FontName " + name + " /Flags " + std::to_string(flags) + " /FontBBox [" +
                    pdfNumber(t.xMin * unit) + ' ' + pdfNumber(t.yMin * unit) + ' ' + pdfNumber(t.xMax * unit) + ' ' +
                    pdfNumber(t.yMax * unit) + "] /ItalicAngle " + pdfNumber(t.italicAngle) + " /Ascent " +
                    pdfNumber(t.ascender * unit) + " /Descent " + pdfNumber(t.descender * unit) + " /CapHeight " +
                    pdfNumber(t.capHeight * unit) + " /StemV " + (t.weightClass >= 600 ? "140" : "80") +
                    " /FontFile2 " + std::to_string(file) + " 0 R >>");
    writeStream(pdf, file, "/Length1 " + std::to_string(subset.size()), subset);
    writeStream(pdf, characters, "", toUnicode(f));
    return true;
}

std::string creationDate() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32] = "";
    if (gmtime_r(&now, &utc)) std::strftime(text, sizeof text, "(D:%Y%m%d%H%M%SZ)", &utc);
    return text;
}

// The document in the faces of these files: the pages first, each with its
// drawing, then the fonts with the characters the pages printed in them.
PdfResult drawInFaces(const PrintedDocument& doc, Paper paper, const FaceFiles& files) {
    PdfResult r;
    Faces faces;
    if (!readFaces(doc, files, faces, r.error)) return r;
    Metrics m = metricsOf(faces[0].font);
    PdfFile pdf = startPdf();
    int catalog = reserveObject(pdf), tree = reserveObject(pdf), information = reserveObject(pdf);
    std::string fonts = "<< ";
    for (std::size_t k = 0; k < faces.size(); ++k) {
        if (!faces[k].used) continue;
        faces[k].object = reserveObject(pdf);
        fonts += "/F" + std::to_string(k) + ' ' + std::to_string(faces[k].object) + " 0 R ";
    }
    fonts += ">>";
    std::string kids;
    for (const PrintedPage& page : doc.pages) {
        Sheet sheet = sheetFor(page, paper);
        int object = reserveObject(pdf), content = reserveObject(pdf);
        writeStream(pdf, content, "", pageContent(faces, m, page, sheet));
        writeObject(pdf, object,
                    "<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 " +
                        pdfNumber(sheet.width) + ' ' + pdfNumber(sheet.height) + "] /Resources << /Font " + fonts +
                        " >> /Contents " + std::to_string(content) + " 0 R >>");
        kids += std::to_string(object) + " 0 R ";
    }
    for (const Face& f : faces)
        if (f.used && !writeFace(pdf, f, m, r.error)) return r;
    writeObject(pdf, tree, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(doc.pages.size()) + " >>");
    writeObject(pdf, catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
    writeObject(pdf, information, "<< /Creator (folio-print) /Producer (folio-print) /CreationDate " + creationDate() + " >>");
    finishPdf(pdf, catalog, information);
    r.pdf = std::move(pdf.bytes);
    r.ok = true;
    return r;
}

}  // namespace

bool paperByName(std::string_view name, Paper& paper) {
    if (name == "fanfold") paper = Paper::fanfold;
    else if (name == "a4") paper = Paper::a4;
    else if (name == "letter") paper = Paper::letter;
    else return false;
    return true;
}

PdfResult streamToPdf(std::string_view stream, Paper paper) {
    PdfResult refused;
    if (stream.size() > maxStreamBytes) {
        refused.error = "the stream is larger than " + std::to_string(maxStreamBytes) + " bytes, " + beyondAnyJob;
        return refused;
    }
    PrintedDocument doc = readPrinterStream(stream);
    if (doc.tooManyPages) {
        refused.error = "the stream feeds more than " + std::to_string(maxStreamPages) + " pages, " + beyondAnyJob;
        return refused;
    }
    PdfResult r = drawPdf(doc, paper);
    if (r.ok && doc.skippedCodes > 0) r.notice = skippedNotice(doc);
    return r;
}

// Fontconfig reads the whole of its configuration before it answers, which
// takes longer than writing the pages. So while it is asked on a thread of
// its own, the pages are written in the faces it named where folio-print
// was built, and kept when its answer here names the same files; otherwise,
// or when no thread can be started, they are written (again) in the faces
// of its answer. Its answer decides either way, errors included.
PdfResult drawPdf(const PrintedDocument& doc, Paper paper) {
    FaceFiles guess;
    FaceLookup answer;
    std::thread asking;
    if (facesOfTheBuild(guess)) {
        try {
            asking = std::thread([&answer] { answer = lookUpFaces(); });
        } catch (const std::system_error&) {
            // No thread: fontconfig is asked first, here.
        }
    }
    PdfResult early, r;
    if (asking.joinable()) {
        early = drawInFaces(doc, paper, guess);
        asking.join();
    } else {
        answer = lookUpFaces();
    }
    if (!answer.ok) r.error = answer.error;
    else if (early.ok && answer.files == guess) r = std::move(early);
    else r = drawInFaces(doc, paper, answer.files);
    // Fontconfig keeps its configuration and caches for the next question;
    // there is none, and a leak checker should see nothing left over.
    FcFini();
    return r;
}

}  // namespace tools
