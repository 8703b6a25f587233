// A clipboard of the process's own: it holds the copied text when no system clipboard is
// installed (the workbook and the Excel model start with one).
#pragma once

#include "platform/sheet/F1Book.h"

#include <string>

namespace sheet {

class MemoryClipboard final : public Clipboard {
public:
    void Clear() override { m_text.clear(); }
    void SetContents(const std::string& text, const std::string&) override { m_text = text; }
    std::string Text() const override { return m_text; }

private:
    std::string m_text;
};

} // namespace sheet
