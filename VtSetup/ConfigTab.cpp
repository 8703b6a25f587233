// The Configuration tab: the instrument configuration block in SheetCfg, its commit to the
// registry, and the registry parameter file.
#include "VtSetup/ControlForm.h"
#include "VtSetup/ErrorReporting.h"
#include "VtSetup/RegScanner.h"
#include "common/Exception.h"
#include "common/HrCheck.h"
#include "platform/com/Activation.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vtsetup {

namespace {

// The two registry trees of the parameter file, under HKEY_LOCAL_MACHINE.
constexpr const char* ConfigTrees[] = {"Software\\Norvane",
                                       "SYSTEM\\CurrentControlSet\\Services\\Ridezo\\Ridezo0"};

struct ConfigCollections {
    com::ComPtr<ICollection> dataTypes, valueNames, values, notes;
};

ConfigCollections fetchCollections(ISpectrometerConfigurator& configurator) {
    ConfigCollections c;
    SETUP_HRCHECK(configurator.get_DataTypes(c.dataTypes.put()));
    SETUP_HRCHECK(configurator.get_ValueNames(c.valueNames.put()));
    SETUP_HRCHECK(configurator.get_Values(c.values.put()));
    SETUP_HRCHECK(configurator.get_Notes(c.notes.put()));
    return c;
}

// The text of item i of a collection (the system's variant conversion); empty when it fails.
std::string itemText(ICollection* collection, LONG index) {
    if (!collection)
        return {};
    com::Variant item;
    if (FAILED(collection->get_Item(index, item.out()))) {
        static_cast<void>(com::takeErrorInfo());
        return {};
    }
    com::Variant text;
    if (FAILED(VariantChangeType(&text, &item, 0, VT_BSTR)))
        return {};
    return com::toUtf8(text.bstrVal);
}

// The type column's letter of an entry's registry type: the configurator names the types
// "String" and "DWORD", the table shows "S" and "D" (any other name as it stands).
std::string typeLetter(const std::string& typeName) {
    if (typeName == "String")
        return "S";
    if (typeName == "DWORD")
        return "D";
    return typeName;
}

bool sameKeyPath(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct TreeCount {
    int keys = 0;
    int values = 0;
};

void countTree(const TRegKey& key, TreeCount& count) {
    ++count.keys;
    count.values += static_cast<int>(key.values.size());
    for (const auto& subkey : key.subkeys)
        countTree(*subkey, count);
}

void showConfigError(const std::string& text) {
    ui::Question question;
    question.caption = SetupCaption;
    question.text = text;
    question.icon = ui::Icon::Error;
    ui::service()->ask(question);
}

} // namespace

void TSpControllerForm::RefreshConfigSheet() {
    if (!Configurator) {
        // A failed creation is not reported here; the reference stays empty.
        if (FAILED(CoCreateInstance(CLSID_SpectrometerConfigurator, nullptr, CLSCTX_INPROC_SERVER,
                                    ISpectrometerConfigurator::uuid, Configurator.putVoid())))
            static_cast<void>(com::takeErrorInfo());
    }
    if (!Configurator) {
        SetupMessage("Unable to access configuration information", ui::Icon::Warning);
        return;
    }
    BtnCfgCommit.setEnabled(false);
    common::ignoreFailure(Configurator->ReadFromRegistry()); // its errors go to ReadErrors
    const ConfigCollections c = fetchCollections(*Configurator);
    LONG n = 0;
    if (c.valueNames)
        SETUP_HRCHECK(c.valueNames->get_Count(&n));

    sheet::F1Book& book = SheetCfg;
    book.SetEnableProtection(false);
    book.SetMaxRow(std::max<LONG>(n, 1));
    book.SetMaxCol(4);
    if (book.LastRow() > 0) {
        book.SetSelection(1, 1, book.LastRow(), std::max(book.LastCol(), 4));
        book.EditClear(sheet::ClearType::All);
    }
    for (LONG i = 1; i <= n; ++i) {
        book.SetTextRC(i, 1, itemText(c.valueNames.get(), i));
        book.SetTextRC(i, 2, itemText(c.values.get(), i));
        book.SetTextRC(i, 3, typeLetter(itemText(c.dataTypes.get(), i)));
        book.SetTextRC(i, 4, itemText(c.notes.get(), i));
    }
    if (n >= 1) {
        book.Sort3(1, 1, n, 4, true, 2, 0, 0);
        // The value and note columns are the ones the user edits.
        for (const int col : {2, 4}) {
            book.SetSelection(1, col, n, col);
            book.SetProtection(false, false);
        }
    }
    book.SetActiveCell(1, 2);
    book.SetEnableProtection(true);
}

void TSpControllerForm::buildConfigSheet() {
    const char* headings[] = {"Entry", "Value", "Type", "Notes"};
    const int widths[] = {6400, 5200, 1800, 20000};
    for (int col = 1; col <= 4; ++col) {
        SheetCfg.SetColText(col, headings[col - 1]);
        SheetCfg.SetColWidth(col, widths[col - 1]);
    }
}

void TSpControllerForm::SheetCfgEndEdit() {
    BtnCfgCommit.setEnabled(true);
}

bool TSpControllerForm::CommitConfigSheet() {
    if (!Configurator) {
        SetupMessage("Unable to access configuration information");
        return false;
    }
    if (SetupMessage("Write changes to registry and update spectrometer?", ui::Icon::Question,
                     ui::Buttons::OkCancel) != ui::Answer::Ok)
        return false;
    const ConfigCollections c = fetchCollections(*Configurator);
    const sheet::F1Book& book = SheetCfg;
    for (int r = 1; r <= book.LastRow(); ++r) {
        const std::string name = book.TextRC(r, 1);
        if (name.empty())
            continue;
        com::Variant nameValue(name);
        LONG index = -1;
        if (c.valueNames)
            SETUP_HRCHECK(c.valueNames->IndexByValue(&nameValue, &index));
        if (index < 0) {
            LogSetupError("Found invalid key " + name +
                          " when writing configuration sheet to registry");
            continue;
        }
        const com::Variant value(book.TextRC(r, 2));
        const com::Variant note(book.TextRC(r, 4));
        if (c.values)
            SETUP_HRCHECK_TEXT(c.values->put_Item(index, value), "values->set_Item(index, val)");
        if (c.notes)
            SETUP_HRCHECK_TEXT(c.notes->put_Item(index, note), "notes->set_Item(index, note)");
    }
    SETUP_HRCHECK_TEXT(Configurator->WriteToRegistry(), "Configurator->WriteToRegistry()");

    // The configurator's own write errors are listed, not hidden.
    com::ComPtr<ICollection> errors;
    LONG errorCount = 0;
    if (SUCCEEDED(Configurator->get_WriteErrors(errors.put())) && errors)
        SETUP_HRCHECK(errors->get_Count(&errorCount));
    else
        static_cast<void>(com::takeErrorInfo());
    if (errorCount > 0) {
        std::string text = "!!!!Errors writing to registry!!!!";
        for (LONG i = 1; i <= errorCount; ++i) {
            const std::string error = itemText(errors.get(), i);
            text += "\n   " + error;
            LogSetupError(error);
        }
        SetupMessage(text, ui::Icon::Warning);
    }
    if (Spectrometer)
        SETUP_HRCHECK_TEXT(Spectrometer->InitializeSpectrometer(VARIANT_TRUE),
                           "Spectrometer->InitializeSpectrometer(true)");
    return true;
}

void TSpControllerForm::SaveRegistryFile() {
    try {
        TRegScanner scanner;
        for (const char* tree : ConfigTrees)
            scanner.AddTree(HKEY_LOCAL_MACHINE, tree);
        ui::FileQuestion question;
        question.kind = ui::FileDialogKind::Save;
        question.caption = "Save Xml Registry Parameter File";
        question.filter = "XML files (*.xml)|*.xml";
        question.flags = ui::OFN_OVERWRITEPROMPT | ui::OFN_PATHMUSTEXIST;
        const std::optional<ui::FileChoice> choice = ui::service()->chooseFile(question);
        if (!choice)
            return;
        std::filesystem::path path(choice->path);
        path.replace_extension(".xml");
        scanner.SaveToXml(path.string());
    } catch (const std::exception& error) {
        showConfigError(std::string("An error occurred saving the registry parameter file: ") +
                        error.what());
    }
}

void TSpControllerForm::LoadRegistryFile() {
    ui::FileQuestion question;
    question.kind = ui::FileDialogKind::Open;
    question.caption = "Open Xml Registry Parameter File";
    question.filter = "XML files (*.xml)|*.xml";
    question.flags = ui::OFN_FILEMUSTEXIST;
    const std::optional<ui::FileChoice> choice = ui::service()->chooseFile(question);
    if (!choice)
        return;
    try {
        TRegScanner scanner;
        scanner.LoadFromXml(choice->path);

        // Only the two trees a save writes are accepted, before anything is written.
        std::string summary;
        for (const TRegTreeNode& tree : scanner.Trees()) {
            const bool known =
                tree.root == HKEY_LOCAL_MACHINE &&
                std::any_of(std::begin(ConfigTrees), std::end(ConfigTrees),
                            [&](const char* path) { return sameKeyPath(tree.path, path); });
            if (!known) {
                const std::string root = TRegScanner::RootName(tree.root);
                throw Exception("The file holds the registry key " +
                                (root.empty() ? std::string("(unknown root)") : root) + "\\" +
                                tree.path +
                                ", which is not part of the instrument configuration. Nothing "
                                "was written.");
            }
            TreeCount count;
            countTree(*tree.key, count);
            summary += "\nHKEY_LOCAL_MACHINE\\" + tree.path + ": " + std::to_string(count.keys) +
                       " keys, " + std::to_string(count.values) + " values";
        }
        if (scanner.Trees().empty())
            throw Exception("The file holds no registry tree. Nothing was written.");
        if (SetupMessage("Write these registry trees of " + choice->path + "?" + summary,
                         ui::Icon::Question, ui::Buttons::OkCancel) != ui::Answer::Ok)
            return;

        try {
            scanner.WriteToRegistryRestoringOnFailure();
        } catch (const std::exception&) {
            // The registry is back as it was: the spectrometer reads that again.
            if (Spectrometer)
                SETUP_HRCHECK_TEXT(Spectrometer->InitializeSpectrometer(VARIANT_TRUE),
                                   "Spectrometer->InitializeSpectrometer(true)");
            throw;
        }
        if (Spectrometer)
            SETUP_HRCHECK_TEXT(Spectrometer->InitializeSpectrometer(VARIANT_TRUE),
                               "Spectrometer->InitializeSpectrometer(true)");
        RefreshConfigSheet();
    } catch (const std::exception& error) {
        showConfigError(std::string("An error occurred loading registry parameter file: ") +
                        error.what());
    }
}

} // namespace vtsetup
