// The few facts folio-bind reads from a DOS program (an MZ executable):
// where the load image the header describes lies in the file, and where
// its data segment starts. The file is outside input, so the header is
// held to what DOS needs to load a program before anything is read by it;
// a header that describes no program DOS could load is an error, never a
// read past the end of the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

// True when the bytes start with the MZ signature.
bool isMz(std::string_view file);

struct MzImage {
    bool ok = false;
    std::size_t begin = 0;  // the load image: after the header ...
    std::size_t end = 0;    // ... up to the end of its last page
    std::size_t data = 0;   // where the data segment starts: SS, in the file
    std::string error;      // when not ok: what is wrong, without the file name
};

// The load image of an MZ program. Refuses a header that is cut short, a
// page count or a last page that no program has, a header larger than the
// image, relocations that run past the header, an image that runs past the
// end of the file or needs more than the PC's 640 KB, and an entry point or
// a stack segment outside the image.
MzImage mzLoadImage(std::string_view file);

}  // namespace tools
