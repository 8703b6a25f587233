// Small fixtures of the MirlCrossSections tests: database files with a Scofield table, and a
// host of the "Locate Scofield Table" dialog that plays the user from a script.
#pragma once

#include "Scofield/Lookup.h"
#include "Scofield/ScofieldTable.h"
#include "Scofield/ScofileSearchForm.h"
#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scofieldtest {

// A new database file holding a Scofield table with the rows.
inline void writeDatabase(const std::string& path, const scofield::TScEntries& rows) {
    const auto db = dao::DBEngine::instance().CreateDatabase(path);
    scofield::WriteScofieldTable(*db, rows);
}

// A row of a table whose cells are given as they are stored.
using Cells = std::vector<com::Variant>;

// A new database file with a table "Scofield" of the columns (name, type) holding the rows.
inline void writeTable(const std::string& path,
                       const std::vector<std::pair<std::string, int16_t>>& columns,
                       const std::vector<Cells>& rows) {
    const auto db = dao::DBEngine::instance().CreateDatabase(path);
    const auto table = db->CreateTableDef("Scofield");
    for (const auto& [name, type] : columns)
        table->Fields().Append(table->CreateField(name, type, type == dao::dbText ? 50 : 0));
    db->TableDefs().Append(table);
    const auto rs = db->OpenRecordset("Scofield");
    for (const Cells& row : rows) {
        rs->AddNew();
        for (std::size_t i = 0; i < row.size(); ++i)
            rs->Fields()(int32_t(i))->SetValue(row[i]);
        rs->Update();
    }
}

// The nine columns of a Scofield table, as the server writes them.
inline std::vector<std::pair<std::string, int16_t>> scofieldColumns() {
    std::vector<std::pair<std::string, int16_t>> columns;
    for (const auto& column : scofield::ScofieldColumns())
        columns.emplace_back(column.name, column.daoType);
    return columns;
}

inline scofield::ScEntry entry(const std::string& line, int32_t atomicNo, double energy,
                               double sigma) {
    return scofield::ScEntry(line, atomicNo, energy, sigma, energy - 2, energy + 2,
                             line.substr(0, line.find(' ')), "Element", false, 0);
}

// Plays the user of the dialog: each run takes the next step, which may act on the form and
// answers the button that closes it. A run without a step is a cancel, noted as unscripted.
class ScriptedSearchForm : public scofield::TScofileSearchFormHost {
public:
    using Step = std::function<int(scofield::TScofileSearchForm&)>;

    void push(Step step) { m_steps.push_back(std::move(step)); }
    // A run that types the path (when given), ticks the check box as asked and presses the button.
    void pushPress(int button, std::optional<std::string> typed = std::nullopt,
                   std::optional<bool> hide = std::nullopt) {
        push([=](scofield::TScofileSearchForm& form) {
            if (typed)
                form.SetEditText(*typed);
            if (hide)
                form.SetHideChecked(*hide);
            return button;
        });
    }

    int ShowModal(scofield::TScofileSearchForm& form) override {
        shownPaths.push_back(form.GetTablePath());
        if (m_steps.empty()) {
            ++unscripted;
            return scofield::TScofileSearchForm::mrCancel;
        }
        const Step step = std::move(m_steps.front());
        m_steps.pop_front();
        return step(form);
    }

    std::vector<std::string> shownPaths; // the edit box's text at each run
    int unscripted = 0;

private:
    std::deque<Step> m_steps;
};

} // namespace scofieldtest
