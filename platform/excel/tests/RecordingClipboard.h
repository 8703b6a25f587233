// A clipboard that keeps the last text and HTML put on it, for the copies' tests.
#pragma once

#include "platform/sheet/F1Book.h"

#include <string>

namespace exceltest {

class RecordingClipboard final : public sheet::Clipboard {
public:
    void Clear() override {
        text.clear();
        html.clear();
    }
    void SetContents(const std::string& t, const std::string& h) override {
        text = t;
        html = h;
    }
    std::string Text() const override { return text; }

    std::string text;
    std::string html;
};

} // namespace exceltest
