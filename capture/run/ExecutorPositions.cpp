// Position-table rows: for each position of the row's list, the document that receives the
// position's spectra is prepared (Over Write deletes what is stored only after a question naming
// it), the position is recorded in it, the stage is moved there and its limits checked, and the
// position's recipe runs as a nested run, which keeps its own recipe copy with that document.
// The run's own document, which the first position's gives way to, takes the run's copy first. A
// stage that does not get there stops the row with the failure's message: no recipe runs under a
// position's label at another place. Also the position lists of the Run check, the stage limit
// report and the motion panel toggle.
#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalModule.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/RunState.h"
#include "capture/globals/WaitWindow.h"
#include "capture/recipe/VezoScript.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorRows.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/schema/CaptureQueries.h"
#include "capture/stage/StageState.h"
#include "capture/stage/StageWindows.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Conversions.h"
#include "serialize/store/PosTableInfo.h"
#include "serialize/store/PropertyAccess.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace capture::run {

using namespace support;

namespace {

constexpr int32_t MotorTimeOutResult = 258;
// The motor server's measurement systems (TxMotorMeasurementSystem) and its shortest direction.
constexpr LONG MMS_RAW = 0, MMS_MM = 1, MMS_IN = 2, MMS_DEG = 3;
constexpr LONG DirShortest = 2;

// The position row of that identity as the document records it: an empty coordinate, which
// moved nothing, reads as 0.
std::shared_ptr<dao::Recordset> positionRecord(dao::Database& project, const com::Variant& id) {
    auto query = project.CreateQueryDef(
        {}, "PARAMETERS pid Long; SELECT ID, position, tableName, Recipe, IIf(X Is Null, 0, X) AS "
            "X, IIf(Y Is Null, 0, Y) AS Y, IIf(Z Is Null, 0, Z) AS Z, IIf(R Is Null, 0, R) AS R, "
            "Sort FROM tblPositionTabls WHERE ID = [pid];");
    query->Parameters()("pid")->SetValue(id);
    return query->OpenRecordset(dao::dbOpenSnapshot);
}

// The open project database, or the one the document control names.
std::shared_ptr<dao::Database> projectDatabase(IDispatch* doc) {
    if (auto open = mainWindow().ProjectDb())
        return open;
    return OpenRunDatabase(get(doc, "DefaultDataDir").toString());
}

// The positions of one entry of a position list: a number, or a range a-b.
std::vector<int32_t> entryPositions(const std::string& entry) {
    const std::size_t dash = entry.find('-');
    if (dash == std::string::npos)
        return {vb::CLng(LeadingNumber(entry))};
    const int32_t from = vb::CLng(LeadingNumber(entry.substr(0, dash)));
    const int32_t to = vb::CLng(LeadingNumber(entry.substr(dash + 1)));
    std::vector<int32_t> positions;
    for (int32_t n = from; n <= to; ++n)
        positions.push_back(n);
    return positions;
}

// Whether raw data are stored under the project and experiment in the project database.
bool experimentStored(dao::Database& db, const std::string& project,
                      const std::string& experiment) {
    if (!db.TableDefs().Contains("RawtblDoc"))
        return false;
    auto query = db.CreateQueryDef(
        {}, "PARAMETERS prj Text ( 255 ), exp Text ( 255 ); SELECT RawtblDoc.DocID FROM RawtblDoc "
            "WHERE RawtblDoc.Project = [prj] AND RawtblDoc.Experiment = [exp];");
    query->Parameters()("prj")->SetValue(com::Variant(project));
    query->Parameters()("exp")->SetValue(com::Variant(experiment));
    return !query->OpenRecordset(dao::dbOpenSnapshot)->Eof();
}

struct Position {
    int32_t sort = 0;
    std::string label;
};

} // namespace

Executor::RowEnd Executor::positionTableRow(Run& run) {
    ExecutorHost& host = executorHost();
    RunState& state = runState();
    stage::StageState& stage = stage::stage();
    dao::Recordset& rs = *run.rows;
    const com::ComPtr<IDispatch> docHolder = host.DocumentControl();
    IDispatch* doc = docHolder.get();
    const std::string type = fieldText(rs, "FuncType");
    const std::string table = fieldText(rs, "FuncName");
    const auto project = projectDatabase(doc);

    // The table's header: a template of the row's type under the table's name.
    bool header = false;
    std::string rms, xms, yms, zms;
    {
        auto templates = capture::schema::OpenQuery(
            *project, "qrytbltemplate",
            {{"tparm", com::Variant(type)}, {"nparm", com::Variant(table)}});
        if (!templates->Eof()) {
            header = true;
            rms = fieldText(*templates, "Rms");
            xms = fieldText(*templates, "Xms");
            yms = fieldText(*templates, "Yms");
            zms = fieldText(*templates, "Zms");
        }
    }
    if (!header) {
        MsgBox("Template with name " + table + " could not be found.  This script will terminate.");
        state.StopRequestFlag = true;
        return RowEnd::ReturnNow;
    }
    if (!stage.flgMotorsOn) {
        MsgBox("Motors are not enabled.  Use Motion Control Panel to Enable Motors.\r\n"
               "Motion Control Panel may be closed if it is closed with the\r\n"
               "Motor Enable button Green.  The Joystick Enable may be set to\r\n"
               "Red which will eliminate accidental movements of the stage.");
        return RowEnd::AbortRun;
    }
    if (!glb_Motors)
        glb_Motors = GGlobals::GetMotors();
    CheckStageLimits(true, true);

    // The measurement systems of the installed axes, R first; a failing call ends this step.
    com::passOverFailure([&] {
        VARIANT_BOOL available = VARIANT_FALSE;
        if (stage.flgRInstalled && SUCCEEDED(glb_Motors->get_MotorRAvailable(&available)) &&
            available != VARIANT_FALSE) {
            const std::string r = upper(rms);
            if (r == "DEG")
                com::check(glb_Motors->put_MotorRMS(MMS_DEG));
            else if (r == "RAW" || r == "TLT1" || r == "TLT2" || r == "TLT3" || r == "TLT4")
                com::check(glb_Motors->put_MotorRMS(MMS_RAW));
            else
                MsgBox("Motor R Measurment System is invalid.  ");
        }
        struct Axis {
            bool installed;
            HRESULT (IVeltroMotorControl::*available)(VARIANT_BOOL*);
            HRESULT (IVeltroMotorControl::*system)(LONG);
            const std::string& text;
            const char* invalid;
        };
        for (const Axis& axis :
             {Axis{stage.flgXInstalled, &IVeltroMotorControl::get_MotorXAvailable,
                   &IVeltroMotorControl::put_MotorXMS, xms,
                   "Motor X Measurement System is invalid.  "},
              Axis{stage.flgYInstalled, &IVeltroMotorControl::get_MotorYAvailable,
                   &IVeltroMotorControl::put_MotorYMS, yms,
                   "Motor Y Measurement System is invalid.  "},
              Axis{stage.flgZInstalled, &IVeltroMotorControl::get_MotorZAvailable,
                   &IVeltroMotorControl::put_MotorZMS, zms,
                   "Motor Z Measurement System is invalid.  "}}) {
            VARIANT_BOOL present = VARIANT_FALSE;
            com::check((glb_Motors.get()->*axis.available)(&present));
            if (!axis.installed || present == VARIANT_FALSE)
                continue;
            const std::string m = upper(axis.text);
            if (m == "MM")
                com::check((glb_Motors.get()->*axis.system)(MMS_MM));
            else if (m == "RAW")
                com::check((glb_Motors.get()->*axis.system)(MMS_RAW));
            else if (m == "IN")
                com::check((glb_Motors.get()->*axis.system)(MMS_IN));
            else
                MsgBox(axis.invalid);
        }
    });
    glb_Motors = nullptr;

    // The table's positions.
    const auto openPositions = [&] {
        return capture::schema::OpenQuery(*project, "qryPositionTable",
                                          {{"tname", com::Variant(table)}});
    };
    std::vector<Position> rows;
    for (auto positions = openPositions(); !positions->Eof(); positions->MoveNext())
        rows.push_back(
            {vb::CLng(fieldValue(*positions, "Sort")), fieldText(*positions, "position")});
    if (rows.empty())
        return RowEnd::Next;
    const int16_t recipeAt = GetParmIndex(run.Sparm, "Recipe");
    if (recipeAt == 0)
        throw vb::Error(
            errPositionKey,
            "PT M, Could not find Recipe Key in Position table header.  Action aborted.", "PT M");
    const int16_t positionsAt = GetParmIndex(run.Sparm, "Positions");
    if (positionsAt == 0)
        throw vb::Error(
            errPositionKey,
            "PT M, Could not find Positions Key in Position table header.  Action aborted.",
            "PT M");
    if (!run.vParm[std::size_t(recipeAt)].empty())
        return RowEnd::Next;

    // The base of the position experiments: the run's experiment, not a position's name that an
    // earlier row left in the document control (names do not grow a suffix per row).
    std::string base = vb::Trim(get(doc, "Expname").toString());
    if (!state.RunExperimentName.empty())
        base = vb::Trim(state.RunExperimentName);
    for (const auto& [given, from] : m_positionNames)
        if (given == base)
            base = from;

    std::string list = run.vParm[std::size_t(positionsAt)];
    if (vb::Trim(list).empty() || same(list, "ALL")) {
        list.clear();
        for (std::size_t n = 1; n <= rows.size(); ++n)
            list += std::to_string(n) + ",";
    }
    // The entries of the list, each its positions.
    std::vector<std::vector<int32_t>> entries;
    {
        const std::size_t length = list.size();
        std::size_t p = 0; // 1-based, as the walk is told
        do {
            ++p;
            std::size_t start = p;
            if (p <= length && list[p - 1] == ',')
                start = p + 1;
            const std::size_t comma = list.find(',', p - 1);
            std::string entry;
            if (comma == std::string::npos) {
                entry = start <= length ? list.substr(start - 1) : std::string();
                p = length + 1;
            } else {
                entry =
                    comma + 1 >= start ? list.substr(start - 1, comma + 1 - start) : std::string();
                p = comma + 1;
            }
            entries.push_back(entryPositions(entry));
        } while (p < length);
    }

    const std::string database = get(doc, "DefaultDataDir").toString();
    const std::string projectName = vb::Trim(get(doc, "ProjectName").toString());
    const auto find = [&](int32_t n) -> const Position* {
        for (const Position& row : rows)
            if (row.sort == n)
                return &row;
        return nullptr;
    };
    if (!AppendChosen()) {
        // Over Write deletes what is stored for the positions: only after the question that
        // names it.
        std::string stored;
        for (const auto& positions : entries)
            for (const int32_t n : positions)
                if (const Position* row = find(n)) {
                    const std::string experiment = base + ":POS" + std::to_string(row->sort);
                    if (experimentStored(*project, projectName, experiment) &&
                        stored.find("\r\n" + experiment + "\r\n") == std::string::npos)
                        stored += experiment + "\r\n";
                }
        if (!stored.empty()) {
            ui::Question question;
            question.caption = "Over Write";
            question.text = "Over Write deletes the data stored for these experiments of project " +
                            projectName + " in " + database + ":\r\n\r\n" + stored +
                            "\r\nDelete them and acquire them anew?";
            question.buttons = ui::Buttons::YesNo;
            question.icon = ui::Icon::Warning;
            question.defaultButton = ui::DefaultButton::Second;
            if (ui::service()->ask(question) != ui::Answer::Yes) {
                state.StopRequestFlag = true;
                return RowEnd::Next;
            }
        }
    }

    for (const auto& positions : entries) {
        for (const int32_t n : positions) {
            m_positionNumber = n;
            const Position* row = find(n);
            if (!row) {
                MsgBox("Line number " + std::to_string(n) + " does not exist in position table " +
                       table + ".  This line will be skipped.");
                continue;
            }
            state.PositionTag = "POS" + std::to_string(row->sort);
            auto positionRows = openPositions();
            while (!positionRows->Eof() && vb::CLng(fieldValue(*positionRows, "Sort")) != n)
                positionRows->MoveNext();
            // The stage first: a position's document is made only where the stage got to.
            if (!glb_Motors)
                glb_Motors = GGlobals::GetMotors();
            bool timedOut = false;
            try {
                WaitWindow& wait = frmWaitRes();
                wait.Load();
                wait.SetLabel("Moving to next position");
                wait.Move(10000, 5350, 5200, 3400);
                wait.Show();
                host.DoEvents();
                LONG estimate = 0;
                VARIANT_BOOL available = VARIANT_FALSE;
                if (stage.flgRInstalled) {
                    com::check(glb_Motors->get_MotorRAvailable(&available));
                    const com::Variant target = fieldValue(*positionRows, "R");
                    if (available != VARIANT_FALSE && !target.isNull() && !target.isEmpty()) {
                        double r = 0;
                        com::check(glb_Motors->get_R(&r));
                        if (vb::CDbl(target) != com::roundHalfEven(r * 10) / 10)
                            com::check(glb_Motors->MoveR(vb::CDbl(target), DirShortest, &estimate));
                    }
                }
                struct Linear {
                    bool installed;
                    LONG index;
                    HRESULT (IVeltroMotorControl::*available)(VARIANT_BOOL*);
                    HRESULT (IVeltroMotorControl::*position)(double*);
                    HRESULT (IVeltroMotorControl::*move)(double, LONG*);
                    const char* field;
                };
                for (const Linear& axis :
                     {Linear{stage.flgXInstalled, 0, &IVeltroMotorControl::get_MotorXAvailable,
                             &IVeltroMotorControl::get_X, &IVeltroMotorControl::MoveX, "X"},
                      Linear{stage.flgYInstalled, 1, &IVeltroMotorControl::get_MotorYAvailable,
                             &IVeltroMotorControl::get_Y, &IVeltroMotorControl::MoveY, "Y"},
                      Linear{stage.flgZInstalled, 2, &IVeltroMotorControl::get_MotorZAvailable,
                             &IVeltroMotorControl::get_Z, &IVeltroMotorControl::MoveZ, "Z"}}) {
                    if (!axis.installed)
                        continue;
                    com::check((glb_Motors.get()->*axis.available)(&available));
                    if (available == VARIANT_FALSE)
                        continue;
                    VARIANT_BOOL cwLast = VARIANT_FALSE, ccwLast = VARIANT_FALSE;
                    VARIANT_BOOL cw = VARIANT_FALSE, ccw = VARIANT_FALSE;
                    com::check(
                        glb_Motors->QueryLimitSwitch(axis.index, &cwLast, &ccwLast, &cw, &ccw));
                    double current = 0;
                    com::check((glb_Motors.get()->*axis.position)(&current));
                    const com::Variant stored = fieldValue(*positionRows, axis.field);
                    if (stored.isNull() || stored.isEmpty())
                        continue; // an empty coordinate moves nothing
                    const double target = vb::CDbl(stored);
                    const double d = target - current;
                    if (d != 0 && !(d >= 0 && ccw != VARIANT_FALSE) &&
                        (d > 0 || cw == VARIANT_FALSE))
                        com::check((glb_Motors.get()->*axis.move)(target, &estimate));
                }
                int32_t waited = 0;
                while (waited <= 60000) {
                    LONG result = 0;
                    com::check(glb_Motors->WaitForAllMotors(500, &result));
                    host.DoEvents();
                    if (result == MotorTimeOutResult)
                        waited += 500;
                    else
                        break;
                }
                if (waited > 60000) {
                    timedOut = true;
                    com::passOverFailure([this] { com::check(glb_Motors->StopAllMotors()); });
                    MsgBox("The motor time out setting was exceeded.  This might mean that a motor "
                           "error has occured. The motors may not have reached the location you "
                           "specified.");
                }
                CheckStageLimits(false, false);
                glb_Motors = nullptr;
                frmWaitRes().Unload();
            } catch (const std::exception& e) {
                glb_Motors = nullptr;
                com::passOverFailure([] { frmWaitRes().Unload(); });
                MsgBox("The stage could not be moved to position " + std::to_string(n) + " (" +
                       row->label + ") of position table " + table + ": " + errorDescription(e) +
                       "  The position table row is stopped.");
                timedOut = true;
            }
            if (timedOut) {
                // The stage is not where the position says: its recipe does not run there.
                state.StopRequestFlag = true;
                return RowEnd::Next;
            }

            // The document that receives the position's spectra: loaded to append to it, or made
            // anew in place of what is stored.
            const std::string experiment = base + ":" + state.PositionTag;
            const std::string description = "Sample " + state.PositionTag + ": " + row->label;
            if (!m_runDocumentLeft) {
                // The run's own document gives way to the positions' here: it takes the copy of
                // the recipe that acquired it along, when it holds spectra.
                if (!documentSpectra(view().get()).empty())
                    keepRecipeCopy(run);
                m_runDocumentLeft = true;
            }
            if (AppendChosen()) {
                call(doc, "loadDoc",
                     {com::Variant(database), com::Variant(projectName), com::Variant(experiment),
                      com::Variant(description)});
            } else {
                call(doc, "KillAnExperiment",
                     {com::Variant(database), com::Variant(projectName), com::Variant(experiment)});
                call(doc, "NewDoc",
                     {com::Variant(database), com::Variant(projectName), com::Variant(experiment),
                      com::Variant(description)});
            }
            put(doc, "ProjectName", com::Variant(projectName));
            put(doc, "Expname", com::Variant(experiment));
            put(doc, "ExpDesc",
                com::Variant("Sample " + std::to_string(row->sort) + ": " + row->label));
            if (std::none_of(m_positionNames.begin(), m_positionNames.end(),
                             [&](const auto& named) { return named.first == experiment; }))
                m_positionNames.emplace_back(experiment, base);

            // The position recorded in the document that receives its spectra.
            const auto info = com::ComObject<PosTableInfo>::create();
            info->Initialize(*positionRecord(*project, fieldValue(*positionRows, "ID")));
            const auto cdoc = objectOf(get(view().get(), "cdoc"));
            com::ComPtr<IPropertyList> properties;
            if (const auto propertyList = objectOf(get(cdoc.get(), "Properties")))
                propertyList->QueryInterface(IPropertyList::uuid, properties.putVoid());
            PropertyAccess::SetProperty(properties.get(), com::Variant("pos_table"),
                                        com::Variant(static_cast<IDispatch*>(info.get())));

            std::string recipe;
            {
                auto again = openPositions();
                while (!again->Eof() && vb::CLng(fieldValue(*again, "Sort")) != n)
                    again->MoveNext();
                recipe = again->Eof() ? std::string() : fieldText(*again, "Recipe");
            }
            if (recipe.empty()) {
                MsgBox("The Recipe name is missing from " + run.sName + ".  It is being skipped.");
                continue;
            }
            state.PositionLabel = "PT:" + std::to_string(n) + " P:1";
            const std::size_t colon = recipe.find(':');
            if (colon == std::string::npos)
                throw vb::Error(vb::errInvalidProcedureCall,
                                "The recipe '" + recipe + "' of position " + std::to_string(n) +
                                    " names no project: it is written project:recipe.",
                                "PT M");
            const std::string recipeProject = recipe.substr(0, colon);
            const std::string recipeName = recipe.substr(colon + 1, 100);
            // The nested run reads the position's recipe from the project database itself; it
            // is not loaded into the Last Run copy, which holds the recipe running now (replacing
            // it would delete the rows this run still has to read, and its copy for the project).
            RunScan(database, recipeProject, recipeName, 0, true, false);
            state.PositionLabel.clear();
            // A stop, or an interface that failed in the position's recipe, ends the row here.
            if (state.StopRequestFlag || state.ConnectionFailed)
                return RowEnd::EndRun;
        }
    }
    state.PositionTag.clear();
    return RowEnd::Next;
}

// ----- position lists and stage limits

std::vector<int32_t> Executor::ParsePositionList(std::string& spec, int32_t& count) {
    std::vector<int32_t> result(1, 0); // element 0 unused: positions from element 1
    const auto fail = [&] {
        result.assign(2, 0);
        result[1] = -1;
        return result;
    };
    if (upper(spec) == "ALL" || vb::Trim(spec).empty()) {
        for (int32_t n = 1; n <= count; ++n)
            result.push_back(n);
        return result;
    }
    constexpr const char* NeedLeading =
        "Must have a leading number to interpret positions. eg 1,3-5 etc\r\n"
        "Comas and dashs must be seperated.  eg: no use of 1,3,,5 or 1,3,-5";
    int32_t repeats = 0;
    for (;;) {
        const int32_t capacity = count + repeats;
        const auto askRepeats = [&](const char* largest) -> std::optional<int32_t> {
            ui::InputQuestion question;
            question.prompt = std::string("The number of Positions specified exceeds the Number of "
                                          "Positions in the Table.\r\nThe largest table position "
                                          "Number is ") +
                              largest + std::to_string(count) +
                              ".\r\nIf you are repeating positions, what is the total number of "
                              "repeats?";
            const std::optional<std::string> answer = ui::service()->inputBox(question);
            std::string text = answer.value_or("");
            if (text.empty() || same(text, "NONE"))
                return 0;
            return vb::CLng(com::Variant(text));
        };
        if (spec.front() == ',' || spec.front() == '-') {
            MsgBox("The first character in the position specification must be a number.  eg 1,3-5");
            return fail();
        }
        struct Token {
            std::string text;
            char separator; // ',', '-' or 0 at the end
        };
        std::vector<Token> tokens;
        bool regrant = false;
        std::size_t i = 0;
        while (i < spec.size()) {
            const std::size_t end = spec.find_first_of(",-", i);
            const std::string text =
                spec.substr(i, end == std::string::npos ? std::string::npos : end - i);
            const char separator = end == std::string::npos ? 0 : spec[end];
            if (!tokens.empty() && tokens.back().separator == '-' && separator == '-') {
                MsgBox(
                    "You may not have a Position list of the form 3-6-8.  Replace with form 3-8.");
                return fail();
            }
            tokens.push_back({text, separator});
            if (int32_t(tokens.size()) > capacity) {
                const std::optional<int32_t> granted = askRepeats("POS");
                if (!granted || *granted <= 0)
                    return fail();
                repeats = *granted;
                regrant = true;
                break;
            }
            if (end == std::string::npos || end + 1 == spec.size())
                break;
            i = end + 1;
        }
        if (regrant)
            continue;
        std::vector<int32_t> positions;
        const auto outOfRange = [&] {
            MsgBox("One of the Positions specified exceeds the largest table position Pos:" +
                   std::to_string(count) + ".\r\nPlease correct the position entry and try again.");
        };
        bool again = false;
        for (std::size_t t = 0; t < tokens.size() && !again; ++t) {
            const Token& token = tokens[t];
            if (token.separator == '-') {
                if (t + 1 >= tokens.size())
                    throw vb::Error(vb::errTypeMismatch); // a list ending in a dash
                const std::string from = vb::Trim(token.text);
                const std::string to = vb::Trim(tokens[t + 1].text);
                if (from.empty() || to.empty()) {
                    MsgBox(NeedLeading);
                    return fail();
                }
                const int32_t a = vb::CLng(com::Variant(from));
                const int32_t b = vb::CLng(com::Variant(to));
                if (b < a)
                    throw vb::Error(vb::errInvalidProcedureCall); // a range that runs downwards
                for (int32_t n = a; n < b; ++n) {
                    if (int32_t(positions.size()) + 1 > capacity) {
                        const std::optional<int32_t> granted = askRepeats("POS");
                        if (!granted || *granted <= 0)
                            return fail();
                        repeats = *granted;
                        again = true;
                        break;
                    }
                    positions.push_back(n);
                    if (n > count + repeats) {
                        outOfRange();
                        return fail();
                    }
                }
                continue;
            }
            const std::string text = vb::Trim(token.text);
            if (text.empty()) {
                MsgBox(NeedLeading);
                return fail();
            }
            if (int32_t(positions.size()) + 1 > capacity) {
                const std::optional<int32_t> granted = askRepeats("Pos:");
                if (!granted || *granted <= 0)
                    return fail();
                repeats = *granted;
                again = true;
                break;
            }
            const int32_t n = vb::CLng(com::Variant(text));
            positions.push_back(n);
            if (n > count + repeats) {
                outOfRange();
                return fail();
            }
        }
        if (again)
            continue;
        result.insert(result.end(), positions.begin(), positions.end());
        count = int32_t(positions.size());
        return result;
    }
}

void Executor::CheckStageLimits(bool clearAxes, bool clearReport) {
    if (clearAxes)
        m_limitAxes.clear();
    if (clearReport)
        m_limitReport.clear();
    const stage::StageState& stage = stage::stage();
    if (!glb_Motors)
        glb_Motors = GGlobals::GetMotors();
    std::string axes;
    const struct {
        bool installed;
        LONG index;
        const char* letter;
    } linear[] = {{stage.flgXInstalled, 0, "X"},
                  {stage.flgYInstalled, 1, "Y"},
                  {stage.flgZInstalled, 2, "Z"}};
    for (const auto& axis : linear) {
        if (!axis.installed)
            continue;
        VARIANT_BOOL cwLast = VARIANT_FALSE, ccwLast = VARIANT_FALSE;
        VARIANT_BOOL cw = VARIANT_FALSE, ccw = VARIANT_FALSE;
        com::check(glb_Motors->QueryLimitSwitch(axis.index, &cwLast, &ccwLast, &cw, &ccw));
        if (cw != VARIANT_FALSE || ccw != VARIANT_FALSE)
            axes += axis.letter;
    }
    m_limitAxes = axes;
    if (axes.empty())
        return;
    m_limitReport += runState().PositionTag + "    " + axes + "\r\n";
    stage::stageWindows().ShowLimit(
        "The following limits were reached during the experiment.  Check the data for these "
        "positions.  Use the Joystick to move the stage away from all limits before attempting to "
        "use the Motion control panel or PT M table.\r\n\r\n" +
            m_limitReport,
        true, stage::WindowOwner::MainWindow);
}

void Executor::ShowMotionControlPnl(bool show) {
    ExecutorHost& host = executorHost();
    if (show != GlobalModule::IsFormLoaded("frmMotion"))
        host.RunTool("mnuMotionPnl");
}

} // namespace capture::run
