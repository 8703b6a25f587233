#include "capture/recipe/RecipeControls.h"

#include "platform/dao/Dao.h"

#include <algorithm>

namespace capture::recipe {

std::string HintMenu::ItemText(int16_t index) const {
    return index >= 0 && std::size_t(index) < m_items.size() ? m_items[std::size_t(index)]
                                                             : std::string();
}

void HintMenu::SetItemText(int16_t index, const std::string& text) {
    if (index >= 0 && std::size_t(index) < m_items.size())
        m_items[std::size_t(index)] = text;
}

void DataControl::SetRecordSource(dao::Database& db, const std::string& sql) {
    m_db = &db;
    m_sql = sql;
    m_recordset = db.OpenRecordset(sql, dao::dbOpenDynaset);
    moved();
}

void DataControl::SetRecordset(std::shared_ptr<dao::Recordset> recordset) {
    m_db = nullptr;
    m_sql.clear();
    m_recordset = std::move(recordset);
    moved();
}

void DataControl::Refresh() {
    if (!m_db || m_sql.empty())
        return;
    const int32_t position = AbsolutePosition();
    m_recordset = m_db->OpenRecordset(m_sql, dao::dbOpenDynaset);
    const int32_t count = RecordCount();
    if (count > 0)
        SetAbsolutePosition(std::clamp(position, 0, count - 1));
    else
        moved();
}

int32_t DataControl::RecordCount() const {
    if (!m_recordset)
        return 0;
    auto rows = m_recordset->Clone();
    int32_t count = 0;
    if (rows->Eof() && rows->Bof())
        return 0;
    for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext())
        ++count;
    return count;
}

int32_t DataControl::AbsolutePosition() const {
    if (!m_recordset || m_recordset->Eof() || m_recordset->Bof())
        return -1;
    dao::Bookmark mark;
    try {
        mark = m_recordset->Bookmark();
    } catch (const std::exception&) { // the current row was deleted
        return -1;
    }
    auto rows = m_recordset->Clone();
    int32_t position = 0;
    for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext(), ++position) {
        try {
            if (rows->Bookmark() == mark)
                return position;
        } catch (const std::exception&) { // a row deleted since keeps its place in the set
        }
    }
    return -1;
}

void DataControl::SetAbsolutePosition(int32_t position) {
    if (!m_recordset || position < 0 || position >= RecordCount())
        return;
    m_recordset->MoveFirst();
    for (int32_t i = 0; i < position; ++i)
        m_recordset->MoveNext();
    moved();
}

void DataControl::MoveFirst() {
    if (!m_recordset || RecordCount() == 0)
        return;
    m_recordset->MoveFirst();
    moved();
}

void DataControl::MoveLast() {
    if (!m_recordset || RecordCount() == 0)
        return;
    m_recordset->MoveLast();
    moved();
}

void DataControl::MoveNext() {
    if (!m_recordset || IsLast())
        return;
    m_recordset->MoveNext();
    moved();
}

void DataControl::MovePrevious() {
    if (!m_recordset || AbsolutePosition() <= 0)
        return;
    m_recordset->MovePrevious();
    moved();
}

void DataControl::moved() {
    Reposition.fire();
}

} // namespace capture::recipe
