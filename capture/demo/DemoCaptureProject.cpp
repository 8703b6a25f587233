#include "capture/demo/DemoCaptureProject.h"

#include "capture/schema/CaptureLayout.h"
#include "platform/com/OleDate.h"
#include "platform/dao/Dao.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace capture::demo {

namespace {

namespace fs = std::filesystem;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// A number as the recipe grid shows it: no trailing zeros.
std::string text(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// The eight parameters of a scanned region row or template.
Parameters regionParameters(const DemoRegion& r, const char* resolution, const char* dwell) {
    const bool survey = std::string(r.functionType) == "Survey";
    return {{survey ? "LBE" : "CBE", text(r.energy)},
            {"Wnd Width", text(r.width)},
            {"Spot Size", survey ? "800" : "400"},
            {"Scans", std::to_string(r.scans)},
            {"Res#", resolution},
            {"Ev/Step", text(r.step)},
            {"Tm/Step", dwell},
            {"Scan Time", ""}};
}
Parameters regionParameters(const DemoRegion& r) {
    const bool survey = std::string(r.functionType) == "Survey";
    return regionParameters(r, survey ? "4" : "2", survey ? "50" : "100");
}

Parameters depthProfileParameters() {
    return {{"Spot Size", "400"},
            {"Etch", DepthProfileEtch},
            {"Flood Gun", "Off"},
            {"Cycles", std::to_string(DepthProfileCycles)},
            {"Rotate", "No"}};
}
Parameters positionTableParameters() {
    return {{"Recipe", ""}, {"Positions", "1-3"}};
}
// The I/O row: aperture and X-rays; the interlock is left as it is.
Parameters ioParameters(const char* xrays) {
    return {{"Aperture", "Both"}, {"XRay", xrays}, {"Interlock", ""}};
}

// Today at midnight, local time.
DATE today() {
    return std::floor(com::now());
}

void setParameters(dao::Fields fields, const Parameters& parameters) {
    int n = 0;
    for (const auto& [caption, value] : parameters) {
        ++n;
        fields(schema::ParameterField("o", n))->SetValue(com::Variant(caption));
        fields(schema::ParameterField("ov", n))->SetValue(com::Variant(value));
    }
}

void addTemplate(dao::Database& db, const char* type, const std::string& name,
                 const Parameters& parameters, const char* units = nullptr) {
    auto t = db.OpenRecordset(schema::TemplateTable, dao::dbOpenTable);
    t->AddNew();
    auto f = t->Fields();
    f("TemplateType")->SetValue(com::Variant(type));
    f("templateName")->SetValue(com::Variant(name));
    f("Cols")->SetValue(com::Variant(LONG(parameters.size())));
    f("default")->SetValue(com::Variant(false));
    f("CreateDate")->SetValue(com::Variant(today()));
    f("comment")->SetValue(com::Variant("Demonstration"));
    if (units)
        for (const char* axis : {"Xms", "Yms", "Zms", "Rms"})
            f(axis)->SetValue(com::Variant(units));
    setParameters(f, parameters);
    t->Update();
}

struct Row {
    const char* type;
    std::string name;
    Parameters parameters;
};

void addRecipe(dao::Database& db, const std::string& name, const std::string& description,
               const std::vector<Row>& rows) {
    auto headers = db.OpenRecordset(schema::ExperimentTable, dao::dbOpenTable);
    headers->AddNew();
    headers->Fields()("project name")->SetValue(com::Variant(Category));
    headers->Fields()("experiment name")->SetValue(com::Variant(name));
    headers->Fields()("experiment desc")->SetValue(com::Variant(description));
    const com::Variant id = headers->Fields()("ID")->Value();
    headers->Update();
    auto lines = db.OpenRecordset(schema::ExpListTable, dao::dbOpenTable);
    LONG sort = 0;
    for (const Row& row : rows) {
        lines->AddNew();
        auto f = lines->Fields();
        f("experimentlink")->SetValue(id);
        f("Sort")->SetValue(com::Variant(++sort));
        f("FuncType")->SetValue(com::Variant(row.type));
        f("FuncName")->SetValue(com::Variant(row.name));
        f("Rows")->SetValue(com::Variant(LONG(2)));
        f("Cols")->SetValue(com::Variant(LONG(row.parameters.size())));
        setParameters(f, row.parameters);
        lines->Update();
    }
}

std::vector<Row> mainRecipe() {
    std::vector<Row> rows{{"IOSystem", "", ioParameters("Operate")}};
    for (const DemoRegion& r : Regions())
        rows.push_back({r.functionType, r.name, regionParameters(r)});
    rows.push_back({"PT M", PositionTableName, positionTableParameters()});
    rows.push_back({"Depth Profile", DepthProfileName, depthProfileParameters()});
    rows.push_back({"IOSystem", "", ioParameters("Standby")});
    return rows;
}

void writeContent(dao::Database& db) {
    for (const DemoRegion& r : Regions())
        addTemplate(db, r.functionType, r.name, regionParameters(r));
    const DemoRegion& spot = PositionRegion();
    addTemplate(db, spot.functionType, spot.name, regionParameters(spot));
    addTemplate(db, "PT M", PositionTableName, positionTableParameters(), "RAW");
    addTemplate(db, "Depth Profile", DepthProfileName, depthProfileParameters());

    auto positions = db.OpenRecordset(schema::PositionTable, dao::dbOpenTable);
    for (const DemoPosition& p : Positions()) {
        positions->AddNew();
        auto f = positions->Fields();
        f("tableName")->SetValue(com::Variant(PositionTableName));
        f("position")->SetValue(com::Variant(p.label));
        f("Recipe")->SetValue(com::Variant(std::string(Category) + ":" + PositionRecipeName));
        f("Sort")->SetValue(com::Variant(LONG(p.sort)));
        f("X")->SetValue(com::Variant(p.x));
        f("Y")->SetValue(com::Variant(p.y));
        f("Z")->SetValue(com::Variant(p.z));
        f("R")->SetValue(com::Variant(p.r));
        positions->Update();
    }

    auto regions = db.OpenRecordset(schema::DepthProfileTable, dao::dbOpenTable);
    for (const DemoRegion& r : DepthProfileRegions()) {
        regions->AddNew();
        auto f = regions->Fields();
        f("tableName")->SetValue(com::Variant(DepthProfileName));
        f("RegionName")->SetValue(com::Variant(r.name));
        f("ScanType")->SetValue(com::Variant(true));
        f("CBE")->SetValue(com::Variant(text(r.energy)));
        f("WW")->SetValue(com::Variant(text(r.width)));
        f("Scans/Time")->SetValue(com::Variant(std::to_string(r.scans)));
        f("RES")->SetValue(com::Variant("2"));
        f("EV/Step")->SetValue(com::Variant(text(r.step)));
        regions->Update();
    }

    addRecipe(db, RecipeName,
              "X-rays on; a survey, Au 4f, Cu 2p3/2 and C 1s; Au 4f at three positions; a depth "
              "profile of three cycles; X-rays to standby",
              mainRecipe());
    addRecipe(db, PositionRecipeName,
              "The region taken at each position of " + std::string(PositionTableName),
              {{spot.functionType, spot.name, regionParameters(spot)}});

    auto mark = db.OpenRecordset(schema::DbDescTable, dao::dbOpenTable);
    mark->AddNew();
    mark->Fields()("Description")->SetValue(com::Variant("Demonstration capture project"));
    mark->Fields()("CreateDate")->SetValue(com::Variant(today()));
    mark->Update();
}

} // namespace

const std::vector<DemoRegion>& Regions() {
    static const std::vector<DemoRegion> regions{
        {"Survey", "Wide survey", 0, 1100, 1, 1, 0},
        {"ResHi", "Au 4f", 86, 12, 0.1, 2, 83.98},
        {"ResHi", "Cu 2p3/2", 932.6, 10, 0.1, 2, 932.63},
        {"ResHi", "C 1s", 285, 10, 0.1, 2, 284.8},
    };
    return regions;
}

const DemoRegion& PositionRegion() {
    static const DemoRegion region{"ResHi", "Au 4f7/2 spot", 84, 6, 0.1, 1, 83.98};
    return region;
}

const std::vector<DemoRegion>& DepthProfileRegions() {
    static const std::vector<DemoRegion> regions{
        {"ResHi", "C 1s", 285, 10, 0.2, 1, 284.8},
        {"ResHi", "Au 4f", 86, 12, 0.2, 1, 83.98},
    };
    return regions;
}

const std::vector<DemoPosition>& Positions() {
    static const std::vector<DemoPosition> positions{{1, "Centre", 6000, 2000, 1000, 0},
                                                     {2, "Edge", 12000, 4000, 3000, 0},
                                                     {3, "Corner", 18000, 9000, 500, 0}};
    return positions;
}

std::vector<std::string> RecipeRowTypes() {
    std::vector<std::string> types;
    for (const Row& row : mainRecipe())
        types.push_back(row.type);
    return types;
}

void WriteDemoCaptureProject(const fs::path& database, const fs::path& templateFile) {
    if (!fs::is_regular_file(templateFile))
        throw std::runtime_error("The template database " + templateFile.string() +
                                 " was not found.");
    fs::path partial = database;
    partial += ".part" + std::to_string(::getpid());
    std::error_code ignored;
    fs::remove(partial, ignored);
    try {
        fs::copy_file(templateFile, partial);
        // The template of a read-only installation is read-only; its copy is the user's own.
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
        {
            auto db = dao::DBEngine::instance().OpenDatabase(partial.string());
            schema::AddCaptureTables(*db);
            dao::inTransaction(*db, [&] { writeContent(*db); });
            db->Close();
        }
        fs::rename(partial, database);
    } catch (...) {
        fs::remove(partial, ignored);
        throw;
    }
}

} // namespace capture::demo
