#include "tools/print/pdf_faces.hpp"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <memory>

#include "print_faces_of_build.hpp"

namespace tools {
namespace {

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

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using FontSet = std::unique_ptr<FcFontSet, FontSetFree>;

// Every face of the family that fontconfig knows, each with its file: one
// list, instead of a substitution and a match for each face, which cost
// several times as much.
FontSet listFamily() {
    std::unique_ptr<FcPattern, PatternFree> family(FcPatternCreate());
    FcPatternAddString(family.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(printFontFamily));
    std::unique_ptr<FcObjectSet, ObjectSetFree> objects(
        FcObjectSetBuild(FC_WEIGHT, FC_SLANT, FC_FILE, FC_INDEX, static_cast<char*>(nullptr)));
    return FontSet(FcFontList(nullptr, family.get(), objects.get()));
}

// The face with the weight and slant asked for: bold or not and upright or
// not as asked; of those, the weight nearest the one asked for, and an
// italic before an oblique.
bool faceIn(const FcFontSet& family, const FaceWanted& w, FaceFile& face) {
    int best = -1;
    for (int k = 0; k < family.nfont; ++k) {
        int weight = 0, slant = 0, index = 0;
        FcChar8* file = nullptr;
        if (FcPatternGetInteger(family.fonts[k], FC_WEIGHT, 0, &weight) != FcResultMatch ||
            FcPatternGetInteger(family.fonts[k], FC_SLANT, 0, &slant) != FcResultMatch ||
            FcPatternGetString(family.fonts[k], FC_FILE, 0, &file) != FcResultMatch ||
            (weight >= FC_WEIGHT_BOLD) != (w.weight >= FC_WEIGHT_BOLD) ||
            (slant != FC_SLANT_ROMAN) != (w.slant != FC_SLANT_ROMAN))
            continue;
        int distance = std::abs(weight - w.weight) * 2 + (slant == w.slant ? 0 : 1);
        if (best >= 0 && distance >= best) continue;
        best = distance;
        FcPatternGetInteger(family.fonts[k], FC_INDEX, 0, &index);
        face = FaceFile{reinterpret_cast<const char*>(file), index};
    }
    return best >= 0;
}

}  // namespace

FaceLookup lookUpFaces() {
    FaceLookup r;
    if (!FcInit()) {
        r.error = "fontconfig cannot start";
        return r;
    }
    FontSet family = listFamily();
    for (std::size_t k = 0; k < facesWanted.size(); ++k) {
        if (!family || !faceIn(*family, facesWanted[k], r.files[k])) {
            r.error = std::string("the font ") + printFontFamily + " (" + facesWanted[k].name +
                      ") is not installed (Debian packages fonts-dejavu-core and fonts-dejavu-extra)";
            return r;
        }
    }
    r.ok = true;
    return r;
}

bool facesOfTheBuild(FaceFiles& files) {
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (!buildFaceFiles[k][0]) return false;
        files[k] = FaceFile{buildFaceFiles[k], buildFaceIndexes[k]};
    }
    return true;
}

}  // namespace tools
