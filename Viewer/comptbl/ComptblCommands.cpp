#include "Viewer/comptbl/Comptbl.h"

#include <stdexcept>

void Comptbl::toolClick(const std::string&) {
    throw std::logic_error("Comptbl::toolClick");
}
void Comptbl::openClonedSS() {
    throw std::logic_error("Comptbl::openClonedSS");
}
void Comptbl::copySelectionToClipboard() {
    throw std::logic_error("Comptbl::copySelectionToClipboard");
}
void Comptbl::checkChemIDBoundries() {
    throw std::logic_error("Comptbl::checkChemIDBoundries");
}
