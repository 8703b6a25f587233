/*
 * Walks detail rows either straight through a recordset opened for one parent, or by bookmarks
 * that a batch has gathered by parent in one pass. Walks over one batch share its cursor, so a row
 * stays current only until another of them moves it.
 */
#include "serialize/serializer/DetailRows.h"

#include "platform/vb/Conversions.h"
#include "serialize/serializer/RowFields.h"

#include <utility>

namespace serialize {

DetailRows::Batch::Batch(std::shared_ptr<dao::Recordset> recordset, const char* parentField)
    : m_recordset(std::move(recordset)) {
    if (m_recordset->Eof())
        return;
    m_recordset->MoveFirst();
    RowFields row(*m_recordset);
    for (; !m_recordset->Eof(); m_recordset->MoveNext()) {
        const int32_t parent = vb::CLng(row.value(parentField));
        m_rows[parent].push_back(m_recordset->Bookmark());
    }
}

DetailRows::DetailRows(std::shared_ptr<dao::Recordset> recordset)
    : m_recordset(std::move(recordset)) {}

DetailRows::DetailRows(const Batch& batch, int32_t parent) : m_recordset(batch.m_recordset) {
    // A parent without rows gets this shared empty list, since a null pointer would mean every row
    // of the recordset. The batch must outlive the object that points into it.
    static const std::vector<dao::Bookmark> none;
    const auto found = batch.m_rows.find(parent);
    m_bookmarks = found == batch.m_rows.end() ? &none : &found->second;
}

bool DetailRows::next() {
    const bool first = !m_started;
    m_started = true;
    if (m_bookmarks) {
        if (m_next >= m_bookmarks->size())
            return false;
        m_recordset->SetBookmark((*m_bookmarks)[m_next++]);
        return true;
    }
    if (first) {
        if (m_recordset->Eof())
            return false;
        m_recordset->MoveFirst();
        return true;
    }
    m_recordset->MoveNext();
    return !m_recordset->Eof();
}

} // namespace serialize
