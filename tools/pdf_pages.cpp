#include "tools/pdf_pages.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pc/cp437.hpp"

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

struct FontFaceFree {
    void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
using FontFace = std::unique_ptr<cairo_font_face_t, FontFaceFree>;
using Faces = std::array<FontFace, 4>;

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};

// The four faces from their files: a pattern that names the file is all
// cairo needs, and it asks fontconfig nothing more for it.
Faces facesFrom(const FaceFiles& files) {
    Faces faces;
    for (std::size_t k = 0; k < faces.size(); ++k) {
        std::unique_ptr<FcPattern, PatternFree> p(FcPatternCreate());
        FcPatternAddString(p.get(), FC_FILE, reinterpret_cast<const FcChar8*>(files[k].file.c_str()));
        FcPatternAddInteger(p.get(), FC_INDEX, files[k].index);
        faces[k] = FontFace(cairo_ft_font_face_create_for_pattern(p.get()));
    }
    return faces;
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

// The font's scale: as wide as a cell, and as tall as a line from the
// lowest descender to the highest accent, so that box drawing and blocks
// join from line to line and row to row without overlapping, and no accent
// reaches into the line above, as in the printer's character cell. The
// baseline stands where that full height fills the line.
struct Metrics {
    cairo_matrix_t font;
    double baseline;
};

Metrics metricsOf(cairo_t* cr, cairo_font_face_t* regular) {
    cairo_set_font_face(cr, regular);
    cairo_set_font_size(cr, 1);
    cairo_text_extents_t te;
    cairo_text_extents(cr, "M", &te);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    Metrics m{};
    double height = lineHeight / (fe.ascent + fe.descent);
    cairo_matrix_init_scale(&m.font, cellWidth / te.x_advance, height);
    m.baseline = fe.ascent * height;
    return m;
}

// The glyph of each character in each face, looked up once: cairo would
// look every character up again on every call.
struct GlyphTable {
    std::array<cairo_scaled_font_t*, 4> fonts{};
    std::array<std::unordered_map<char32_t, unsigned long>, 4> known;

    GlyphTable(const Faces& faces, const Metrics& m) {
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = cairo_font_options_create();
        for (std::size_t k = 0; k < faces.size(); ++k)
            fonts[k] = cairo_scaled_font_create(faces[k].get(), &m.font, &identity, options);
        cairo_font_options_destroy(options);
    }
    ~GlyphTable() {
        for (cairo_scaled_font_t* f : fonts) cairo_scaled_font_destroy(f);
    }
    GlyphTable(const GlyphTable&) = delete;
    GlyphTable& operator=(const GlyphTable&) = delete;

    // The font's glyph for the character; its "no glyph" glyph, 0, if the
    // font has none.
    unsigned long glyph(int face, char32_t ch) {
        auto [at, added] = known[face].try_emplace(ch, 0);
        if (!added) return at->second;
        std::string utf8;
        pc::appendUtf8(utf8, ch);
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        if (cairo_scaled_font_text_to_glyphs(fonts[face], 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                             &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
            count == 1)
            at->second = glyphs[0].index;
        cairo_glyph_free(glyphs);
        return at->second;
    }
};

// The glyphs of a page in reading order, each with its character, drawn in
// one call for each stretch of one face: every call costs cairo's PDF
// surface as much as some twenty glyphs, and the order keeps the text in
// the PDF in the order it is read, for search and copying.
struct Stretch {
    int face = -1;
    std::vector<cairo_glyph_t> glyphs;
    std::string utf8;
    std::vector<cairo_text_cluster_t> clusters;  // one character, one glyph
};

void drawStretch(cairo_t* cr, const Faces& faces, const Metrics& m, Stretch& s) {
    if (s.glyphs.empty()) return;
    cairo_set_font_face(cr, faces[static_cast<std::size_t>(s.face)].get());
    cairo_set_font_matrix(cr, &m.font);
    cairo_show_text_glyphs(cr, s.utf8.data(), static_cast<int>(s.utf8.size()), s.glyphs.data(),
                           static_cast<int>(s.glyphs.size()), s.clusters.data(), static_cast<int>(s.clusters.size()),
                           cairo_text_cluster_flags_t{});
    s.glyphs.clear();
    s.utf8.clear();
    s.clusters.clear();
}

// Adds the cells from..to of the line to the stretch, each in its column.
void addCells(Stretch& s, GlyphTable& table, const PrintedLine& line, std::size_t from, std::size_t to,
              double baseline) {
    for (std::size_t k = from; k < to; ++k) {
        char32_t ch = line.cells[k].ch;
        s.glyphs.push_back({table.glyph(s.face, ch), textLeft + static_cast<double>(k) * cellWidth, baseline});
        std::size_t before = s.utf8.size();
        pc::appendUtf8(s.utf8, ch);
        s.clusters.push_back({static_cast<int>(s.utf8.size() - before), 1});
    }
}

// The line's underlines as rectangles of the page's path.
void addUnderlines(cairo_t* cr, const PrintedLine& line, double baseline) {
    const std::vector<PrintedCell>& cells = line.cells;
    for (std::size_t k = 0; k < cells.size();) {
        if ((cells[k].style & styleUnderline) == 0) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < cells.size() && (cells[end].style & styleUnderline) != 0) ++end;
        cairo_rectangle(cr, textLeft + static_cast<double>(k) * cellWidth, baseline + underlineBelowBaseline,
                        static_cast<double>(end - k) * cellWidth, underlineThickness);
        k = end;
    }
}

// The line in runs of one face; blanks at either end of a run are left out.
void drawLine(cairo_t* cr, const Faces& faces, const Metrics& m, GlyphTable& table, Stretch& s,
              const PrintedLine& line) {
    double baseline = line.line * lineHeight + m.baseline;
    const std::vector<PrintedCell>& cells = line.cells;
    auto face = [&](std::size_t k) { return cells[k].style & (styleBold | styleItalic); };
    for (std::size_t k = 0; k < cells.size();) {
        if (cells[k].ch == U' ') {
            ++k;
            continue;
        }
        std::size_t end = k, lastGlyph = k;
        while (end < cells.size() && (cells[end].ch == U' ' || face(end) == face(k))) {
            if (cells[end].ch != U' ') lastGlyph = end;
            ++end;
        }
        if (face(k) != s.face) {
            drawStretch(cr, faces, m, s);
            s.face = face(k);
        }
        addCells(s, table, line, k, lastGlyph + 1, baseline);
        k = lastGlyph + 1;
    }
}

// The page's text, then its underlines in one fill.
void drawPage(cairo_t* cr, cairo_surface_t* surface, const Faces& faces, const Metrics& m, GlyphTable& table,
              const PrintedPage& page, Paper paper) {
    Sheet sheet = sheetFor(page, paper), printed = printedPageSize(page);
    cairo_pdf_surface_set_size(surface, sheet.width, sheet.height);
    double scale = std::min({1.0, sheet.width / printed.width, sheet.height / printed.height});
    cairo_save(cr);
    cairo_translate(cr, (sheet.width - printed.width * scale) / 2, (sheet.height - printed.height * scale) / 2);
    cairo_scale(cr, scale, scale);
    Stretch s;
    for (const PrintedLine& line : page.lines) drawLine(cr, faces, m, table, s, line);
    drawStretch(cr, faces, m, s);
    bool underlined = false;
    for (const PrintedLine& line : page.lines) {
        for (const PrintedCell& c : line.cells) underlined = underlined || (c.style & styleUnderline) != 0;
        addUnderlines(cr, line, line.line * lineHeight + m.baseline);
    }
    if (underlined) cairo_fill(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The document in the four faces of these files.
PdfResult drawInFaces(const PrintedDocument& doc, Paper paper, const FaceFiles& files) {
    PdfResult r;
    Faces faces = facesFrom(files);
    Sheet first = sheetFor(doc.pages.front(), paper);
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendToString, &r.pdf, first.width, first.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "folio-print");
    cairo_t* cr = cairo_create(surface);
    Metrics m = metricsOf(cr, faces[0].get());
    GlyphTable table(faces, m);
    for (const PrintedPage& page : doc.pages) drawPage(cr, surface, faces, m, table, page, paper);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        r.error = std::string("cannot make the PDF: ") + cairo_status_to_string(status);
        r.pdf.clear();
        return r;
    }
    r.ok = true;
    return r;
}

constexpr const char* beyondAnyJob = "more than any print job can be";

// The one line about what the PDF leaves out.
std::string skippedNotice(const PrintedDocument& doc) {
    std::string n = std::to_string(doc.skippedCodes);
    return "skipped " + n + " printer code" + (doc.skippedCodes == 1 ? "" : "s") + " that it does not carry out" +
           (doc.cutShort ? " (the stream ends inside one; all before it is printed)" : "");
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
// takes about as long as drawing the pages. So while it is asked on a
// thread of its own, the pages are drawn in the faces it named where
// folio-print was built, and kept when its answer here names the same
// files; otherwise, or when no thread can be started, they are drawn (again)
// in the faces of its answer. Its answer decides either way, errors
// included.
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
    // Fontconfig and cairo keep caches of the fonts for the next document;
    // there is none, and a leak checker should see nothing left over.
    cairo_debug_reset_static_data();
    FcFini();
    return r;
}

}  // namespace tools
