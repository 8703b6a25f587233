#include "analysis/print/PrintQueue.h"

#include "platform/ui/MessageService.h"

namespace analysis {

PrintQueue::PrintQueue(std::shared_ptr<ReportOutput> output) : m_output(std::move(output)) {}

void PrintQueue::AddRegion(ReportEntry entry) {
    m_entries.push_back(std::move(entry));
    changed();
}

void PrintQueue::Output(bool preview) {
    if (m_entries.empty() || !m_output)
        return;
    m_output->output(m_entries, readReportLayout(m_templatePath), preview);
}

void PrintQueue::Clear() {
    m_entries.clear();
    changed();
}

void PrintQueue::Design(bool /*modal*/) {
    ui::Question question;
    question.text = NoReportDesignerText;
    question.icon = ui::Icon::Information;
    ui::service()->ask(question);
}

void PrintQueue::SetTemplatePath(std::string path) {
    m_templatePath = std::move(path);
    changed();
}

void PrintQueue::changed() const {
    if (m_listener)
        m_listener();
}

} // namespace analysis
