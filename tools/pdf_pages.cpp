#include "tools/pdf_pages.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <memory>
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

// The four faces, indexed by the cell's bold and italic bits.
struct FaceWanted {
    const char* name;
    int weight;
    int slant;
};
constexpr std::array<FaceWanted, 4> facesWanted = {{
    {"regular", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
    {"bold", FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
    {"italic", FC_WEIGHT_REGULAR, FC_SLANT_ITALIC},
    {"bold italic", FC_WEIGHT_BOLD, FC_SLANT_ITALIC},
}};

struct FontFaceFree {
    void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
using FontFace = std::unique_ptr<cairo_font_face_t, FontFaceFree>;
using Faces = std::array<FontFace, 4>;

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// The face of the family with the weight and slant asked for. Fontconfig
// always answers with its best match, which may be another family or a face
// it would embolden or slant itself: only the real face will do.
FontFace findFace(const FaceWanted& w, std::string& error) {
    Pattern want(FcPatternCreate());
    FcPatternAddString(want.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(printFontFamily));
    FcPatternAddInteger(want.get(), FC_WEIGHT, w.weight);
    FcPatternAddInteger(want.get(), FC_SLANT, w.slant);
    FcConfigSubstitute(nullptr, want.get(), FcMatchPattern);
    FcDefaultSubstitute(want.get());
    FcResult result;
    Pattern got(FcFontMatch(nullptr, want.get(), &result));
    FcChar8* family = nullptr;
    int weight = 0, slant = 0;
    bool found = got && FcPatternGetString(got.get(), FC_FAMILY, 0, &family) == FcResultMatch &&
                 FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(printFontFamily)) == 0 &&
                 FcPatternGetInteger(got.get(), FC_WEIGHT, 0, &weight) == FcResultMatch &&
                 FcPatternGetInteger(got.get(), FC_SLANT, 0, &slant) == FcResultMatch &&
                 (weight >= FC_WEIGHT_BOLD) == (w.weight >= FC_WEIGHT_BOLD) &&
                 (slant != FC_SLANT_ROMAN) == (w.slant != FC_SLANT_ROMAN);
    if (!found) {
        error = std::string("the font ") + printFontFamily + " (" + w.name +
                ") is not installed (Debian packages fonts-dejavu-core and fonts-dejavu-extra)";
        return nullptr;
    }
    return FontFace(cairo_ft_font_face_create_for_pattern(got.get()));
}

bool findFaces(Faces& faces, std::string& error) {
    if (!FcInit()) {
        error = "fontconfig cannot start";
        return false;
    }
    for (std::size_t k = 0; k < faces.size(); ++k) {
        faces[k] = findFace(facesWanted[k], error);
        if (!faces[k]) return false;
    }
    return true;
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

// One run of cells of a line in one face, as text with a glyph in each cell.
void drawRun(cairo_t* cr, const Faces& faces, const Metrics& m, const PrintedLine& line, std::size_t from,
             std::size_t to, double baseline) {
    std::string utf8;
    for (std::size_t k = from; k < to; ++k) pc::appendUtf8(utf8, line.cells[k].ch);
    cairo_set_font_face(cr, faces[line.cells[from].style & (styleBold | styleItalic)].get());
    cairo_set_font_matrix(cr, &m.font);
    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         &glyphs, &glyphCount, &clusters, &clusterCount,
                                         &flags) != CAIRO_STATUS_SUCCESS)
        return;
    // One character, one glyph, one cell: each is put in its column.
    for (int g = 0; g < glyphCount; ++g) {
        glyphs[g].x = textLeft + static_cast<double>(from + static_cast<std::size_t>(g)) * cellWidth;
        glyphs[g].y = baseline;
    }
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyphCount, clusters, clusterCount,
                           flags);
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
}

void drawUnderlines(cairo_t* cr, const PrintedLine& line, double baseline) {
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
    cairo_fill(cr);
}

// The line in runs of one face; blanks at either end of a run are left out.
void drawLine(cairo_t* cr, const Faces& faces, const Metrics& m, const PrintedLine& line) {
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
        drawRun(cr, faces, m, line, k, lastGlyph + 1, baseline);
        k = lastGlyph + 1;
    }
    drawUnderlines(cr, line, baseline);
}

void drawPage(cairo_t* cr, cairo_surface_t* surface, const Faces& faces, const Metrics& m, const PrintedPage& page,
              Paper paper) {
    Sheet sheet = sheetFor(page, paper), printed = printedPageSize(page);
    cairo_pdf_surface_set_size(surface, sheet.width, sheet.height);
    double scale = std::min({1.0, sheet.width / printed.width, sheet.height / printed.height});
    cairo_save(cr);
    cairo_translate(cr, (sheet.width - printed.width * scale) / 2, (sheet.height - printed.height * scale) / 2);
    cairo_scale(cr, scale, scale);
    for (const PrintedLine& line : page.lines) drawLine(cr, faces, m, line);
    cairo_restore(cr);
    cairo_show_page(cr);
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The document in the four faces; the faces are let go before the caches
// behind them are emptied.
PdfResult drawWithFaces(const PrintedDocument& doc, Paper paper) {
    PdfResult r;
    Faces faces;
    if (!findFaces(faces, r.error)) return r;
    Sheet first = sheetFor(doc.pages.front(), paper);
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendToString, &r.pdf, first.width, first.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "folio-print");
    cairo_t* cr = cairo_create(surface);
    Metrics m = metricsOf(cr, faces[0].get());
    for (const PrintedPage& page : doc.pages) drawPage(cr, surface, faces, m, page, paper);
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

PdfResult drawPdf(const PrintedDocument& doc, Paper paper) {
    PdfResult r = drawWithFaces(doc, paper);
    // Fontconfig and cairo keep caches of the fonts for the next document;
    // there is none, and a leak checker should see nothing left over.
    cairo_debug_reset_static_data();
    FcFini();
    return r;
}

}  // namespace tools
