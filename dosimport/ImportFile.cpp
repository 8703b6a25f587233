#include "dosimport/ImportFile.h"

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Property.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"
#include "serialize/interfaces/VDataSer.h"
#include "serialize/store/PropertyAccess.h"

#include <memory>

namespace dosimport {

namespace {

const char* const crlf = "\r\n";

// The suite's workgroup workspace; none when there is none or it cannot be had.
std::shared_ptr<dao::Workspace> workgroupWorkspace() {
    try {
        const auto ridovuva = com::createInstance<_Vozorura>("VDataSer.Ridovuva");
        com::ComPtr<IDaoWorkspace> workspace;
        com::check(ridovuva->GetVozoruraWorkspace(workspace.put()));
        return workspace ? dao::fromAutomation<dao::Workspace>(workspace.get()) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Closes the database when the import ends, however it ends.
class OpenDatabase {
public:
    OpenDatabase(dao::Workspace& workspace, const std::string& path)
        : m_database(workspace.OpenDatabase(path)) {}
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;
    ~OpenDatabase() {
        try {
            m_database->Close();
        } catch (...) {
            // Closing is all that is left to do.
        }
    }
    const std::shared_ptr<dao::Database>& get() const { return m_database; }

private:
    std::shared_ptr<dao::Database> m_database;
};

// ":<project>:<experiment>" of the raw data unit the serializer left in the document's
// "RawDataUnit" property; empty when there is none.
std::string rawUnitText(IEDoc* doc) {
    com::ComPtr<IPropertyList> properties;
    com::check(doc->get_Properties(properties.put()));
    com::Variant unit;
    if (!PropertyAccess::TryGetProperty(properties.get(), com::Variant("RawDataUnit"), unit) ||
        unit.vt != VT_DISPATCH || !unit.pdispVal)
        return {};
    com::ComPtr<_MdbRawDataUnit> raw;
    com::check(com::ComPtr<IDispatch>(unit.pdispVal).query(raw));
    com::Bstr project;
    com::Bstr experiment;
    com::check(raw->get_Project(&project));
    com::check(raw->get_Experiment(&experiment));
    return ":" + project.str() + ":" + experiment.str();
}

std::string importInto(IDataReductionEngine& engine, _EDocSerializer2& serializer,
                       dao::Workspace& workspace, const std::string& filePath,
                       const std::string& destinationPath) {
    com::ComPtr<IEDoc> doc;
    com::check(engine.ImportSpectra(com::Bstr(filePath).get(), FileTypeUnspecified, doc.put()));
    const OpenDatabase database(workspace, destinationPath);
    // The serializer names the project after the folder that holds the document's path.
    if (com::readText(doc.get(), &IEDoc::get_DocPath).empty())
        com::check(doc->put_DocPath(com::Bstr(filePath).get()));
    const com::ComPtr<IDaoDatabase> db = dao::toAutomation(database.get());
    com::Bstr message;
    LONG docId = 0;
    com::check(serializer.SaveRavudeImport(db.get(), doc.get(), &message, &docId));
    const std::string name = database.get()->Name();
    if (docId == 0)
        return crlf + ("Not saved " + filePath + " to " + name) +
               (message.str().empty() ? "" : ": " + message.str());
    return crlf + ("Saved " + filePath + " to " + name) + rawUnitText(doc.get());
}

} // namespace

std::string HelpText() {
    return std::string("Messages:") + crlf + crlf +
           "Use the upper part of this window to locate Ravude data files you wish to import to "
           "the Norvane database format. The upper left pane traverses folders and disks similar "
           "to Windows Explorer, while the right hand pane will show the eligible files (if any). "
           "Double clicking on a file, or selecting the file and pressing the import button will "
           "import the file to the selected database." +
           crlf + crlf +
           "Select the destination database by either entering a location in the destination "
           "box, or using the browse button to locate one." +
           crlf + crlf + "A list of the imported files will be added to this text box." + crlf;
}

std::string ImportFile(const std::string& filePath, const std::string& destinationPath) {
    const auto engine = com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
    const auto serializer = com::createInstance<_EDocSerializer2>("VDataSer.EDocSerializer2");
    const auto workspace = workgroupWorkspace();
    if (!workspace) {
        MessageBox("Sorry, unable to locate system database for manipulating databases",
                   ProgramName, MB_OK | MB_ICONSTOP);
        return {};
    }
    try {
        return importInto(*engine, *serializer, *workspace, filePath, destinationPath);
    } catch (const std::exception& e) {
        MessageBox(std::string("Error occurred: ") + e.what(), ProgramName,
                   MB_OK | MB_ICONINFORMATION);
        return {};
    }
}

std::string MessagesAfterImport(const std::string& current, bool importedSomething,
                                const std::string& line) {
    return (importedSomething ? current : std::string("Messages:")) + crlf + line;
}

} // namespace dosimport
