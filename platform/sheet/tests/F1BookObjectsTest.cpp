// The drawn objects of a workbook and the events of what the user does with them and its cells.
#include "platform/sheet/F1Book.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using sheet::F1Book;
using sheet::ObjectType;

struct ObjectEvents {
    std::vector<std::string> seen;
    void bind(F1Book& book) {
        book.SetOnObjClick([this](const std::string& name, int id) {
            seen.push_back("click " + name + " " + std::to_string(id));
        });
        book.SetOnObjValueChanged([this](const std::string& name, int id) {
            seen.push_back("value " + name + " " + std::to_string(id));
        });
    }
};

TEST(F1BookObjects, ObjectsAreNumberedFromOneAndFoundByNameIgnoringCase) {
    F1Book book;
    const int box = book.ObjCreate(ObjectType::CheckBox, 1.2, 7, 3, 8);
    const int list = book.ObjCreate(ObjectType::DropDown, 1, 6, 2, 7);
    book.SetObjName(box, "CB_Scanned");
    book.SetObjName(list, "LB_Res");
    EXPECT_EQ(box, 1);
    EXPECT_EQ(list, 2);
    EXPECT_EQ(book.ObjId("cb_scanned"), 1);
    EXPECT_EQ(book.ObjId("nothing"), 0);
    EXPECT_EQ(book.ObjValue(list), -1); // a list starts with no item chosen
    double x1, y1, x2, y2;
    book.ObjPos(box, x1, y1, x2, y2);
    EXPECT_DOUBLE_EQ(x1, 1.2);
    EXPECT_DOUBLE_EQ(y2, 8);
    EXPECT_THROW(book.ObjValue(9), sheet::SheetError);
}

TEST(F1BookObjects, ListItemsComeFromASemicolonText) {
    F1Book book;
    const int list = book.ObjCreate(ObjectType::DropDown, 1, 6, 2, 7);
    book.SetObjItems(list, "None;One;Both");
    EXPECT_EQ(book.Object(list).items, (std::vector<std::string>{"None", "One", "Both"}));
}

TEST(F1BookObjects, TheProgramsOwnChangesRaiseNoEvent) {
    F1Book book;
    ObjectEvents events;
    events.bind(book);
    const int box = book.ObjCreate(ObjectType::CheckBox, 1, 1, 2, 2);
    book.SetObjValue(box, 5);
    EXPECT_EQ(book.ObjValue(box), 1); // a check box holds 0 or 1
    EXPECT_TRUE(events.seen.empty());
}

TEST(F1BookObjects, UserActionsRaiseValueChangedBeforeClick) {
    F1Book book;
    ObjectEvents events;
    events.bind(book);
    const int box = book.ObjCreate(ObjectType::CheckBox, 1, 1, 2, 2);
    const int button = book.ObjCreate(ObjectType::Button, 0, 1, 2, 2);
    const int list = book.ObjCreate(ObjectType::DropDown, 1, 6, 2, 7);
    book.SetObjName(box, "CB");
    book.SetObjName(button, "BT");
    book.SetObjName(list, "LB");
    book.ClickObject(box);
    book.ClickObject(button);
    book.ChooseObjectItem(list, 2);
    book.ChooseObjectItem(list, 2); // the same item again: no change
    EXPECT_EQ(book.ObjValue(box), 1);
    EXPECT_EQ(book.ObjValue(list), 2);
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{"value CB 1", "click CB 1", "click BT 2", "value LB 3"}));
}

TEST(F1BookObjects, AHandlerMayRebindItsOwnSlot) {
    F1Book book;
    const int button = book.ObjCreate(ObjectType::Button, 0, 1, 2, 2);
    int first = 0, second = 0;
    book.SetOnObjClick([&](const std::string&, int) {
        ++first;
        book.SetOnObjClick([&](const std::string&, int) { ++second; });
    });
    book.ClickObject(button);
    book.ClickObject(button);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(F1BookObjects, UserEntryRunsStartEditThenEndEditOnTheEditedCell) {
    struct Case {
        bool cancelStart;
        bool cancelEnd;
        std::string stored;
    };
    for (const Case& c :
         {Case{false, false, "25.5x"}, Case{true, false, "old"}, Case{false, true, "old"}}) {
        F1Book book;
        book.SetTextRC(3, 2, "old");
        std::vector<std::string> seen;
        book.SetOnStartEdit([&](std::string&, bool& cancel) {
            seen.push_back("start");
            cancel = c.cancelStart;
        });
        book.SetOnEndEdit([&](std::string& entry, bool& cancel) {
            seen.push_back("end R" + std::to_string(book.Row()) + "C" + std::to_string(book.Col()));
            entry += "x";
            cancel = c.cancelEnd;
        });
        EXPECT_EQ(book.UserEntry(3, 2, "25.5"), !c.cancelStart && !c.cancelEnd);
        EXPECT_EQ(book.TextRC(3, 2), c.stored);
        EXPECT_EQ(seen.front(), "start");
        if (!c.cancelStart) {
            EXPECT_EQ(seen.back(), "end R3C2");
        }
    }
}

} // namespace
