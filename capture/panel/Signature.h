// The detector signature windows as models: frmSignature ("Signature ") shows the current
// signature, derives a new one from the first spectrum of the viewer it was handed, saves it
// with its history and makes the main window's controller reload its configuration;
// frmShowAllSig ("Signature History Dialog") plots the current signature with all earlier ones.
// Their charts are shown by their windows (forms/SignatureForms.h).
#pragma once

#include "capture/globals/GlobalModule.h"
#include "platform/chart/Chart.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace capture::panel {

inline constexpr chart::Color SignatureBlue = 0xFF0000; // the loaded file
inline constexpr chart::Color SignatureRed = 0x0000FF;  // a captured signature

// Replaces the chart's series by one blue series of the file's factors (x = line from 1).
void loadsig(chart::Chart& chart, const std::filesystem::path& path);

class frmSignature {
public:
    static constexpr const char* Name = "frmSignature";
    static constexpr const char* Caption = "Signature ";
    static constexpr const char* NoSpectrum =
        "No spectrum is present to calculate from.  Action aborted.";
    static constexpr const char* LongSpectrum =
        "The incomming spectrum is greater than 128 channels.  This may produce a signature that "
        "is unusable.  If you continue the only the first 128 points will be used.  Continue?";
    static constexpr const char* Saved =
        "New signature values have been save and reloaded for use.";

    frmSignature();
    ~frmSignature();
    frmSignature(const frmSignature&) = delete;
    frmSignature& operator=(const frmSignature&) = delete;

    // The load event, and Reload: the chart rebuilt from the current file.
    void Form_Load();
    bool Loaded() const { return m_mark.isLoaded(); }
    void Unload();
    // The viewer control (pgraph1) handed over by the main window; its cdoc is read by Capture.
    void SetViewer(com::ComPtr<IDispatch> viewer);
    // Where Capture finds the current document (the viewer's cdoc); none: Capture does nothing.
    using DocumentSource = std::function<com::ComPtr<IDispatch>()>;
    void SetDocumentSource(DocumentSource source) { m_document = std::move(source); }

    void ReloadBtn_Click() { Form_Load(); }
    void Capturebtn_Click();
    void SaveBtn_Click();
    void EndBtn_Click() { Unload(); }
    // "Show History": the history window without blocking.
    void ShowBtn_Click();

    const std::string& SigPath() const { return m_sigPath; }
    chart::Chart& gCTL() { return *m_chart; }
    std::shared_ptr<chart::Chart> ChartPtr() const { return m_chart; }

    ui::Event<> Changed;

private:
    FormLoadedMark m_mark{Name};
    DocumentSource m_document;
    std::shared_ptr<chart::Chart> m_chart = std::make_shared<chart::Chart>();
    std::string m_sigPath;
};

class frmShowAllSig {
public:
    static constexpr const char* Name = "frmShowAllSig";
    static constexpr const char* Caption = "Signature History Dialog";

    frmShowAllSig();
    // The load event: the current signature and every history file, oldest number first.
    void Form_Load();
    bool Loaded() const { return m_mark.isLoaded(); }
    void Close_Click();

    // The legend text of a series (entry index + 1 of the list); none for an index without one.
    const std::vector<std::string>& Legend() const { return m_legend; }
    chart::Chart& Chart() { return *m_chart; }
    std::shared_ptr<chart::Chart> ChartPtr() const { return m_chart; }

    ui::Event<> Changed;

private:
    void loadsigR(const std::filesystem::path& path);

    FormLoadedMark m_mark{Name};
    std::shared_ptr<chart::Chart> m_chart = std::make_shared<chart::Chart>();
    std::vector<std::string> m_legend;
};

} // namespace capture::panel
