// The drawn objects of a workbook and the events of what the user does.
#include "platform/sheet/F1Book.h"

#include <algorithm>
#include <cctype>

namespace sheet {

namespace {

bool sameObjectName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

int F1Book::ObjCreate(ObjectType type, double x1, double y1, double x2, double y2, int id) {
    int highest = 0;
    for (const SheetObject& existing : m_objects) {
        if (id != 0 && existing.id == id)
            throw SheetError("Object " + std::to_string(id) + " exists already");
        highest = std::max(highest, existing.id);
    }
    if (id < 0)
        throw SheetError("Invalid object identifier " + std::to_string(id));
    SheetObject object;
    object.id = id != 0 ? id : highest + 1;
    object.type = type;
    object.x1 = x1;
    object.y1 = y1;
    object.x2 = x2;
    object.y2 = y2;
    object.value = type == ObjectType::DropDown ? -1 : 0;
    m_objects.push_back(object);
    changed(Change::Objects);
    return object.id;
}

const SheetObject& F1Book::Object(int id) const {
    for (const SheetObject& object : m_objects)
        if (object.id == id)
            return object;
    throw SheetError("There is no object " + std::to_string(id));
}

SheetObject& F1Book::objectForWrite(int id) {
    return const_cast<SheetObject&>(Object(id));
}

int F1Book::ObjId(const std::string& name) const {
    for (const SheetObject& object : m_objects)
        if (sameObjectName(object.name, name))
            return object.id;
    return 0;
}

void F1Book::SetObjName(int id, const std::string& name) {
    objectForWrite(id).name = name;
    changed(Change::Objects);
}

void F1Book::SetObjValue(int id, int value) {
    SheetObject& object = objectForWrite(id);
    if (object.type == ObjectType::CheckBox)
        value = value != 0 ? 1 : 0;
    object.value = value;
    changed(Change::Objects);
}

void F1Book::SetObjText(int id, const std::string& text) {
    objectForWrite(id).text = text;
    changed(Change::Objects);
}

void F1Book::SetObjItems(int id, const std::string& items) {
    SheetObject& object = objectForWrite(id);
    object.items.clear();
    std::size_t from = 0;
    while (from <= items.size()) {
        const std::size_t to = std::min(items.find(';', from), items.size());
        object.items.push_back(items.substr(from, to - from));
        from = to + 1;
    }
    changed(Change::Objects);
}

void F1Book::SetObjVisible(int id, bool visible) {
    objectForWrite(id).visible = visible;
    changed(Change::Objects);
}

void F1Book::ObjPos(int id, double& x1, double& y1, double& x2, double& y2) const {
    const SheetObject& object = Object(id);
    x1 = object.x1;
    y1 = object.y1;
    x2 = object.x2;
    y2 = object.y2;
}

void F1Book::SetObjPos(int id, double x1, double y1, double x2, double y2) {
    SheetObject& object = objectForWrite(id);
    object.x1 = x1;
    object.y1 = y1;
    object.x2 = x2;
    object.y2 = y2;
    changed(Change::Objects);
}

bool F1Book::UserEntry(int row, int col, const std::string& text) {
    SetActiveCell(row, col);
    std::string entry = text;
    bool cancel = false;
    if (m_onStartEdit) {
        const EditHandler handler = m_onStartEdit; // a handler may re-bind the slot
        handler(entry, cancel);
        if (cancel)
            return false;
        entry = text;
    }
    if (m_onEndEdit) {
        const EditHandler handler = m_onEndEdit;
        handler(entry, cancel);
        if (cancel)
            return false;
    }
    SetEntryRC(row, col, entry);
    return true;
}

void F1Book::ClickObject(int id) {
    const SheetObject& object = Object(id);
    const std::string name = object.name;
    if (object.type == ObjectType::CheckBox) {
        SetObjValue(id, object.value ? 0 : 1);
        if (m_onObjValueChanged) {
            const ObjectHandler handler = m_onObjValueChanged;
            handler(name, id);
        }
    }
    if (m_onObjClick) {
        const ObjectHandler handler = m_onObjClick;
        handler(name, id);
    }
}

void F1Book::ChooseObjectItem(int id, int index) {
    const SheetObject& object = Object(id);
    if (object.value == index)
        return;
    const std::string name = object.name;
    SetObjValue(id, index);
    if (m_onObjValueChanged) {
        const ObjectHandler handler = m_onObjValueChanged;
        handler(name, id);
    }
}

void F1Book::UserSelect(int row, int col) {
    if (Row() != row || Col() != col)
        SetActiveCell(row, col);
    if (m_onSelChange) {
        const std::function<void()> handler = m_onSelChange;
        handler();
    }
}

} // namespace sheet
