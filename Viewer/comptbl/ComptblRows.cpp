#include "Viewer/comptbl/Comptbl.h"

#include <stdexcept>

void Comptbl::redrawAreas() {
    throw std::logic_error("Comptbl::redrawAreas");
}
void Comptbl::redrawPeaks() {
    throw std::logic_error("Comptbl::redrawPeaks");
}
void Comptbl::redrawComposit() {
    throw std::logic_error("Comptbl::redrawComposit");
}
void Comptbl::recalAreas() {
    throw std::logic_error("Comptbl::recalAreas");
}
void Comptbl::resortAreas() {
    throw std::logic_error("Comptbl::resortAreas");
}
std::string Comptbl::cellAddr(int32_t, int32_t) {
    throw std::logic_error("Comptbl::cellAddr");
}
std::string Comptbl::cellAddrAbs(int32_t, int32_t) {
    throw std::logic_error("Comptbl::cellAddrAbs");
}
std::string Comptbl::generateScannedNormAreaFormula(int32_t, int32_t, int32_t, int32_t, int32_t,
                                                    int32_t, int32_t, int32_t, int32_t, int32_t) {
    throw std::logic_error("Comptbl::generateScannedNormAreaFormula");
}
std::string Comptbl::generateNormAreaFormula(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                             int32_t) {
    throw std::logic_error("Comptbl::generateNormAreaFormula");
}
std::string Comptbl::generateSenFormula(int32_t, int32_t, int32_t, int32_t, int32_t) {
    throw std::logic_error("Comptbl::generateSenFormula");
}
std::string Comptbl::generateUnscannedNormAreaFormula(int32_t, int32_t, int32_t, int32_t, int32_t,
                                                      int32_t, int32_t) {
    throw std::logic_error("Comptbl::generateUnscannedNormAreaFormula");
}
std::string Comptbl::generateAtomPctFormula(int32_t, int32_t, const std::string&) {
    throw std::logic_error("Comptbl::generateAtomPctFormula");
}
std::string Comptbl::generateGrpPctFormula(int32_t, int32_t, const std::string&) {
    throw std::logic_error("Comptbl::generateGrpPctFormula");
}
