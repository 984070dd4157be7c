// The four faces folio-print draws in (regular, bold, italic, bold italic,
// indexed by a cell's bold and italic bits), as font files: fontconfig's
// answer on this machine, and the answer it gave where folio-print was
// built.
#pragma once

#include <array>
#include <string>

namespace tools {

// The font every page is drawn in, by its fontconfig family name.
inline constexpr const char* printFontFamily = "DejaVu Sans Mono";

struct FaceFile {
    std::string file;
    int index = 0;  // of the face in the file
    bool operator==(const FaceFile&) const = default;
};
using FaceFiles = std::array<FaceFile, 4>;

struct FaceLookup {
    bool ok = false;
    FaceFiles files;
    std::string error;  // one line, when not ok
};

// Asks fontconfig, which reads its whole configuration first: real faces of
// the family only, never one it would embolden or slant itself. Safe to call
// on a thread of its own while the caller draws.
FaceLookup lookUpFaces();

// The files fontconfig named for the four faces when folio-print was
// built; false when the build could not ask.
bool facesOfTheBuild(FaceFiles& files);

}  // namespace tools
