#include "navigate/field.hpp"

namespace navigate {

bool insertMode = true;
std::uint16_t fieldAccepted = 0;

void resetFieldSettings() {
    insertMode = true;
    fieldAccepted = 0;
}

// Placeholder until the field is built: offers the text back unaccepted.
viewer::String editField(std::uint8_t, std::uint8_t, const viewer::String& initialText, std::uint8_t,
                         std::uint16_t& accepted) {
    accepted = 0;
    return initialText;
}

}  // namespace navigate
