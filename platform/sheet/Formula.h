// A cell formula of the workbook: A1 and $A$1 references, ranges, defined names, numbers, texts,
// the operators + - * / ^ & = <> < > <= >=, unary minus and plus, and the functions SUM and IF.
// Any other function name evaluates to #NAME?. The workbook parses a formula once when it is set
// and evaluates it through a FormulaContext whenever it recalculates. Parentheses, function
// calls and signs nest at most MaxNesting deep; a run of operators of one precedence is one node,
// so that neither parsing nor evaluation recurses deeper than the nesting.
#pragma once

#include "platform/sheet/CellRef.h"
#include "platform/sheet/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheet {

// What a formula or a defined name yields before it is read as one value: a value, or a
// rectangle of cells on a sheet.
struct Operand {
    Operand(Value v) : value(std::move(v)) {}
    Operand(const Area& a, int onSheet) : area(a), sheet(onSheet) {}

    Value value;
    std::optional<Area> area;
    int sheet = 1;
};

// What a formula reads: cell values of the workbook's sheets and its defined names.
class FormulaContext {
public:
    virtual ~FormulaContext() = default;
    virtual Value CellValue(int sheet, int row, int col) const = 0;
    // Visits the values of the cells of the area that hold something, row by row.
    virtual void ForEachValue(int sheet, const Area& area,
                              const std::function<void(const Value&)>& visit) const = 0;
    // What a defined name stands for: #NAME? for an unknown name.
    virtual Operand NameValue(std::string_view name) const = 0;
};

class Formula {
public:
    static constexpr int MaxNesting = 100;

    // The text without a leading "=" (one is dropped); SheetError for a text that is no formula,
    // or one nested deeper than MaxNesting.
    static Formula Parse(std::string_view text);

    const std::string& Text() const { return m_text; }
    // The formula written into a cell dRow rows and dCol columns away: relative references move
    // along, fixed ones stay; a reference moved off the sheet becomes #REF!.
    Formula Moved(int dRow, int dCol) const;
    // The text with "'name'!" before every reference and range, for a file that names sheets.
    std::string TextOnSheet(const std::string& sheetName) const;
    // The value on the given sheet; an empty result is 0, errors are values.
    Value Evaluate(const FormulaContext& context, int sheet) const;
    // The same before it is read as one value: a reference or range stays an area.
    Operand Result(const FormulaContext& context, int sheet) const;
    // The depth of the parsed formula: the longest chain of operations evaluated one inside the
    // other (1 for a constant or a reference).
    int Depth() const;

    struct Token;
    struct Node;

private:
    Formula(std::string text, std::vector<Token> tokens, std::shared_ptr<const Node> root);
    // The text with every reference and range replaced by what refText makes of its corners.
    std::string
    rewritten(const std::function<std::string(const CellRef&, const CellRef&, bool range)>& refText)
        const;

    std::string m_text;
    std::shared_ptr<const std::vector<Token>> m_tokens;
    std::shared_ptr<const Node> m_root;
};

} // namespace sheet
