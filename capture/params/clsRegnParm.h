// The region parameter object: the parameters of one acquisition region (function type,
// technique, start energies, window or detector width, spot, scans or capture time, resolution,
// energy and time steps), each held as text, with the column labels under which a recipe row
// shows them. The "Update Region" command builds one from the control panel and writes it into
// the current recipe row, checking each grid column's header against the labels here.
// A let that refuses its text shows a message box and keeps the old value; nothing is raised.
// Numbers are kept as the text of the converted number: singles with up to 7 significant digits,
// 16- and 32-bit integers rounded halves to even. User-interface thread only.
#pragma once

#include <string>

class clsRegnParm {
public:
    clsRegnParm();

    const std::string& CaptTime() const { return m_captTime; }
    void SetCaptTime(const std::string& text);
    const std::string& DurLbl() const { return m_durLbl; }
    void SetDurLbl(const std::string& text) { m_durLbl = text; }
    const std::string& EvStepLbl() const { return m_evStepLbl; }
    void SetEvStepLbl(const std::string& text) { m_evStepLbl = text; }
    bool IsScanMode() const { return m_isScanMode; }
    const std::string& FuncType() const { return m_funcType; }
    void SetFuncType(const std::string& text);
    const std::string& WidthLbl() const { return m_widthLbl; }
    void SetWidthLbl(const std::string& text) { m_widthLbl = text; }
    const std::string& Technique() const { return m_technique; }
    void SetTechnique(const std::string& text);
    const std::string& NbrScans() const { return m_nbrScans; }
    void SetNbrScans(const std::string& text);
    // Checks the text as an energy; nothing is kept.
    void SetstartEV(const std::string& text);
    const std::string& WidthEv() const { return m_widthEv; }
    void SetWidthEv(const std::string& text);
    const std::string& PassEnMode() const { return m_passEnMode; }
    void SetPassEnMode(const std::string& text);
    const std::string& PassEnLbl() const { return m_passEnLbl; }
    void SetPassEnLbl(const std::string& text) { m_passEnLbl = text; }
    const std::string& ResNbr() const { return m_resNbr; }
    void SetResNbr(const std::string& text);
    const std::string& PassEn() const { return m_passEn; }
    void SetPassEn(const std::string& text);
    const std::string& RetRatio() const { return m_retRatio; }
    void SetRetRatio(const std::string& text);
    const std::string& EvStep() const { return m_evStep; }
    void SetEvStep(const std::string& text);
    const std::string& TmStep() const { return m_tmStep; }
    void SetTmStep(const std::string& text);
    const std::string& SpotSize() const { return m_spotSize; }
    void SetSpotSize(const std::string& text);
    const std::string& SpotLbl() const { return m_spotLbl; }
    void SetSpotLbl(const std::string& text) { m_spotLbl = text; }
    const std::string& SpotPower() const { return m_spotPower; }
    void SetSpotPower(const std::string& text);
    const std::string& SpotCboInt() const { return m_spotCboInt; }
    void SetSpotCboInt(const std::string& text);
    const std::string& ScanEnType() const { return m_scanEnType; }
    void SetScanEnType(const std::string& text) { m_scanEnType = text; }
    const std::string& ScanStartLbl() const { return m_scanStartLbl; }
    void SetScanStartLbl(const std::string& text) { m_scanStartLbl = text; }
    const std::string& TmStepLbl() const { return m_tmStepLbl; }
    void SetTmStepLbl(const std::string& text) { m_tmStepLbl = text; }
    // ScanEnType from the technique and ScanStartLbl ("C" or "L" and it) from the function type.
    void ComputeScanStartLbl();
    const std::string& DetWidth() const { return m_detWidth; }
    void SetDetWidth(const std::string& text);
    // Not defined yet: shows so and changes nothing.
    void LookupDetWidth(const std::string& resNbr);
    // The window's low and centre energies from an energy, its label ("CBE" the centre, "LBE"
    // the low end) and the window width, computed in double from the texts.
    void InputStartEv(const std::string& inEV, const std::string& startEvLbl,
                      const std::string& width);
    const std::string& LStartEv() const { return m_lStartEv; }
    const std::string& CStartEv() const { return m_cStartEv; }

private:
    void setLabelOfMode(const std::string& mode);
    static std::string ValidSpotSize(const std::string& text);
    static std::string ValidSpotPower(const std::string& text);

    std::string m_funcType;
    std::string m_technique;
    bool m_isScanMode = false;
    std::string m_nbrScans;
    std::string m_captTime;
    std::string m_lStartEv;
    std::string m_cStartEv;
    std::string m_widthEv;
    std::string m_detWidth;
    std::string m_resNbr;
    std::string m_passEnMode;
    std::string m_passEn;
    std::string m_retRatio;
    std::string m_evStep;
    std::string m_tmStep;
    std::string m_spotSize;
    std::string m_spotPower;
    std::string m_spotCboInt;
    std::string m_scanEnType;
    std::string m_durLbl;
    std::string m_widthLbl;
    std::string m_passEnLbl;
    std::string m_spotLbl;
    std::string m_scanStartLbl;
    std::string m_evStepLbl;
    std::string m_tmStepLbl;
};
