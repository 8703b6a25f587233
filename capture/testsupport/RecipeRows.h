// Rows written straight into a project database by the tests: a recipe (its header and its
// lines) and a template.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace capturetest {

// A line of a recipe: its function type, template name and parameters (caption, value) in order.
struct RecipeLine {
    std::string funcType;
    std::string funcName;
    std::vector<std::pair<std::string, std::string>> parameters;
};

// Adds a recipe of the category to the header table and its lines, in order, to the list table
// (the library's tables by default, or the current recipe's); returns the header's id.
inline int32_t addRecipeRows(dao::Database& db, const std::string& category,
                             const std::string& name, const std::vector<RecipeLine>& lines,
                             const char* table = "tblExperiment",
                             const char* listTable = "tblExpList") {
    const bool library = std::string(table) == "tblExperiment";
    auto headers = db.OpenRecordset(table, dao::dbOpenTable);
    headers->AddNew();
    headers->Fields()(library ? "project name" : "cproject name")->SetValue(com::Variant(category));
    headers->Fields()(library ? "experiment name" : "cexperiment name")
        ->SetValue(com::Variant(name));
    headers->Fields()("experiment desc")->SetValue(com::Variant("about " + name));
    const int32_t id = headers->Fields()("ID")->Value().toLong();
    headers->Update();
    auto rows = db.OpenRecordset(listTable, dao::dbOpenTable);
    int32_t sort = 0;
    for (const RecipeLine& line : lines) {
        rows->AddNew();
        auto f = rows->Fields();
        f("experimentlink")->SetValue(com::Variant(LONG(id)));
        f("Sort")->SetValue(com::Variant(LONG(++sort)));
        f("FuncType")->SetValue(com::Variant(line.funcType));
        f("FuncName")->SetValue(com::Variant(line.funcName));
        f("Rows")->SetValue(com::Variant(LONG(2)));
        f("Cols")->SetValue(com::Variant(LONG(line.parameters.size())));
        int n = 0;
        for (const auto& [caption, value] : line.parameters) {
            ++n;
            f("o" + std::to_string(n))->SetValue(com::Variant(caption));
            f("ov" + std::to_string(n))->SetValue(com::Variant(value));
        }
        rows->Update();
    }
    return id;
}

// Adds a template of the type with its parameters (caption, value) in order; its "default"
// field is written only when isDefault is given, and the parameters numbered in locked are
// marked locked.
inline void addTemplateRow(dao::Database& db, const std::string& type, const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& parameters,
                           std::optional<bool> isDefault = std::nullopt,
                           const std::vector<int>& locked = {}) {
    auto t = db.OpenRecordset("tblTemplate", dao::dbOpenTable);
    t->AddNew();
    t->Fields()("TemplateType")->SetValue(com::Variant(type));
    t->Fields()("templateName")->SetValue(com::Variant(name));
    if (isDefault)
        t->Fields()("default")->SetValue(com::Variant(*isDefault));
    int n = 0;
    for (const auto& [caption, value] : parameters) {
        ++n;
        t->Fields()("o" + std::to_string(n))->SetValue(com::Variant(caption));
        t->Fields()("ov" + std::to_string(n))->SetValue(com::Variant(value));
    }
    for (const int s : locked)
        t->Fields()("s" + std::to_string(s))->SetValue(com::Variant(true));
    t->Update();
}

} // namespace capturetest
